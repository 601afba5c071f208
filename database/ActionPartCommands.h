// Action-part command ids (the ActionPartCommand field of an action part):
// the ones the run-time helpers look at and the ones the data upgrades
// rewrite. Stored in project data; each id is defined here only.
#pragma once

#include <cstdint>

namespace acmd {

enum ActionPartCommand : int32_t {
  Else = 5,
  Endif = 6,
  ChangeMusic = 11,
  ShowHideAnimation = 19,
  ShowText = 23,
  PlaySound = 24,
  MakePause = 30,
  CharacterGoto = 31,
  SetCommand = 45,
  CharacterGotoXy = 47,
  SetCharacterToObject = 50,
  ShowHideInterface = 56,
  SetMusic = 59,
  PlayVideo = 66,
  IfValue = 69,
  ShowTextXy = 71,
  PlayLoopedSound = 72,
  ChangeSoundSettings = 77,
  IfCharacter = 79,
  RemoveAllItemsFromCharacter = 80,
  GiveAllItemsToCharacter = 81,
  IfCharacterOnScene = 84,
  ChangeInterface = 90,
  IfLanguage = 92,
  IfCommand = 95,
  CharacterGotoXyp = 96,
  CharacterGotoP = 97,
  IfCurrentObject = 103,
  SetActiveSprite = 105,
  FadeInterface = 112,
  IfBookmarkExists = 122,
  IfSavegameExists = 123,
  SetCondition = 139,
  IfCondition = 140,
  ShowHideCursor = 141,
  ShowHideInterfaces = 142,
  StartStopEarthquake = 143,
  BeginEndCutscene = 144,
  LoadSaveBookmark = 145,
  LoadSaveGame = 146,
  SetVolume = 147,
  CallExitAction = 148,
  PreloadUnloadAnimation = 149,
  AddRemoveItem = 150,
  ScrollSavegames = 151,
  SetAnimationPosition = 152,
  IfCharacterIsAlignedTo = 160,
  IfCharacterHasItem = 161,
  IfLua = 163,
  FadeSound = 166,
};

}  // namespace acmd
