// The savegames of a menu scene's slots as the scene runtime sees them: one
// TSceneSavegame per savegame file, made by the game control (the shell's
// savegame, game/Savegame.h, derives from it and reads the stored name, its
// width in the scene's savegame font and the snapshot picture), and the
// listing of the savegame numbers in a directory, which the game control's
// listing uses for its savegame directory.
//
// The scene's savegame slots (scene/scene/SavegameSlots.h) own the objects
// and place them; the game control makes them through the scene shell's seam
// (SceneShellService.h: ListSavegameNumbers, MakeSlotSavegame). Without a game
// control the savegame knows its number and draws nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

struct TMatrix3;

class TSceneSavegame {
 public:
  explicit TSceneSavegame(int32_t number) : mNumber(number) {}
  virtual ~TSceneSavegame() = default;
  TSceneSavegame(const TSceneSavegame&) = delete;
  TSceneSavegame& operator=(const TSceneSavegame&) = delete;

  int32_t GetNumber() const { return mNumber; }
  // The scene whose slots show the savegame (its savegame font names it).
  void SetSlotScene(const TPelObjRef& scene) { mSlotScene = scene; }
  const TPelObjRef& GetSlotScene() const { return mSlotScene; }
  // Shown: the savegame's name is read and measured (the centring offset
  // below) and its picture loaded; hidden: the picture is released.
  virtual void SetShown(bool shown) { mShown = shown; }
  bool IsShown() const { return mShown; }
  // Half the snapshot width minus half the name's width, each halved by
  // integer division; set when the name is read.
  int32_t GetNameOffset() const { return mNameOffset; }

  // Where the snapshot and the name are drawn, in scene pixels (the scene
  // sets them before each drawing).
  void SetPicturePosition(TPoint position) { mPicturePosition = position; }
  void SetNamePosition(TPoint position) { mNamePosition = position; }
  TPoint GetPicturePosition() const { return mPicturePosition; }
  TPoint GetNamePosition() const { return mNamePosition; }

  // The snapshot at the picture position and the name in the scene's
  // savegame font at the name position, under the scene's transform.
  virtual void DrawSnapshot(const TMatrix3& /*transform*/) {}
  virtual void DrawName(const TMatrix3& /*transform*/) {}

 protected:
  int32_t mNameOffset = 0;

 private:
  int32_t mNumber;
  TPelObjRef mSlotScene;
  bool mShown = false;
  TPoint mPicturePosition;
  TPoint mNamePosition;
};

// The numbers of the files "savegame*.*" in `directory` (the decimal text
// between "savegame" and the first "."), sorted, each once; names whose text
// there is not a number are skipped. False when none is found (or the
// directory cannot be read).
bool ListSavegameNumbersIn(const std::u16string& directory, std::vector<int32_t>& numbers);
