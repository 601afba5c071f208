// Project-data upgrade, the steps for data versions 99 to 106: start values
// of fields that appeared then, and the first rewrites of retired
// action-part commands.
#include <string>

#include "database/Pellucine.h"
#include "database/internal/UpgradeSteps.h"
#include "foundation/WideString.h"

namespace pel_upgrade {
namespace {

// Both links are read before either is written. Writing one straight from the other would leave
// the part with the same object in both fields.
void SwapLinks(TObj& part) {
  TObj* link = LinkedObject(&part, fid::ActionPartLink);
  TObj* altLink = LinkedObject(&part, fid::ActionPartAltLink);
  SetLink(&part, fid::ActionPartLink, altLink, ENotifyMode::Always);
  SetLink(&part, fid::ActionPartAltLink, link, ENotifyMode::Always);
}

// Trailing blanks and line feeds go, but never the text's first character.
void TrimTrailingBlanks(std::u16string& text) {
  // A text of one character stays even if it is a blank, and the early return also keeps resize
  // from growing an empty text to length 1.
  if (text.size() <= 1) return;
  // "Hi \n" has length 4: end goes from 4 to 2 and the text becomes "Hi". Three blanks shrink to
  // one, since end stops at 1.
  size_t end = text.size();
  while (end > 1 && (text[end - 1] == u' ' || text[end - 1] == u'\n')) --end;
  text.resize(end);
}

void Step100(TPellucine& db) {
  ForEachObject(db, eCharacters, [](TObj& c) {
    c.SetInt(fid::CharacterVisibility, 100, kQuiet);
    c.SetInt(fid::CharacterDestVisibility, 100, kQuiet);
  });
  ForEachObject(db, eObjects, [](TObj& o) {
    o.SetInt(fid::ObjectVisibility, 100, kQuiet);
    o.SetInt(fid::ObjectDestVisibility, 100, kQuiet);
  });
  ForEachObject(db, eScenes, [](TObj& s) { s.SetInt(fid::SceneBrightness, 100, kQuiet); });
  ForEachObject(db, eButtons, [](TObj& b) {
    // ButtonType must be copied out before the next line overwrites it with ButtonAction. In the
    // reverse order ButtonCommandType would receive the action, and the old type would be lost.
    b.SetInt(fid::ButtonCommandType, b.GetInt(fid::ButtonType), kQuiet);
    b.SetInt(fid::ButtonType, b.GetInt(fid::ButtonAction), kQuiet);
    b.SetBool(fid::ButtonUseOnCurrentCharacter, b.GetBool(fid::ButtonUseOnOwnCharacter), kQuiet);
  });
  ForEachObject(db, eDialogParts, [](TObj& p) {
    // The new flag is the inverse of the old expected value: a part that had true gets false.
    p.SetBool(fid::DialogPartConditionNegate, !p.GetBool(fid::DialogPartConditionValue), kQuiet);
  });
  ForEachObject(db, eActionParts, [](TObj& p) {
    switch (Command(p)) {
      case acmd::ChangeMusic: SetCommand(p, acmd::SetMusic); break;
      case acmd::CharacterGoto:
      case acmd::SetCharacterToObject:
      case acmd::GiveAllItemsToCharacter:
      case acmd::CharacterGotoP:
      // Step105 later turns command 119 into CharacterGoto, so its links have to be in the same
      // swapped order as those of the other commands in this group.
      case 119: SwapLinks(p); break;
      case acmd::RemoveAllItemsFromCharacter:
        // The object of the second link moves to the first, and what the first held is dropped.
        // Clearing the second link before this read would lose the object.
        SetLink(&p, fid::ActionPartLink, LinkedObject(&p, fid::ActionPartAltLink), ENotifyMode::Always);
        ClearLink(&p, fid::ActionPartAltLink);
        break;
      default: break;
    }
  });
  ForEachObject(db, eFonts, [](TObj& f) {
    const std::u16string alphabet = f.GetString(fid::FontAlphabet);
    const size_t a = alphabet.find(u'a');
    // The index of 'a' in the alphabet doubles as the index of its rectangle in the letter list.
    // Without an 'a' the first letter is measured.
    const size_t j = a == std::u16string::npos ? 0 : a;
    TRectList letters;
    f.GetRectList(fid::FontLetters, letters);
    // With the alphabet "xyza" the index is 3. If the list holds only three rectangles, the test 3
    // < 3 fails and the width becomes 10.
    f.SetInt(fid::FontSpaceWidth, j < letters.size() ? letters[j].GetWidth() : 10, kQuiet);
  });
  TObj* game = Game(db);
  game->SetInt(fid::GameSceneComposedFiles, 0, kQuiet);
  game->SetInt(fid::GameCharacterComposedFiles, 0, kQuiet);
  game->SetInt(fid::GameMovieComposedFiles, 0, kQuiet);
  game->SetBool(fid::GameKeepCharacterSpritesDuringMenus, true, kQuiet);
  ForEachObject(db, eInterfaces, [](TObj& i) { i.SetBool(fid::InterfaceVisible, true, kQuiet); });
  game->SetBool(fid::GameAutoHideInterfacesInMenu, true, kQuiet);
  // Step101 writes 0 to this field, so the 1 set here does not outlast the run of steps.
  game->SetInt(fid::GameDisableInteractionDuringAnim, 1, ENotifyMode::IfChanged);
  std::u16string about = game->GetString(fid::GameAbout);
  // The replacement does not itself contain "<br>", so text that already uses "<br/>" stays as it
  // is.
  ReplaceString(about, u"<br>", u"<br/>", true);
  game->SetString(fid::GameAbout, about, ENotifyMode::IfChanged);
  ForEachObject(db, eTextLanguages, [](TObj& t) {
    std::u16string text = t.GetString(fid::TextLanguageText);
    if (!text.empty()) {
      ReplaceString(text, u"<br>", u"<br/>", true);
      // Trimming follows the replacement and looks only at blanks and line feeds, so a "<br/>" at
      // the end of a text stays.
      TrimTrailingBlanks(text);
    }
    t.SetString(fid::TextLanguageText, text, ENotifyMode::IfChanged);
  });
  ForEachObject(db, eCursors, [](TObj& c) {
    // The point is copied once and then given to both animations as their centre. Step113 later
    // keeps the centre of animations whose parent is a cursor.
    const TPoint hotspot = *c.GetPoint(fid::CursorHotspot);
    for (int32_t field : {fid::CursorActiveAnimation, fid::CursorInactiveAnimation}) {
      TObj* animation = LinkedObject(&c, field);
      if (!IsLive(animation)) continue;
      animation->SetPoint(fid::AnimationCenter, hotspot, ENotifyMode::IfChanged);
      animation->SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::IfChanged);
    }
  });
}

void Step101(TPellucine& db) {
  ForEachObject(db, eActionParts, [](TObj& p) {
    const int32_t command = Command(p);
    // Four old commands fold into two, and the number itself carries the value: 1 and 2 become
    // SetCondition, 3 and 4 become IfCondition.
    if (command < 1 || command > 4) return;
    SetCommand(p, command <= 2 ? acmd::SetCondition : acmd::IfCondition);
    // Odd commands give 1 and even ones 0, so command 3 becomes IfCondition with 1. Step109 later
    // inverts this value.
    p.SetInt(fid::ActionPartInt, command % 2 == 1 ? 1 : 0, kQuiet);
  });
  TObj* game = Game(db);
  game->SetInt(fid::GameDisableInteractionDuringAnim, 0, kQuiet);
  if (game->GetInt(fid::GameLeftMouseHolding) == 3) game->SetInt(fid::GameLeftMouseHolding, 4, kQuiet);
}

void Step102(TPellucine& db) {
  ForEachObject(db, eActionParts, [](TObj& p) {
    switch (Command(p)) {
      // The renamed command falls through so that it gets the same 0 as parts that were
      // CharacterGoto before. This has to run ahead of Step105, which marks its own CharacterGoto
      // parts with 1; afterwards it would wipe that mark.
      case acmd::CharacterGotoP: SetCommand(p, acmd::CharacterGoto); [[fallthrough]];
      case acmd::CharacterGoto: p.SetInt(fid::ActionPartInt, 0, kQuiet); break;
      case acmd::CharacterGotoXyp: SetCommand(p, acmd::CharacterGotoXy); [[fallthrough]];
      // For the coordinate form the mark sits in ActionPartAltInt2, the field that Step105 sets to
      // 1 for command 120.
      case acmd::CharacterGotoXy: p.SetInt(fid::ActionPartAltInt2, 0, kQuiet); break;
      default: break;
    }
  });
}

void Step103(TPellucine& db) {
  ForEachObject(db, eObjects, [](TObj& o) {
    if (!o.GetBool(fid::ObjectIsItem)) return;
    const TObjList actions = GetLinks(&o, fid::ObjectActions, false);
    for (TObj* action : actions) {
      const int32_t type = action->GetInt(fid::ActionExecutionType);
      // Only execution types 6 and 3 are renumbered, and only for objects flagged as items. Other
      // types keep their number.
      if (type == 6) action->SetInt(fid::ActionExecutionType, 17, kQuiet);
      else if (type == 3) action->SetInt(fid::ActionExecutionType, 20, kQuiet);
    }
  });
}

void Step104(TPellucine& db) {
  ForEachObject(db, eDialogParts, [](TObj& p) {
    TObj* action = LinkedObject(&p, fid::DialogPartAction);
    // Without a live action the part is left untouched, including its old link.
    if (!IsLive(action)) return;
    action->SetName(p.GetName());
    action->SetInt(fid::ActionExecutionType, 5, kQuiet);
    // An action the dialog part owns moves over to the new field with its
    // ownership; clearing the owning link would delete it.
    if (LinkValue(&p, fid::DialogPartAction).IsChild()) {
      MoveChildLink(&p, fid::DialogPartAction, fid::DialogPartLinkedAction);
      return;
    }
    // Reached only when the dialog part does not own the action. The new field is set first and
    // the old one is cleared after it.
    SetLink(&p, fid::DialogPartLinkedAction, action, ENotifyMode::Always);
    ClearLink(&p, fid::DialogPartAction);
  });
}

void Step105(TPellucine& db) {
  ForEachObject(db, eActionParts, [](TObj& p) {
    const int32_t command = Command(p);
    switch (command) {
      case 119:
        SetCommand(p, acmd::CharacterGoto);
        // The 1 tells these parts from the CharacterGoto parts that Step102 set to 0.
        p.SetInt(fid::ActionPartInt, 1, kQuiet);
        break;
      case 120:
        SetCommand(p, acmd::CharacterGotoXy);
        p.SetInt(fid::ActionPartAltInt2, 1, kQuiet);
        break;
      case 118:
        SetCommand(p, acmd::ShowHideAnimation);
        // This 1 does not stay in ActionPartAltInt: the ShowHideAnimation row of kRewrites106
        // moves it on to ActionPartAltInt2.
        p.SetInt(fid::ActionPartAltInt, 1, kQuiet);
        break;
      case 104: SetCommand(p, acmd::MakePause); break;
      case 41:
      case 42:
        SetCommand(p, acmd::ShowHideCursor);
        // Command 41 gives 1 and 42 gives 0. Step106 inverts both, so a part that began as 41 ends
        // with 0.
        p.SetInt(fid::ActionPartInt, command == 41 ? 1 : 0, kQuiet);
        break;
      case 43:
      case 44:
        SetCommand(p, acmd::ShowHideInterfaces);
        p.SetInt(fid::ActionPartInt, command == 43 ? 1 : 0, kQuiet);
        break;
      default: break;
    }
  });
}

// One row of the command table of the step 106. A value of kKeep leaves the
// field unwritten; kOldInt and kOldAltInt take the value the part had.
constexpr int32_t kKeep = -1000001;
// The markers must differ from every literal the table wants to write. Those are 0, 1 and 2.
constexpr int32_t kOldInt = -1000002;
constexpr int32_t kOldAltInt = -1000003;
struct TRewrite106 {
  int32_t oldCommand;
  int32_t newCommand;  // kKeep: unchanged
  int32_t intValue;
  int32_t altInt;
  int32_t altInt2;
};
// Command 17 with ActionPartInt 5 becomes AddRemoveItem with ActionPartInt 0 and ActionPartAltInt
// 5: the old number moves one field along to make room for the mode.
constexpr TRewrite106 kRewrites106[] = {
    {15, acmd::CallExitAction, 0, kKeep, kKeep},
    {93, acmd::CallExitAction, 1, kKeep, kKeep},
    {17, acmd::AddRemoveItem, 0, kOldInt, kKeep},
    {18, acmd::AddRemoveItem, 1, kOldInt, kKeep},
    {acmd::ShowHideAnimation, kKeep, 0, kOldInt, kOldAltInt},
    {20, acmd::ShowHideAnimation, 1, 0, 0},
    {21, acmd::ShowHideAnimation, 1, 0, 0},
    {acmd::ShowText, kKeep, 0, kKeep, kKeep},
    {35, acmd::LoadSaveGame, 1, kOldInt, kKeep},
    {36, acmd::LoadSaveGame, 0, kOldInt, kKeep},
    {62, acmd::ScrollSavegames, 0, kKeep, kKeep},
    {63, acmd::ScrollSavegames, 1, kKeep, kKeep},
    {64, acmd::LoadSaveBookmark, 1, kOldInt, kOldAltInt},
    {65, acmd::LoadSaveBookmark, 0, kOldInt, kOldAltInt},
    {67, acmd::BeginEndCutscene, 0, kKeep, kKeep},
    {68, acmd::BeginEndCutscene, 1, kKeep, kKeep},
    {acmd::ShowTextXy, kKeep, kKeep, kKeep, 0},
    {74, acmd::SetVolume, 0, kOldInt, kOldAltInt},
    {75, acmd::SetVolume, 1, kOldInt, kOldAltInt},
    {76, acmd::SetVolume, 2, kOldInt, kOldAltInt},
    {101, acmd::ShowText, 1, kKeep, kKeep},
    {102, acmd::ShowTextXy, kKeep, kKeep, 1},
    {108, acmd::StartStopEarthquake, 0, kOldInt, kOldAltInt},
    {109, acmd::StartStopEarthquake, 1, kOldInt, kOldAltInt},
    {128, acmd::PreloadUnloadAnimation, 0, kKeep, kKeep},
    {129, acmd::PreloadUnloadAnimation, 1, kKeep, kKeep},
};

void Step106(TPellucine& db) {
  ForEachObject(db, eActionParts, [](TObj& p) {
    const int32_t command = Command(p);
    // The old values are taken before any write, because a row may overwrite a field whose former
    // content belongs in the next one.
    const int32_t oldInt = p.GetInt(fid::ActionPartInt);
    const int32_t oldAltInt = p.GetInt(fid::ActionPartAltInt);
    if (command == acmd::ShowHideCursor || command == acmd::ShowHideInterfaces) {
      // An inversion cannot be expressed as a table row, so these two commands are handled here.
      // Zero becomes 1 and any other value 0.
      p.SetInt(fid::ActionPartInt, oldInt == 0 ? 1 : 0, kQuiet);
      return;
    }
    // The search compares with the command read at the start, and the first match ends it. Command
    // 20 therefore becomes ShowHideAnimation without also passing through the row for
    // ShowHideAnimation.
    for (const TRewrite106& row : kRewrites106) {
      if (row.oldCommand != command) continue;
      // A ShowHideAnimation part with the values 7 and 1 ends with ActionPartInt 0,
      // ActionPartAltInt 7 and ActionPartAltInt2 1.
      auto value = [&](int32_t v) { return v == kOldInt ? oldInt : v == kOldAltInt ? oldAltInt : v; };
      if (row.newCommand != kKeep) SetCommand(p, row.newCommand);
      if (row.intValue != kKeep) p.SetInt(fid::ActionPartInt, value(row.intValue), kQuiet);
      if (row.altInt != kKeep) p.SetInt(fid::ActionPartAltInt, value(row.altInt), kQuiet);
      if (row.altInt2 != kKeep) p.SetInt(fid::ActionPartAltInt2, value(row.altInt2), kQuiet);
      return;
    }
  });
}

void Step107(TPellucine& db) {
  TObj* game = Game(db);
  TObj* first = LinkedObject(game, fid::GameFirstCharacter);
  // The font comes from the first interface of the first character. Without such a character or
  // interface the game's font link stays as it was.
  if (IsLive(first)) {
    const TObjList interfaces = GetLinks(first, fid::CharacterInterfaces, true);
    if (!interfaces.IsEmpty())
      SetLink(game, fid::GameActionTextFont, LinkedObject(interfaces.At(0), fid::InterfaceActionTextFont),
              ENotifyMode::Always);
  }
  ForEachObject(db, eActionParts, [](TObj& p) {
    const int32_t oldInt = p.GetInt(fid::ActionPartInt);
    const int32_t oldAltInt = p.GetInt(fid::ActionPartAltInt);
    const int32_t oldAltInt2 = p.GetInt(fid::ActionPartAltInt2);
    if (Command(p) == acmd::ShowHideInterface) {
      p.SetInt(fid::ActionPartInt, oldAltInt, kQuiet);
      // The two values trade places, and 0 and 1 are inverted on the way: 0 and 9 become 9 and 1.
      // An old value other than 0 or 1 moves unchanged.
      p.SetInt(fid::ActionPartAltInt, oldInt == 0 ? 1 : oldInt == 1 ? 0 : oldInt, kQuiet);
    } else if (Command(p) == acmd::FadeInterface) {
      // The three values rotate by one field: 1, 2, 3 become 3, 1, 2. Step114 reads them in this
      // new order.
      p.SetInt(fid::ActionPartInt, oldAltInt2, kQuiet);
      p.SetInt(fid::ActionPartAltInt, oldInt, kQuiet);
      p.SetInt(fid::ActionPartAltInt2, oldAltInt, kQuiet);
    }
  });
  ForEachObject(db, eCursors, [](TObj& c) {
    for (int32_t field : {fid::CursorActiveAnimation, fid::CursorInactiveAnimation}) {
      TObj* animation = LinkedObject(&c, field);
      if (animation) animation->SetBool(fid::AnimationUseIndividualPause, true, kQuiet);
    }
  });
}

}  // namespace

// Each test uses the version the data came with, so data at 103 runs Step104 to Step107. Keep the
// steps in ascending order: several read commands or values that an earlier one wrote, and some
// invert or swap values, so a second run would undo them.
void RunSteps100To107(TPellucine& db, int32_t version) {
  if (version < 100) Step100(db);
  if (version < 101) Step101(db);
  if (version < 102) Step102(db);
  if (version < 103) Step103(db);
  if (version < 104) Step104(db);
  if (version < 105) Step105(db);
  if (version < 106) Step106(db);
  if (version < 107) Step107(db);
}

}  // namespace pel_upgrade
