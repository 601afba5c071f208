// Action-part command ids that the data upgrades rewrite. Field ids and table
// indices come from database/FieldIds.h and database/TableIndex.h.
#pragma once

#include <cstdint>

#include "database/FieldIds.h"
#include "database/TableIndex.h"

namespace pel_upgrade {

// Action-part command ids still in use.
enum ActionPartCommandId : int32_t {
  kChangeMusic = 11,
  kShowHideAnimation = 19,
  kShowText = 23,
  kPlaySound = 24,
  kMakePause = 30,
  kCharacterGoto = 31,
  kSetCommand = 45,
  kCharacterGotoXy = 47,
  kSetCharacterToObject = 50,
  kShowHideInterface = 56,
  kSetMusic = 59,
  kPlayVideo = 66,
  kShowTextXy = 71,
  kPlayLoopedSound = 72,
  kChangeSoundSettings = 77,
  kRemoveAllItemsFromCharacter = 80,
  kGiveAllItemsToCharacter = 81,
  kChangeInterface = 90,
  kIfCommand = 95,
  kCharacterGotoXyp = 96,
  kCharacterGotoP = 97,
  kIfCurrentObject = 103,
  kSetActiveSprite = 105,
  kFadeInterface = 112,
  kIfSavegameExists = 123,
  kSetCondition = 139,
  kIfCondition = 140,
  kShowHideCursor = 141,
  kShowHideInterfaces = 142,
  kStartStopEarthquake = 143,
  kBeginEndCutscene = 144,
  kLoadSaveBookmark = 145,
  kLoadSaveGame = 146,
  kSetVolume = 147,
  kCallExitAction = 148,
  kPreloadUnloadAnimation = 149,
  kAddRemoveItem = 150,
  kScrollSavegames = 151,
  kSetAnimationPosition = 152,
  kFadeSound = 166,
};

}  // namespace pel_upgrade
