// The device fall-back chain with stub Direct3D back ends whose Init fails:
// Direct3D 11 → Direct3D 9 → OpenGL on a window created again, under Xvfb.
#include "app/BackEndChain.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/XvfbServer.h"
#include "tests/graphicslib/RecordingBackend.h"

// The GL test program's LeakSanitizer suppressions (X, Mesa, dbus), shared
// with the graphics tests; defined once in the app test program.
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {
// Keeps every library loaded now in memory to the end of the program. The
// chain closes its GL windows, and with the last one the GL library and the
// Mesa driver are unloaded: a block the driver keeps for the process would
// then be reported from an unknown module, which no suppression can name.
void PinLoadedLibraries() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* list) {
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(list)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A stub Direct3D back end whose device never comes up.
std::unique_ptr<TGraphicsSubSystem> FailingBackEnd(int* attempts) {
  auto backend = std::make_unique<TRecordingBackend>();
  backend->initResult = false;
  ++*attempts;
  return backend;
}

class BackEndChainTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string program = TXvfbServer::FindProgram();
    std::string error;
    if (program.empty() || !mXvfb.Start(program, error)) GTEST_SKIP() << "no X server could be started: " << error;
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    mVideo = true;
    mMakers.emplace(TBackEndMakers{[this] { return FailingBackEnd(&mDx11); },
                                   [this] { return FailingBackEnd(&mDx9); }, {}, {}});
    mWindow.title = "chain";
    mWindow.size = TSize(64, 48);
    mWindow.flags = SDL_WINDOW_HIDDEN;
    mBackEnd.emplace(nullptr);
  }
  void TearDown() override {
    PinLoadedLibraries();
    mBackEnd.reset();  // the back end the chain installed goes first
    CloseGameWindow(mWindow);
    mMakers.reset();
    if (mVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  static bool InitBackEnd(TSize) {
    TSize render(64, 48);
    return GetGraphicsSubSystem()->Init(TSize(64, 48), render, nullptr);
  }

  TXvfbServer mXvfb;
  bool mVideo = false;
  int mDx11 = 0;
  int mDx9 = 0;
  TGameWindow mWindow;
  std::optional<TProcessWideScope<TGraphicsSubSystem>> mBackEnd;
  std::optional<TProcessWideScope<TBackEndMakers>> mMakers;
};

TEST_F(BackEndChainTest, Direct3D11FallsToDirect3D9ThenToOpenGLOnANewWindow) {
  TLogCapture capture(2);
  BackEndKind kind = ChooseBackEnd(GraphicsDevice::DX11);
  ASSERT_EQ(kind, BackEndKind::DX11);
  ASSERT_TRUE(OpenGameWindow(mWindow, mWindow.flags, kind));
  EXPECT_EQ(mWindow.glContext, nullptr);  // no context for a Direct3D back end
  const uint32_t firstId = SDL_GetWindowID(mWindow.window);
  EXPECT_EQ(SDL_GetWindowFlags(mWindow.window) & SDL_WINDOW_OPENGL, 0u);

  ASSERT_TRUE(InitDeviceWithFallback(mWindow, kind, InitBackEnd)) << capture.Text();
  EXPECT_EQ(kind, BackEndKind::GL);
  EXPECT_EQ(mDx11, 1);
  EXPECT_EQ(mDx9, 1);
  EXPECT_NE(dynamic_cast<TGraphicsSubSystemGL*>(GetGraphicsSubSystem()), nullptr);
  EXPECT_NE(SDL_GetWindowID(mWindow.window), firstId);
  EXPECT_NE(SDL_GetWindowFlags(mWindow.window) & SDL_WINDOW_OPENGL, 0u);
  EXPECT_NE(mWindow.glContext, nullptr);
  EXPECT_EQ(mWindow.flags, static_cast<uint32_t>(SDL_WINDOW_HIDDEN));  // the stored flags stay

  const std::string log = capture.Text();
  const size_t chosen = log.find("Using DX11 Subsystem");
  const size_t toDx9 = log.find("DX11 failed to initialize, trying DX9");
  const size_t toGl = log.find("DX9 failed to initialize, trying GL");
  ASSERT_NE(chosen, std::string::npos) << log;
  ASSERT_NE(toDx9, std::string::npos) << log;
  ASSERT_NE(toGl, std::string::npos) << log;
  EXPECT_LT(chosen, toDx9);
  EXPECT_LT(toDx9, toGl);
  EXPECT_EQ(log.find("problem with initialization"), std::string::npos) << log;
}

TEST_F(BackEndChainTest, Direct3D9ChosenAtStartUpDoesNotDegrade) {
  TLogCapture capture(2);
  BackEndKind kind = ChooseBackEnd(GraphicsDevice::DX9);
  ASSERT_EQ(kind, BackEndKind::DX9);
  ASSERT_TRUE(OpenGameWindow(mWindow, mWindow.flags, kind));
  EXPECT_FALSE(InitDeviceWithFallback(mWindow, kind, InitBackEnd));
  EXPECT_EQ(mDx9, 1);
  EXPECT_TRUE(capture.Contains("problem with initialization of graphics interface: ")) << capture.Text();
  EXPECT_TRUE(capture.Contains("Make sure graphics driver is up-to-date."));
  EXPECT_FALSE(capture.Contains("trying GL"));
}

// The renderer is handed the window's size in pixels, which a high-density
// display makes larger than its size in screen units; through every step of
// the chain.
TEST_F(BackEndChainTest, TheRendererGetsTheWindowsSizeInPixels) {
  TBackEndMakers makers{[this] { return FailingBackEnd(&mDx11); }, [this] { return FailingBackEnd(&mDx9); }, {},
                        [](SDL_Window* window) {
                          TSize size;
                          SDL_GetWindowSize(window, &size.width, &size.height);
                          return TSize(2 * size.width, 2 * size.height);
                        }};
  std::optional<TProcessWideScope<TBackEndMakers>> doubled(std::in_place, makers);
  BackEndKind kind = ChooseBackEnd(GraphicsDevice::DX11);
  ASSERT_TRUE(OpenGameWindow(mWindow, mWindow.flags, kind));
  std::vector<TSize> surfaces;
  ASSERT_TRUE(InitDeviceWithFallback(mWindow, kind, [&](TSize surface) {
    surfaces.push_back(surface);
    return InitBackEnd(surface);
  }));
  EXPECT_EQ(surfaces, (std::vector<TSize>(3, TSize(128, 96))));
  doubled.reset();
  EXPECT_EQ(WindowPixelSize(mWindow.window), TSize(64, 48));  // X has no high-density scale
}

TEST_F(BackEndChainTest, AutomaticTakesDirect3D11WhenItsModuleExistsAndGLOtherwise) {
  TLogCapture capture(2);
  EXPECT_EQ(ChooseBackEnd(GraphicsDevice::Automatic), BackEndKind::DX11);
  const TProcessWideScope<TBackEndMakers> noModules;
  EXPECT_EQ(ChooseBackEnd(GraphicsDevice::Automatic), BackEndKind::GL);
  EXPECT_EQ(ChooseBackEnd(GraphicsDevice::Metal), BackEndKind::GL);
  EXPECT_NE(GetGraphicsSubSystem(), nullptr);  // never a null back end
  EXPECT_TRUE(capture.Contains("Using GL Subsystem as fallback"));
  EXPECT_TRUE(capture.Contains("There is no Metal back end"));
}
}  // namespace
