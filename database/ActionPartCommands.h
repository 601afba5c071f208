// Action-part commands: the ActionPartCommand field of an action part names
// one of them. Ids are stored in project data and never change.
// PEL_ACTION_PART_COMMANDS is the one list of every named id with its flags:
// the acmd:: enum and the rows of GetActionPartCommandRows() are both made
// from it, so a name, an id or a flag is written once. The ids run from 0
// (Empty) to 171 (MaxActionpartCommand); the ids between that have no name
// have rows too, with an empty name and no flags (a plugin may claim them).
//
// The action runtime joins these rows with its handlers (one table, one row
// per id); the database's own helpers (IsIfCommand, part numbering) read the
// flags. Constant data: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace acmd {

// Row flags.
// kIf: an If command; its branch runs up to the matching Else, else-if or
// Endif.
inline constexpr uint32_t kIf = 1u << 0;
// kElseIfByAltInt2: an If part whose ActionPartAltInt2 is 1 is an else-if
// (IfCharacterIsAlignedTo reads AltInt2 as its tolerance instead).
inline constexpr uint32_t kElseIfByAltInt2 = 1u << 1;
// kMayWait: the built-in command can keep the action on its part until a
// later frame.
inline constexpr uint32_t kMayWait = 1u << 2;

#define PEL_ACTION_PART_COMMANDS(X) \
  X(0, Empty, 0) \
  X(5, Else, 0) \
  X(6, Endif, 0) \
  X(10, ChangeScene, kMayWait) \
  X(11, ChangeMusic, 0) \
  X(12, ChangeCharacter, 0) \
  X(13, StartDialog, 0) \
  X(14, StopDialog, 0) \
  X(16, ExitAction, 0) \
  X(19, ShowHideAnimation, kMayWait) \
  X(22, WaitonAnimation, kMayWait) \
  X(23, ShowText, kMayWait) \
  X(24, PlaySound, kMayWait) \
  X(30, MakePause, kMayWait) \
  X(31, CharacterGoto, kMayWait) \
  X(32, WaitonCharacter, kMayWait) \
  X(45, SetCommand, 0) \
  X(46, ShowScene, kMayWait) \
  X(47, CharacterGotoXy, kMayWait) \
  X(48, ScrollScene, 0) \
  X(49, ScrollSceneXy, 0) \
  X(50, SetCharacterToObject, 0) \
  X(51, ChangeOutfit, 0) \
  X(52, ChangeCommentset, 0) \
  X(53, ChangeLanguage, 0) \
  X(54, ShowCharacter, kMayWait) \
  X(55, QuitGame, 0) \
  X(56, ShowHideInterface, 0) \
  X(58, AlignCharacter, kMayWait) \
  X(59, SetMusic, 0) \
  X(60, SetScrollcharacter, 0) \
  X(61, ShowCharacteranimation, 0) \
  X(66, PlayVideo, kMayWait) \
  X(69, IfValue, kIf | kElseIfByAltInt2) \
  X(70, SetValue, 0) \
  X(71, ShowTextXy, kMayWait) \
  X(72, PlayLoopedSound, 0) \
  X(73, StopSound, 0) \
  X(77, ChangeSoundSettings, 0) \
  X(78, Goto, 0) \
  X(79, IfCharacter, kIf | kElseIfByAltInt2) \
  X(80, RemoveAllItemsFromCharacter, 0) \
  X(81, GiveAllItemsToCharacter, 0) \
  X(82, SetCharacterspeed, 0) \
  X(83, SetRandomValue, 0) \
  X(84, IfCharacterOnScene, kIf | kElseIfByAltInt2) \
  X(85, FollowCharacter, 0) \
  X(86, StopFollow, 0) \
  X(87, StopCharacter, 0) \
  X(88, ChangeWalkingsound, 0) \
  X(89, ChangeFont, 0) \
  X(90, ChangeInterface, 0) \
  X(91, ChangeInventory, 0) \
  X(92, IfLanguage, kIf | kElseIfByAltInt2) \
  X(94, SetCursor, 0) \
  X(95, IfCommand, kIf | kElseIfByAltInt2) \
  X(96, CharacterGotoXyp, kMayWait) \
  X(97, CharacterGotoP, kMayWait) \
  X(98, HideCharacter, 0) \
  X(99, SaveObject, 0) \
  X(100, ExecSavedobject, 0) \
  X(103, IfCurrentObject, kIf | kElseIfByAltInt2) \
  X(105, SetActiveSprite, 0) \
  X(106, ClearSavedobject, 0) \
  X(107, SkipCurrentText, 0) \
  X(110, SetFadeEffect, 0) \
  X(111, FadeObject, 0) \
  X(112, FadeInterface, 0) \
  X(114, SetLightmap, 0) \
  X(115, SetBrightness, 0) \
  X(116, FadeCharacter, 0) \
  X(117, SetPickupItem, 0) \
  X(121, DeleteSavegame, 0) \
  X(122, IfBookmarkExists, kIf | kElseIfByAltInt2) \
  X(123, IfSavegameExists, kIf | kElseIfByAltInt2) \
  X(124, SetCharacteranimIndex, 0) \
  X(125, WaitonSound, kMayWait) \
  X(126, SetHorizontalScrollableArea, 0) \
  X(127, SetVerticalScrollableArea, 0) \
  X(131, SetTextOutput, 0) \
  X(132, SetCharacterToPosition, 0) \
  X(133, ChangeWaysystem, 0) \
  X(134, SetFirstAnimationFrame, 0) \
  X(135, SetLastAnimationFrame, 0) \
  X(136, SetTextSpeed, 0) \
  X(137, CallScript, 0) \
  X(138, ExecuteScript, 0) \
  X(139, SetCondition, 0) \
  X(140, IfCondition, kIf | kElseIfByAltInt2) \
  X(141, ShowHideCursor, 0) \
  X(142, ShowHideInterfaces, 0) \
  X(143, StartStopEarthquake, 0) \
  X(144, BeginEndCutscene, kMayWait) \
  X(145, LoadSaveBookmark, kMayWait) \
  X(146, LoadSaveGame, kMayWait) \
  X(147, SetVolume, 0) \
  X(148, CallExitAction, 0) \
  X(149, PreloadUnloadAnimation, 0) \
  X(150, AddRemoveItem, 0) \
  X(151, ScrollSavegames, 0) \
  X(152, SetAnimationPosition, 0) \
  X(153, ShowHideSnoopAnimations, 0) \
  X(154, PreloadUnloadCharacter, 0) \
  X(155, ShowObjectText, 0) \
  X(156, HideObjectText, 0) \
  X(157, WaitonCharacterText, kMayWait) \
  X(158, MoveObject, 0) \
  X(159, MoveObjectTo, 0) \
  X(160, IfCharacterIsAlignedTo, kIf) \
  X(161, IfCharacterHasItem, kIf | kElseIfByAltInt2) \
  X(162, FadeToColor, 0) \
  X(163, IfLua, kIf | kElseIfByAltInt2) \
  X(164, WaitonValueChanged, kMayWait) \
  X(165, WaitonConditionChanged, kMayWait) \
  X(166, FadeSound, 0) \
  X(167, TweenValue, 0) \
  X(168, SetOutputBus, 0) \
  X(169, FadeBus, 0) \
  X(170, CommentAp, 0) \
  X(171, MaxActionpartCommand, 0)

enum ActionPartCommand : int32_t {
#define PEL_ACTION_PART_COMMAND_ENUM(id, name, flags) name = id,
  PEL_ACTION_PART_COMMANDS(PEL_ACTION_PART_COMMAND_ENUM)
#undef PEL_ACTION_PART_COMMAND_ENUM
};

// Ids 0 .. MaxActionpartCommand.
inline constexpr int32_t kCommandCount = MaxActionpartCommand + 1;

// One id: its name (UTF-8, empty for an id without one) and flags.
struct TCommandInfo {
  int32_t id = 0;
  std::string_view name;
  uint32_t flags = 0;
};

namespace internal {
constexpr std::array<TCommandInfo, kCommandCount> MakeCommandRows() {
  std::array<TCommandInfo, kCommandCount> rows{};
  for (int32_t id = 0; id < kCommandCount; ++id) rows[static_cast<size_t>(id)].id = id;
#define PEL_ACTION_PART_COMMAND_ROW(id, name, flags) rows[id] = TCommandInfo{id, #name, flags};
  PEL_ACTION_PART_COMMANDS(PEL_ACTION_PART_COMMAND_ROW)
#undef PEL_ACTION_PART_COMMAND_ROW
  return rows;
}
}  // namespace internal

// Row i holds id i.
inline constexpr std::array<TCommandInfo, kCommandCount> kCommandRows = internal::MakeCommandRows();

// The row of an id; null outside 0 .. MaxActionpartCommand.
constexpr const TCommandInfo* FindCommand(int32_t id) {
  return id >= 0 && id < kCommandCount ? &kCommandRows[static_cast<size_t>(id)] : nullptr;
}
constexpr bool HasFlag(int32_t id, uint32_t flag) {
  const TCommandInfo* row = FindCommand(id);
  return row != nullptr && (row->flags & flag) != 0;
}

}  // namespace acmd
