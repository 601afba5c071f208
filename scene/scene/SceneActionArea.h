// The action areas of the scenes: polygons on a scene that start actions
// when a character enters or leaves them. At game load every ActionArea of
// every scene's SceneActionAreas becomes one TSceneActionArea, kept in the
// process-wide SceneActionAreaTable under the scene's object id; the areas do
// not follow later edits of the lists or polygons.
//
// The character update asks for the areas of its character's scene and asks
// each area whether it applies and contains the character's position:
//
//   if (const TSceneActionAreas* areas = GetSceneActionAreas(characterScene)) {
//     for (const auto& area : *areas) {
//       if (area->IsActiveFor(character) && area->Contains(position)) ...
//     }
//   }
//
// The table owns the areas (built by BuildSceneActionAreas, deleted by
// ClearSceneActionAreas when the game goes); an area holds a handle to its
// ActionArea object. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class TPellucine;

class TSceneActionArea {
 public:
  // Splits ActionAreaPolygon at the separator point (a polygon of fewer than
  // three points is logged and kept), measures its bounds and notes whether
  // any of ActionAreaActions runs whatever scene is shown.
  explicit TSceneActionArea(const TPelObjRef& area);

  const TPelObjRef& GetArea() const { return mArea; }
  const TPolygonList& GetPolygons() const { return mPolygons; }
  // Width and height are max - min + 1; all zero without points.
  const TRect& GetBounds() const { return mBounds; }
  bool IsExecuteAlways() const { return mExecuteAlways; }

  // True with execute always; otherwise only while the character's
  // CharacterScene is the scene shown now.
  bool IsActiveFor(const TPelObjRef& character) const;
  // Inside the bounds (edges inclusive) and inside the polygons.
  bool Contains(TPoint point) const;

 private:
  TPelObjRef mArea;
  TPolygonList mPolygons;
  TRect mBounds;
  bool mExecuteAlways = false;
};

// The areas of one scene in the order they were made.
using TSceneActionAreas = std::vector<std::unique_ptr<TSceneActionArea>>;

// A chained hash table of the scenes' areas: 1024 buckets, keyed by the
// scene's object id (the table index is not part of the key), bucket = id
// modulo 1024 taken as unsigned; a new scene goes to the end of its chain.
class TSceneActionAreaTable {
 public:
  static constexpr uint32_t kBucketCount = 1024;
  static uint32_t BucketOf(int32_t sceneId) { return static_cast<uint32_t>(sceneId) % kBucketCount; }

  TSceneActionAreaTable();
  // The areas of a scene, made empty when the scene has none yet.
  TSceneActionAreas& FindOrAdd(int32_t sceneId);
  // Null when the scene has no entry.
  const TSceneActionAreas* Find(int32_t sceneId) const;
  // The scene ids of one bucket's chain, in chain order.
  std::vector<int32_t> ChainOf(uint32_t bucket) const;
  size_t GetSceneCount() const { return mSceneCount; }
  // Deletes every area and every entry.
  void Clear();

 private:
  struct TEntry {
    int32_t sceneId = 0;
    TSceneActionAreas areas;
  };
  std::vector<std::vector<TEntry>> mBuckets;
  size_t mSceneCount = 0;
};

// The process-wide table (made empty on first use).
TSceneActionAreaTable& SceneActionAreaTable();

// Fills the table from every scene of the database (table order) and each
// of its SceneActionAreas (list order); what an earlier game load built is
// deleted first.
void BuildSceneActionAreas(const TPellucine& database);
// The areas of the scene; null when it has none (or for an empty handle).
const TSceneActionAreas* GetSceneActionAreas(const TPelObjRef& scene);
void ClearSceneActionAreas();
