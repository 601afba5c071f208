// Lua draw functions in the frames the game control paints on the OpenGL
// back end under Xvfb (llvmpipe), over the demo's street: a box of layer 0
// lies over the scene, one of layer -1 under its background, one of layer 1
// over everything the game draws; a text in two layers runs twice, and a
// function that removes itself runs no more.
#include <lua.hpp>

#include <optional>
#include <string>
#include <vector>

#include "actions/runtime/ActionRuntimeService.h"
#include "database/TableIndex.h"
#include "game/FramePaint.h"
#include "game/InterfaceList.h"
#include "lua/LuaHostServices.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "storage/Containers.h"
#include "storage/StorageServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/GameControlGLTestSupport.h"
#include "tests/lua/LuaTestSupport.h"

// The GL test program's LeakSanitizer suppressions (X, Mesa, dbus); defined
// once in the Lua test program.
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

class GraphicsFrameGL : public TGameControlGLTest {
 protected:
  ~GraphicsFrameGL() override {
    control.reset();
    ResetAllContainers();
  }
  // The demo's street at the test's square resolution, the cursor hidden,
  // the Lua state with the graphics library; false when a step failed.
  bool StartStreet() {
    if (!StartGame() || !LoadDemo()) return false;
    TPelObjRef street;
    if (!control->GetGame()->FindObjectByName(u"Street", eScenes, street)) return false;
    control->GetSceneControl().ChangeScene(street, false, false);
    for (int i = 0; i < 4; ++i) Frame();  // the pictures loaded, the interface laid out
    control->GetCursorControl()->SetVisible(false);
    lua.emplace(control->GetGame());
    OpenGraphicsLibrary(lua->L());
    return true;
  }
  // The demo's command bar over the whole view (its picture is opaque).
  bool ShowCommandBar() {
    TPelObjRef bar;
    if (!control->GetGame()->FindObjectByName(u"Commands", eInterfaces, bar)) return false;
    bar.SetInt(fid::InterfaceDisplacement, eInterfaceDisplacementAbsolute, ENotifyMode::Never);
    bar.SetPoint(fid::InterfaceOffset, TPoint(0, 0), ENotifyMode::Never);
    for (THInterface* shown : control->GetInterfaces()) {
      if (shown->GetInterfaceObject() == bar) control->GetInterfaceList().Show(shown);
    }
    control->LayoutInterfaces(false, nullptr);
    Frame();
    return true;
  }
  // One frame of the game; the frame presented.
  const std::vector<uint8_t>& Frame() {
    clock.now += 16;
    frames.clear();
    control->MainLoop();
    control->Paint();
    static const std::vector<uint8_t> none;
    return frames.empty() ? none : frames.back();
  }
  bool IsRed(const std::vector<uint8_t>& rgb, int x, int y) const {
    const uint8_t* p = At(rgb, x, y);
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
  }
  int RedPixels(const std::vector<uint8_t>& rgb) const {
    int count = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) count += IsRed(rgb, x, y);
    return count;
  }
  std::string Run(const std::string& code) { return lua->Run(code); }

  TProcessWideScope<TDrawHooks> hooks;
  TServicesScope storage{[](TServices& s) {
    AddStorageServices(s);
    AddActionServices(s);
    AddLuaHostServices(s);
  }};
  TCurrentDirScope demoDirectory{std::string(PEL_TEST_SOURCE_DIR) + "/demo"};
  std::optional<lua_test::TLuaScope> lua;
};

TEST_F(GraphicsFrameGL, DrawFunctionsPaintInTheirLayers) {
  ASSERT_TRUE(StartStreet());
  const std::vector<uint8_t> plain = Frame();
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(IsRed(plain, 15, 15));

  ASSERT_EQ(Run("graphics.addDrawFunc('graphics.drawBox(10, 10, 20, 20, 0x0000FF)')"), "");
  const std::vector<uint8_t> layer0 = Frame();
  EXPECT_TRUE(IsRed(layer0, 15, 15));
  EXPECT_TRUE(IsRed(layer0, 10, 10) && IsRed(layer0, 29, 29));
  EXPECT_FALSE(IsRed(layer0, 30, 30) || IsRed(layer0, 9, 9));

  // The whole view: under the background nothing shows; over the scene
  // everything, until the command bar covers it; over the bar everything.
  const std::string full = "graphics.drawBox(0, 0, " + std::to_string(kSize) + ", " + std::to_string(kSize) + ", 255)";
  ASSERT_EQ(Run("graphics.removeDrawFunc('graphics.drawBox(10, 10, 20, 20, 0x0000FF)') "
                "graphics.addDrawFunc('" + full + "', -1)"),
            "");
  EXPECT_EQ(RedPixels(Frame()), 0);
  ASSERT_EQ(Run("graphics.removeDrawFunc('" + full + "') graphics.addDrawFunc('" + full + "', 0)"), "");
  EXPECT_EQ(RedPixels(Frame()), kSize * kSize);
  ASSERT_TRUE(ShowCommandBar());
  EXPECT_EQ(RedPixels(Frame()), 0) << "the bar lies over layer 0";
  ASSERT_EQ(Run("graphics.removeDrawFunc('" + full + "') graphics.addDrawFunc('" + full + "', 1)"), "");
  EXPECT_EQ(RedPixels(Frame()), kSize * kSize);
  ASSERT_EQ(Run("graphics.removeDrawFunc('" + full + "')"), "");
  const std::vector<uint8_t> withBar = Frame();
  ASSERT_EQ(Run("graphics.addDrawFunc('" + full + "', 2)"), "");
  EXPECT_EQ(Frame(), withBar) << "layer 2 changes nothing";

  // One text in two layers runs twice a frame; one removal takes both.
  ASSERT_EQ(Run("runs = 0 graphics.addDrawFunc('runs = runs + 1', 0) graphics.addDrawFunc('runs = runs + 1', 1)"), "");
  Frame();
  EXPECT_EQ(lua->Out("out = runs"), "2");
  ASSERT_EQ(Run("graphics.removeDrawFunc('runs = runs + 1')"), "");
  Frame();
  EXPECT_EQ(lua->Out("out = runs"), "2");

  // A function that removes itself runs in its frame and no more.
  ASSERT_EQ(Run("function selfRemoving() once = (once or 0) + 1 graphics.removeDrawFunc('selfRemoving()') end "
                "graphics.addDrawFunc('selfRemoving()')"),
            "");
  Frame();
  Frame();
  EXPECT_EQ(lua->Out("out = once"), "1");
}

}  // namespace
