/*
 * Keeps a menu scene's savegames as one list and shows a window of it in the scene's areas.
 * LoadSavegames has to run first, since it supplies the scene, the areas, the snapshot size and
 * the window start that the other methods use. Points are turned into an area, and then into a
 * list index by adding the window start. Deleting and scrolling finish by refreshing which
 * savegames are shown, and both draw passes place the visible ones before drawing them.
 */
#include "scene/scene/SavegameSlots.h"

#include <algorithm>
#include <cstdlib>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "scene/services/SceneSavegames.h"
#include "scene/services/SceneShellService.h"

// Both are defined here because the header only declares TSceneSavegame, while destroying the
// unique_ptr list needs the complete type.
TSavegameSlots::TSavegameSlots() = default;
TSavegameSlots::~TSavegameSlots() = default;

void TSavegameSlots::LoadSavegames(const TPelObjRef& scene) {
  // Clearing comes before the early returns, so a scene without savegames or areas does not keep
  // those of the previous one.
  Clear();
  mScene = scene;
  mSelected = -1;
  mFirstShown = 0;
  if (!scene.GetBool(fid::SceneIsMenu)) return;
  TRectList areas;
  scene.GetRectList(fid::SceneSavegameAreas, areas);
  if (areas.empty()) return;
  mAreas.assign(areas.begin(), areas.end());
  // The first area's size is used for every snapshot, even if other areas differ.
  mSnapshot = TSize(mAreas.front().width, mAreas.front().height);

  std::vector<int32_t> numbers;
  // With no savegames the areas stay filled, so an empty slot can still be selected and
  // GetSavegame can create the first savegame in it.
  if (!SceneShell().ListSavegameNumbers(numbers) || numbers.empty()) return;
  // The window starts on the last page.
  const int64_t step = std::llabs(static_cast<int64_t>(scene.GetInt(fid::SceneSavegameScrollStep)));
  const int64_t areaCount = static_cast<int64_t>(mAreas.size());
  int64_t remaining = static_cast<int64_t>(numbers.size());
  int64_t first = 0;
  // Ten savegames on four areas with step 4 leave 10, 6, then 2 remaining, so the window starts at
  // 8. A step of 0 would never end the loop and is skipped.
  if (step != 0) {
    while (remaining > areaCount) {
      first += step;
      remaining -= step;
    }
  }
  mFirstShown = static_cast<int32_t>(first);
  for (const int32_t number : numbers) {
    mSavegames.push_back(SceneShell().MakeSlotSavegame(number, mSnapshot, scene.GetDatabase()));
    mSavegames.back()->SetSlotScene(scene);
  }
  UpdateSavegameVisibility();
}

// The scene, the selection and the window start are left alone; LoadSavegames resets them itself.
void TSavegameSlots::Clear() {
  mSavegames.clear();
  mAreas.clear();
}

// The list keeps ownership of the returned savegame. The pointer survives later appends, but not
// the savegame's deletion or Clear.
TSceneSavegame* TSavegameSlots::GetSavegame(bool create) {
  if (mSelected < 0) return nullptr;
  if (static_cast<size_t>(mSelected) < mSavegames.size()) return mSavegames[size_t(mSelected)].get();
  if (!create) return nullptr;
  // Relies on the last entry having the highest number: after 0, 1 and 5 the new one gets 6, so
  // gaps are not filled. An empty list starts at 0.
  const int32_t number = mSavegames.empty() ? 0 : mSavegames.back()->GetNumber() + 1;
  mSavegames.push_back(SceneShell().MakeSlotSavegame(number, mSnapshot, mScene.GetDatabase()));
  mSavegames.back()->SetSlotScene(mScene);
  return mSavegames.back().get();
}

int32_t TSavegameSlots::AreaAt(TPoint point) const {
  for (size_t k = 0; k < mAreas.size(); ++k) {
    if (mAreas[k].Contains(point)) return static_cast<int32_t>(k);
  }
  return -1;
}

TSceneSavegame* TSavegameSlots::GetSavegameAt(TPoint point) const {
  const int32_t area = AreaAt(point);
  if (area < 0) return nullptr;
  // The sum is formed in 64 bits so that it cannot overflow before the range check.
  const int64_t index = int64_t(mFirstShown) + area;
  return index >= 0 && index < int64_t(mSavegames.size()) ? mSavegames[size_t(index)].get() : nullptr;
}

void TSavegameSlots::SelectSavegameAt(TPoint point) {
  const int32_t area = AreaAt(point);
  // The selection is a list index, not an area number: area 1 with the window at 4 selects 5, and
  // scrolling afterwards does not change that.
  if (area >= 0) mSelected = mFirstShown + area;
}

void TSavegameSlots::DeleteSelectedSavegame() {
  // An empty slot has nothing to remove, and its selection is kept.
  if (mSelected < 0 || static_cast<size_t>(mSelected) >= mSavegames.size()) return;
  mSavegames.erase(mSavegames.begin() + mSelected);
  // The slot now holds the next savegame, which the player did not choose.
  mSelected = -1;
  UpdateSavegameVisibility();
}

void TSavegameSlots::ScrollSavegames(bool up) {
  const int64_t step = mScene.GetInt(fid::SceneSavegameScrollStep);
  // With ten savegames, the window at 8 and step 4, moving on gives 12, which is past the list, so
  // 8 stays; moving up gives 4.
  const int64_t moved = up ? int64_t(mFirstShown) - step : int64_t(mFirstShown) + step;
  if (moved < 0) {
    mFirstShown = 0;
  } else if (moved <= int64_t(mSavegames.size())) {
    mFirstShown = static_cast<int32_t>(moved);
  }
  UpdateSavegameVisibility();
}

int32_t TSavegameSlots::WindowSize() const {
  // Ten savegames, four areas and a start of 8 give min(10, 12) - 8 = 2. The lower limit of 0
  // covers a start beyond the end of the list, as can happen after deletions.
  const int64_t end = std::min<int64_t>(int64_t(mSavegames.size()), int64_t(mFirstShown) + int64_t(mAreas.size()));
  return static_cast<int32_t>(std::max<int64_t>(0, end - mFirstShown));
}

void TSavegameSlots::UpdateSavegameVisibility() {
  const int64_t end = int64_t(mFirstShown) + WindowSize();
  for (size_t i = 0; i < mSavegames.size(); ++i)
    mSavegames[i]->SetShown(int64_t(i) >= mFirstShown && int64_t(i) < end);
}

void TSavegameSlots::PlaceAtAreas() {
  const TPellucine* database = mScene.GetDatabase();
  // Read on each draw pass, so a changed offset takes effect with the next drawing; without a
  // database it is 0.
  const int32_t offsetY = database ? database->GetGame().GetInt(fid::GameSaveNameOffsetY) : 0;
  for (int32_t k = 0; k < WindowSize(); ++k) PlaceSavegameAtArea(k, offsetY);
}

void TSavegameSlots::PlaceSavegameAtArea(int32_t k, int32_t offsetY) {
  // Neither index is checked here: k must be below WindowSize(), which is limited by both the list
  // and the areas.
  TSceneSavegame& savegame = *mSavegames[size_t(mFirstShown + k)];
  const TRect& area = mAreas[size_t(k)];
  savegame.SetPicturePosition(TPoint(area.x, area.y));
  savegame.SetNamePosition(TPoint(area.x + savegame.GetNameOffset(), area.GetBottom() + offsetY));
}

void TSavegameSlots::DrawPictures(const TMatrix3& transform) {
  PlaceAtAreas();
  for (int32_t k = 0; k < WindowSize(); ++k) mSavegames[size_t(mFirstShown + k)]->DrawSnapshot(transform);
}

void TSavegameSlots::DrawNames(const TMatrix3& transform) {
  PlaceAtAreas();
  for (int32_t k = 0; k < WindowSize(); ++k) mSavegames[size_t(mFirstShown + k)]->DrawName(transform);
}
