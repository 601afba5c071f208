// The scenes' action areas: made per scene at game load from the areas'
// point lists, kept in the process-wide table of 1024 buckets, asked by the
// character update whether they apply to a character and contain a point.
#include <gtest/gtest.h>

#include <string>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "scene/SceneRuntimeService.h"
#include "scene/scene/SceneActionArea.h"
#include "tests/foundation/LogCapture.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace {

const TPoint kSep = kPolygonSeparator;

class SceneActionAreas : public ::testing::Test {
 protected:
  // An area of the scene with its point list and one area action.
  TPelObjRef AddArea(const TPelObjRef& scene, const std::u16string& name, const TPointList& points,
                     bool executeAlways = false) {
    TPelObjRef area = world.Game().CreateObject(eActionAreas, scene, fid::SceneActionAreas, false);
    area.SetName(name);
    area.SetPointList(fid::ActionAreaPolygon, points, ENotifyMode::Never);
    TPelObjRef action = world.Game().CreateObject(eAreaActions, area, fid::ActionAreaActions, false);
    action.SetBool(fid::AreaActionExecuteAlways, executeAlways, ENotifyMode::Never);
    return area;
  }
  TPelObjRef NewScene() { return world.Game().CreateObject(eScenes, TPelObjRef(), -1, false); }

  TProcessWideScope<TSceneActionAreaTable> table;
  TRecordingSceneSeams seams;
  TTestWorld world;
};

TEST_F(SceneActionAreas, EachSceneGetsItsAreasInListOrderAndASceneWithoutNoneIsNull) {
  AddArea(world.street, u"Left", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  AddArea(world.street, u"Right", {{100, 0}, {140, 0}, {120, 30}, kSep, {200, 5}, {210, 5}, {205, 8}});
  BuildSceneActionAreas(world.Game());

  const TSceneActionAreas* areas = GetSceneActionAreas(world.street);
  ASSERT_NE(areas, nullptr);
  ASSERT_EQ(areas->size(), 2u);
  EXPECT_EQ((*areas)[0]->GetArea().GetName(), TCompactString(u"Left"));
  EXPECT_EQ((*areas)[0]->GetBounds(), TRect(0, 0, 11, 11));
  EXPECT_EQ((*areas)[1]->GetPolygons().GetCount(), 2u);
  EXPECT_EQ((*areas)[1]->GetBounds(), TRect(100, 0, 111, 31));
  EXPECT_EQ(GetSceneActionAreas(world.menu), nullptr);
  EXPECT_EQ(GetSceneActionAreas(TPelObjRef()), nullptr);
  EXPECT_EQ(SceneActionAreaTable().GetSceneCount(), 1u);

  // A second load replaces what the first made; the game's end empties it.
  BuildSceneActionAreas(world.Game());
  EXPECT_EQ(GetSceneActionAreas(world.street)->size(), 2u);
  ClearSceneActionAreas();
  EXPECT_EQ(GetSceneActionAreas(world.street), nullptr);
  EXPECT_EQ(SceneActionAreaTable().GetSceneCount(), 0u);
}

TEST_F(SceneActionAreas, SceneIdsThatDifferBy1024ShareABucketAndStayApart) {
  TPelObjRef low;
  TPelObjRef high;
  for (int i = 0; i < 2100 && high.IsEmpty(); ++i) {
    TPelObjRef scene = NewScene();
    if (scene.GetIdLink().objectId == 5) low = scene;
    if (scene.GetIdLink().objectId == 1029) high = scene;
  }
  ASSERT_FALSE(low.IsEmpty());
  ASSERT_FALSE(high.IsEmpty());
  AddArea(low, u"Low", {{0, 0}, {10, 0}, {10, 10}});
  AddArea(high, u"High A", {{50, 50}, {60, 50}, {60, 60}});
  AddArea(high, u"High B", {{70, 50}, {80, 50}, {80, 60}});
  BuildSceneActionAreas(world.Game());

  EXPECT_EQ(TSceneActionAreaTable::BucketOf(5), TSceneActionAreaTable::BucketOf(1029));
  EXPECT_EQ(SceneActionAreaTable().ChainOf(5), (std::vector<int32_t>{5, 1029}));
  const TSceneActionAreas* lowAreas = GetSceneActionAreas(low);
  const TSceneActionAreas* highAreas = GetSceneActionAreas(high);
  ASSERT_NE(lowAreas, nullptr);
  ASSERT_NE(highAreas, nullptr);
  ASSERT_EQ(lowAreas->size(), 1u);
  ASSERT_EQ(highAreas->size(), 2u);
  EXPECT_EQ((*lowAreas)[0]->GetArea().GetName(), TCompactString(u"Low"));
  EXPECT_EQ((*highAreas)[1]->GetArea().GetName(), TCompactString(u"High B"));
  // Negative ids take their bucket as unsigned numbers.
  EXPECT_EQ(TSceneActionAreaTable::BucketOf(-1), 1023u);
  EXPECT_EQ(SceneActionAreaTable().Find(2053), nullptr);
}

TEST_F(SceneActionAreas, ATwoPointPolygonIsLoggedOnceAtLoadAndTheAreaStays) {
  TLogCapture log(1);
  AddArea(world.street, u"Thin", {{0, 0}, {10, 0}, {10, 10}, kSep, {20, 20}, {30, 30}});
  BuildSceneActionAreas(world.Game());
  EXPECT_EQ(log.Count("Illegal polygon border for action area 'Street: Thin' (id: "), 1);
  const TSceneActionAreas* areas = GetSceneActionAreas(world.street);
  ASSERT_NE(areas, nullptr);
  ASSERT_EQ(areas->size(), 1u);
  EXPECT_EQ((*areas)[0]->GetPolygons().GetCount(), 2u);
  EXPECT_TRUE((*areas)[0]->Contains({8, 2}));
  EXPECT_FALSE((*areas)[0]->Contains({25, 25}));  // the two points contain nothing
}

TEST_F(SceneActionAreas, TheBoundsLetEdgePointsThroughAndThePolygonsDecide) {
  // A square with a square hole; bounds (0, 0, 21, 21).
  AddArea(world.street, u"Ring", {{0, 0}, {20, 0}, {20, 20}, {0, 20}, kSep, {5, 5}, {15, 5}, {15, 15}, {5, 15}});
  BuildSceneActionAreas(world.Game());
  const TSceneActionArea& ring = *(*GetSceneActionAreas(world.street))[0];
  ASSERT_EQ(ring.GetBounds(), TRect(0, 0, 21, 21));
  struct Case {
    TPoint point;
    bool inside;
  } cases[] = {
      {{2, 10}, true},    // in the ring
      {{10, 10}, false},  // in the hole
      {{20, 10}, false},  // on the right edge: the bounds let it through, the polygon test says no
      {{10, 20}, false},  // on the bottom edge
      {{19, 19}, true},   // just inside the far corner
      {{-1, 10}, false},  // left of the bounds
      {{30, 10}, false},  // right of the bounds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ring.Contains(c.point), c.inside) << c.point.x << "," << c.point.y;
  }
  EXPECT_TRUE(ring.GetBounds().Contains({20, 10}));
  EXPECT_TRUE(ring.GetBounds().Contains({10, 20}));
}

TEST_F(SceneActionAreas, ExecuteAlwaysAppliesOnAnySceneOtherwiseOnlyOnTheShownOne) {
  AddArea(world.street, u"Always", {{0, 0}, {10, 0}, {10, 10}}, true);
  AddArea(world.street, u"Shown only", {{0, 0}, {10, 0}, {10, 10}}, false);
  BuildSceneActionAreas(world.Game());
  const TSceneActionAreas& areas = *GetSceneActionAreas(world.street);
  ASSERT_TRUE(areas[0]->IsExecuteAlways());
  ASSERT_FALSE(areas[1]->IsExecuteAlways());

  world.hero.SetLink(fid::CharacterScene, world.street, false);
  seams.shell.currentScene = world.menu;  // the hero's scene is not shown
  EXPECT_TRUE(areas[0]->IsActiveFor(world.hero));
  EXPECT_FALSE(areas[1]->IsActiveFor(world.hero));
  seams.shell.currentScene = world.street;
  EXPECT_TRUE(areas[1]->IsActiveFor(world.hero));
  seams.shell.currentScene = TPelObjRef();  // before the first scene
  EXPECT_FALSE(areas[1]->IsActiveFor(world.hero));
  world.hero.ClearLink(fid::CharacterScene, false);
  EXPECT_FALSE(areas[1]->IsActiveFor(world.hero));
  EXPECT_TRUE(areas[0]->IsActiveFor(world.hero));
}

TEST_F(SceneActionAreas, TheSceneRuntimeServiceBuildsAndDeletesThem) {
  AddArea(world.street, u"Left", {{0, 0}, {10, 0}, {10, 10}});
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime();
  runtime->BuildActionAreas(world.Game());
  ASSERT_NE(GetSceneActionAreas(world.street), nullptr);
  runtime->DeleteActionAreas();
  EXPECT_EQ(GetSceneActionAreas(world.street), nullptr);
}

}  // namespace
