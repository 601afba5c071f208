/*
 * Turns the ActionArea objects linked to each scene into polygons that can be tested against a
 * position, filed by scene object id in one process-wide hash table. BuildSceneActionAreas empties
 * and refills that table, and GetSceneActionAreas only looks up, so it finds nothing until a build
 * has run. Polygons, bounds and the execute-always flag are read once per area, while IsActiveFor
 * compares the character's scene with the shown one at each call. Lists obtained from a lookup
 * must not be kept across the next build or clear.
 */
#include "scene/scene/SceneActionArea.h"

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "scene/services/SceneShellService.h"

TSceneActionArea::TSceneActionArea(const TPelObjRef& area) : mArea(area) {
  TPointList points;
  mArea.GetPointList(fid::ActionAreaPolygon, points);
  if (!SplitPolygonPoints(points, mPolygons)) {
    PEL_LOG_WARNING(u"Illegal polygon border for action area '%s' (id: %d)", mArea.GetNameWithParents(3).c_str(),
                    mArea.GetIdLink().objectId);
  }
  mBounds = GetPolygonsBounds(mPolygons);
  TPellucineObjectList actions;
  mArea.GetLinks(fid::ActionAreaActions, false, actions);
  // Stops at the first action with the flag set; an area without actions keeps false.
  for (size_t i = 0; i < actions.Size() && !mExecuteAlways; ++i) {
    mExecuteAlways = TPelObjRef::FromPointer(actions.At(i)).GetBool(fid::AreaActionExecuteAlways);
  }
}

bool TSceneActionArea::IsActiveFor(const TPelObjRef& character) const {
  if (mExecuteAlways) return true;
  const TPelObjRef shown = SceneShell().GetCurrentSceneObject();
  // With no scene shown, a character that has no scene either must not count as a match.
  return !shown.IsEmpty() && character.GetLinkedObject(fid::CharacterScene) == shown;
}

bool TSceneActionArea::Contains(TPoint point) const {
  // The bounds reject distant points before the costlier polygon test.
  return mBounds.Contains(point) && IsPointInPolygons(point, mPolygons);
}

// ---- the table ----

TSceneActionAreaTable::TSceneActionAreaTable() : mBuckets(kBucketCount) {}

TSceneActionAreas& TSceneActionAreaTable::FindOrAdd(int32_t sceneId) {
  // Ids 5 and 1029 share bucket 5, so the chain is searched by full id.
  std::vector<TEntry>& chain = mBuckets[BucketOf(sceneId)];
  for (TEntry& entry : chain) {
    if (entry.sceneId == sceneId) return entry.areas;
  }
  // Growing the chain may move its entries, which invalidates references returned earlier for this
  // bucket.
  chain.push_back(TEntry{sceneId, {}});
  ++mSceneCount;
  return chain.back().areas;
}

const TSceneActionAreas* TSceneActionAreaTable::Find(int32_t sceneId) const {
  for (const TEntry& entry : mBuckets[BucketOf(sceneId)]) {
    if (entry.sceneId == sceneId) return &entry.areas;
  }
  return nullptr;
}

std::vector<int32_t> TSceneActionAreaTable::ChainOf(uint32_t bucket) const {
  std::vector<int32_t> ids;
  if (bucket >= kBucketCount) return ids;
  for (const TEntry& entry : mBuckets[bucket]) ids.push_back(entry.sceneId);
  return ids;
}

void TSceneActionAreaTable::Clear() {
  // Only the chains are emptied; the 1024 buckets must remain because lookups index them
  // unchecked.
  for (std::vector<TEntry>& chain : mBuckets) chain.clear();
  mSceneCount = 0;
}

TSceneActionAreaTable& SceneActionAreaTable() { return TProcessWide<TSceneActionAreaTable>::Instance(); }

void BuildSceneActionAreas(const TPellucine& database) {
  TSceneActionAreaTable& table = SceneActionAreaTable();
  table.Clear();
  TPellucineObjectList scenes;
  database.GetAllObjects(eScenes, scenes, false);
  for (size_t i = 0; i < scenes.Size(); ++i) {
    const TPelObjRef scene = TPelObjRef::FromPointer(scenes.At(i));
    TPellucineObjectList areas;
    scene.GetLinks(fid::SceneActionAreas, false, areas);
    // Skipped before FindOrAdd, so a scene without areas yields null and not an empty list.
    if (areas.Size() == 0) continue;
    TSceneActionAreas& list = table.FindOrAdd(scene.GetIdLink().objectId);
    for (size_t j = 0; j < areas.Size(); ++j) {
      list.push_back(std::make_unique<TSceneActionArea>(TPelObjRef::FromPointer(areas.At(j))));
    }
  }
}

const TSceneActionAreas* GetSceneActionAreas(const TPelObjRef& scene) {
  if (scene.IsEmpty()) return nullptr;
  return SceneActionAreaTable().Find(scene.GetIdLink().objectId);
}

void ClearSceneActionAreas() { SceneActionAreaTable().Clear(); }
