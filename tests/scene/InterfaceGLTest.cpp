// The demo game's command interface drawn on the OpenGL back end under
// Xvfb: its panel and its four command buttons (the standard command lit,
// the others dim; the view's 640 pixels end in the fourth), then the button under the mouse lit the way a hover does
// it (the button the hit test finds shows its active picture), read back and
// compared with the kept picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/LoadGame.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/interface/Button.h"
#include "scene/interface/Interface.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SceneSystems.h"
#include "storage/StorageServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/media/FontGLSupport.h"
#include "tests/media/TextScreenGL.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/ReferenceImage.h"

namespace {

class InterfaceGL : public TGLTest {
 protected:
  static constexpr int32_t kW = 640;
  static constexpr int32_t kH = 96;

  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(screen.Open(*backend, kW, kH));
    InstallRecordCallbacks(GetRegistry());
  }
  void TearDown() override {
    interface.reset();
    TPictureIO::ResetAll();
    screen.Close();
  }

  std::vector<uint8_t> Frame() {
    return screen.Frame([&] { interface->Draw(); }, 0.0f, 0.0f, 0.0f);
  }
  static const uint8_t* At(const std::vector<uint8_t>& rgba, int32_t x, int32_t y) {
    return &rgba[(size_t(y) * kW + size_t(x)) * 4];
  }
  static void ExpectColour(const uint8_t* p, int r, int g, int b, const char* what) {
    EXPECT_NEAR(p[0], r, 3) << what;
    EXPECT_NEAR(p[1], g, 3) << what;
    EXPECT_NEAR(p[2], b, 3) << what;
  }

  TRecordingSceneSeams seams;
  TServicesScope storage{[](TServices& s) { AddStorageServices(s); }};
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<EPhysicsSystem> physics;
  TProcessWideScope<TRunningAnimationList> animations;
  TPellucineGame game;
  TTextScreen screen;
  std::unique_ptr<TGInterface> interface;
};

TEST_F(InterfaceGL, TheDemosCommandInterfaceShowsItsButtonsAndTheHoveredOneLit) {
  // The demo's pictures are found from its own folder, as the player finds
  // them next to the game.
  TCurrentDirScope demoDirectory{std::string(PEL_TEST_SOURCE_DIR) + "/demo"};
  ASSERT_TRUE(LoadGameData(game, u"demo.ped", u"", 2, false, nullptr, nullptr));
  TPellucineObjectList interfaces;
  game.GetGame().GetLinksOrdered(fid::GameInterfaces, interfaces);
  ASSERT_EQ(interfaces.Size(), 1u);
  interface = std::make_unique<TGInterface>(TPelObjRef::FromPointer(interfaces.At(0)));
  ASSERT_EQ(interface->GetCommandButtons().size(), 4u);
  EXPECT_EQ(interface->GetRect(), TRect(0, 0, 1280, 96));
  UpdateScene(0, TPoint(0, 0));

  const std::vector<uint8_t> idle = Frame();
  ExpectColour(At(idle, 20, 50), 30, 36, 48, "the panel");
  ExpectColour(At(idle, 10, 1), 90, 100, 120, "the panel's top line");
  ExpectColour(At(idle, 120, 48), 60, 170, 80, "Walk, the standard command, lit");
  ExpectColour(At(idle, 300, 48), 27, 54, 94, "Look, dim");
  ExpectColour(At(idle, 480, 48), 99, 63, 18, "Take, dim");
  ExpectColour(At(idle, 221, 17), 120, 120, 120, "Look's dim frame");
  ExpectColour(At(idle, 620, 48), 80, 30, 80, "Use, dim (the view ends in it)");

  // The mouse over Look: the hit test finds it, and its active picture is
  // shown while the mouse stays.
  TButton* look = interface->GetCommandButtons()[1];
  ASSERT_EQ(interface->FindEntityAt(TPoint(300, 48)), int32_t(look->entity));
  EXPECT_EQ(interface->FindEntityAt(TPoint(210, 48)), -1) << "between two buttons";
  look->ShowActiveSprite(true);
  const std::vector<uint8_t> hovered = Frame();
  ExpectColour(At(hovered, 300, 48), 60, 120, 210, "Look, lit");
  ExpectColour(At(hovered, 221, 17), 235, 235, 235, "Look's lit frame");
  ExpectColour(At(hovered, 480, 48), 99, 63, 18, "Take, still dim");

  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < hovered.size(); i += 4) rgb.insert(rgb.end(), {hovered[i], hovered[i + 1], hovered[i + 2]});
  reference_image::ExpectMatchesReference(rgb, kW, kH, 3, std::string(PEL_TEST_BINARY_DIR) + "/scene_interface_demo.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/scene/interface_demo.png",
                                          reference_image::RasterTolerance(rgb.size()));
}

}  // namespace
