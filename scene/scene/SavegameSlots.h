// The savegame slots of a running menu scene: its SceneSavegameAreas, each
// showing one savegame's snapshot with its name below; the list of existing
// savegames, sorted by number; the window onto that list (the first shown
// slot, moved by ScrollSavegames); and the selected slot that the game
// control's save, load, delete and exists operations work on.
//
// Ownership: the running scene owns one TSavegameSlots; it owns the
// savegames, which the game control makes through the scene shell's seam
// (scene/services/SceneSavegames.h). Slot k (area k) shows savegame
// first shown + k; the selected slot may lie beyond the list (an empty slot
// chosen to save into) and is -1 when none is chosen.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class TSceneSavegame;
struct TMatrix3;

class TSavegameSlots {
 public:
  TSavegameSlots();
  ~TSavegameSlots();
  TSavegameSlots(const TSavegameSlots&) = delete;
  TSavegameSlots& operator=(const TSavegameSlots&) = delete;

  // No slot selected, the window at 0, no savegames; then, on a menu scene
  // with at least one area, the savegames listed with the window on the
  // last page (by the scroll step's absolute value) and shown. The slots
  // keep the scene for the fields they read later.
  void LoadSavegames(const TPelObjRef& scene);
  // Deletes the savegames and empties the areas (the scene's objects are
  // cleared, or it ends).
  void Clear();

  // The savegame of the selected slot; beyond the list, with `create`, a new
  // one numbered after the last, appended.
  TSceneSavegame* GetSavegame(bool create);
  // The savegame in the area under a scene point; null for an empty slot or
  // no area.
  TSceneSavegame* GetSavegameAt(TPoint point) const;
  // Selects the slot of the area under the point (an empty one too); a point
  // outside every area changes nothing.
  void SelectSavegameAt(TPoint point);
  void SetSelectedSavegame(int32_t index) { mSelected = index; }
  // After the game control deleted the selected savegame's files: it leaves
  // the list and no slot is selected any more.
  void DeleteSelectedSavegame();
  // Moves the window by the scene's SceneSavegameScrollStep, back (up) or on;
  // below 0 becomes 0, past the last savegame keeps the window (an empty
  // page just after the last is taken).
  void ScrollSavegames(bool up);
  // Shows the savegames inside the window and hides the others.
  void UpdateSavegameVisibility();

  // Each slot of the window placed at its area (picture at the top-left,
  // name below the bottom by the game's GameSaveNameOffsetY) and drawn under
  // the scene entity's transform.
  void DrawPictures(const TMatrix3& transform);
  void DrawNames(const TMatrix3& transform);

  int32_t GetSelected() const { return mSelected; }
  int32_t GetFirstShown() const { return mFirstShown; }
  const std::vector<std::unique_ptr<TSceneSavegame>>& GetSavegames() const { return mSavegames; }
  const std::vector<TRect>& GetAreas() const { return mAreas; }

 private:
  // The index of the first area containing the point; -1 for none.
  int32_t AreaAt(TPoint point) const;
  // The number of slots the window shows.
  int32_t WindowSize() const;
  // Slot k's savegame placed at area k: the picture at the area's top-left,
  // the name centred below it, offsetY under the area's bottom.
  void PlaceSavegameAtArea(int32_t k, int32_t offsetY);
  void PlaceAtAreas();

  TPelObjRef mScene;
  std::vector<std::unique_ptr<TSceneSavegame>> mSavegames;
  std::vector<TRect> mAreas;
  TSize mSnapshot;
  int32_t mSelected = -1;
  int32_t mFirstShown = 0;
};
