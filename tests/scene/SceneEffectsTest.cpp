// What the running scene answers through its light map, snoop markers and
// savegame slots: the tint at its brightness and after a change of its
// SceneLightMap, the markers of its objects, and the slots of a menu scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/FieldValue.h"
#include "media/pictures/PictureIO.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/scene/Scene.h"
#include "scene/services/SceneSavegames.h"
#include "scene/services/SceneShellService.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/scene/ObjectTestSupport.h"
#include "tests/support/ReferenceImage.h"

using namespace animation_test;

namespace {

// The game control's savegames: those of a folder.
class TFolderSavegames final : public TSceneShellService {
 public:
  explicit TFolderSavegames(std::u16string directory) : mDirectory(std::move(directory)) {}
  // The result of the folder listing is handed on unchanged, so a failed listing reaches the scene
  // as a failure.
  bool ListSavegameNumbers(std::vector<int32_t>& numbers) override {
    return ListSavegameNumbersIn(mDirectory, numbers);
  }

 private:
  std::u16string mDirectory;
};

class SceneEffects : public ::testing::Test, public TAnimationFixtureParts {
 protected:
  // The body runs after the base parts and all members are constructed, so world and the registry
  // reference are ready to use here.
  SceneEffects() {
    InstallRecordCallbacks(registry);
    GiveStartState(world.door);
    GiveStartState(world.lamp);
    // No background: the light map is read in scene pixels.
    world.street.SetSprite(fid::SceneSprite, TSprite(), ENotifyMode::Never);
  }
  // This body runs before the members are destroyed, so the pictures are reset while the shared
  // light map state and the folder still exist.
  ~SceneEffects() override { TPictureIO::ResetAll(); }

  // Attaching comes before entering. Leaving is up to the caller: each test ends with Leave()
  // while host and scroll are still alive.
  std::unique_ptr<THScene> Enter(const TPelObjRef& object) {
    auto scene = std::make_unique<THScene>(host, scroll);
    scene->AttachToScene(object);
    scene->Enter();
    return scene;
  }

  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  TProcessWideScope<TLightMapShared> shared;
  TTestTempDir folder;
  TSceneHost host;  // a game control that knows nothing
  TSceneScrollMemory scroll;
};

TEST_F(SceneEffects, TheTintFollowsTheBrightnessAndTheLightMapField) {
  world.street.SetInt(fid::SceneBrightness, 50, ENotifyMode::Never);
  std::unique_ptr<THScene> scene = Enter(world.street);
  // Half of 255 is 127.5, cut to 0x7F in each channel. The top byte 0xFF marks an answer given
  // without a map.
  EXPECT_EQ(scene->GetLightmapColor(TPoint(1, 1), world.door), 0xFF7F7F7Fu);

  const std::vector<uint8_t> map = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ASSERT_TRUE(reference_image::WritePng(folder / "light.png", map, 2, 2, 3));
  // The scene is already running, so these changes notify; nothing here enters it again.
  // Brightness 100 leaves the map's colours unscaled.
  world.street.SetInt(fid::SceneBrightness, 100, ENotifyMode::Always);
  world.street.SetPath(fid::SceneLightMap, folder.Wide("light.png"), ENotifyMode::Always);
  EXPECT_EQ(scene->GetLightmapColor(TPoint(1, 0), world.door), 0x00FF00u);
  EXPECT_EQ(scene->GetLightmapColor(TPoint(0, 1), world.door), 0xFF0000u);

  scene->SetLightmapFade(2000);
  world.street.SetPath(fid::SceneLightMap, u"", ENotifyMode::Always);
  EXPECT_EQ(scene->GetLightmapColor(TPoint(1, 0), world.door), 0xFFFFFFFFu) << "no tint at once";
  scene->DrawSavegamePictures();  // steps the fade
  // The tint is gone, yet the fade still runs: a single step cannot use up 2000 ms.
  EXPECT_TRUE(scene->GetLightMap().IsFading());
  scene->Leave();
}

TEST_F(SceneEffects, TheMarkersOfTheSceneObjectsFadeInAndOut) {
  const TPelObjRef marker = MakeAnimation(u"Marker", 2, 0);
  world.door.SetLink(fid::ObjectSnoopAnimation, marker, false);
  std::unique_ptr<THScene> scene = Enter(world.street);
  const int32_t door = scene->FindObjectEntity(world.door);
  // The index is used as an entity below, so a negative answer has to stop the test here.
  ASSERT_GE(door, 0);
  scene->ShowSnoopMarkers(true, 1000);
  scene->UpdateSnoopFade(400);
  ASSERT_TRUE(registry.Has<RSnoop>(TEntity(door)));
  // 400 of 1000 ms have passed, which gives alpha 0.4.
  EXPECT_FLOAT_EQ(registry.Get<RSnoop>(TEntity(door)).alpha, 0.4f);
  scene->ShowSnoopMarkers(false, 1000);
  // Hiding starts from alpha 0.4, so it takes 0.4 x 1000 = 400 ms and not the full second.
  EXPECT_EQ(scene->GetSnoopMarkers().GetDuration(), 400);
  scene->UpdateSnoopFade(400);
  // The first step reaches the 400 ms and this one exceeds them; the marker is checked only after
  // both.
  scene->UpdateSnoopFade(16);
  EXPECT_FALSE(registry.Has<RSnoop>(TEntity(door)));
  EXPECT_EQ(FindRunningAnimation(marker), nullptr);
  scene->Leave();
}

TEST_F(SceneEffects, AMenuSceneListsItsSavegamesWhenItIsEntered) {
  for (int i = 0; i < 10; ++i) WriteBytes(folder / ("savegame" + std::to_string(i) + ".dat"), "x");
  TFolderSavegames savegames(folder.Wide());
  // The scope has to stand before Enter(), because the scene lists its savegames while entering.
  TServicesScope scope([&](TServices& s) { s.sceneShell = &savegames; });
  TRectList areas;
  for (int k = 0; k < 4; ++k) areas.push_back(TRect(50 * k, 0, 40, 30));
  world.menu.SetRectList(fid::SceneSavegameAreas, areas, ENotifyMode::Never);
  world.menu.SetInt(fid::SceneSavegameScrollStep, 4, ENotifyMode::Never);
  std::unique_ptr<THScene> scene = Enter(world.menu);
  // Savegames 0 to 9 in steps of 4 give the starts 0, 4 and 8; the last one shows 8, 9 and two
  // free slots.
  EXPECT_EQ(scene->GetSavegameSlots().GetFirstShown(), 8);
  // x = 110 lies in the third area (100 to 139), so the slot is 8 + 2 = 10, one past the last
  // savegame. GetSavegame(true) makes it, while GetSavegame(false) below only looks.
  scene->SelectSavegameAt(TPoint(110, 10));
  TSceneSavegame* made = scene->GetSavegame(true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetNumber(), 10);
  scene->DeleteSelectedSavegame();
  EXPECT_EQ(scene->GetSavegame(false), nullptr);
  scene->Leave();
}

}  // namespace
