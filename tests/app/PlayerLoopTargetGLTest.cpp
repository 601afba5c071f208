// The player's main-loop target on the OpenGL back end in an X window
// (llvmpipe under a private Xvfb): the letterbox the renderer fits the game
// into is what reaches the pixels, and a window resized through X gives the
// back end and the renderer the new surface, through which the pointer is
// mapped.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <optional>

#include "game/GameControl.h"
#include "app/PlayerLoopTarget.h"
#include "database/FieldIds.h"
#include "graphicslib/GraphicsInterface.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"

namespace {

class PlayerLoopTargetGLTest : public TGLTest {
 protected:
  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    window = context->Window();
    renderer = std::make_unique<TInstalledRenderer>(TSize(TGLTestContext::kWidth, TGLTestContext::kHeight));
    ASSERT_TRUE(renderer->ok);
    control = std::make_unique<THGameControl>();
    target = std::make_unique<TPlayerLoopTarget>(*control, window, [] {}, [] {});
    loop.emplace(target.get());
  }
  void TearDown() override {
    loop.reset();
    target.reset();
    control.reset();
    renderer.reset();
  }
  void SetGame(TSize game) {
    control->GetGameObject().SetPoint(fid::GameWindowResolution, TPoint(game.width, game.height),
                                      ENotifyMode::Never);
    target->WindowResized();
  }
  // Iterates until `done` holds (X delivers its events in its own time).
  template <typename Done>
  bool IterateUntil(Done done) {
    for (int i = 0; i < 200; ++i) {
      MainLoopIteration();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TLogLevelScope level{0};
  TRecordingServices services;
  SDL_Window* window = nullptr;
  std::unique_ptr<TInstalledRenderer> renderer;
  std::unique_ptr<THGameControl> control;
  std::unique_ptr<TPlayerLoopTarget> target;
  std::optional<TProcessWideScope<TMainLoop>> loop;
};

TEST_F(PlayerLoopTargetGLTest, AWideGameIsDrawnBetweenBlackBars) {
  SetGame(TSize(32, 16));
  EXPECT_EQ((*renderer)->GetViewport(), TRect(0, 16, 64, 32));
  EXPECT_EQ(target->Viewport(), TRect(0, 16, 64, 32));
  (*renderer)->BeginFrame(true, 0);
  (*renderer)->FillRect(TRect(0, 0, 32, 16), 0x0000FF, 1.0f);  // the whole game in red
  (*renderer)->EndFrame(false, false);
  backend->BindBackBuffer();
  const std::vector<uint8_t> rgb = ReadBackBuffer();
  auto red = [&](int x, int y) { return rgb[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3]; };
  for (int x : {0, 31, 63}) {
    for (int y : {0, 15, 48, 63}) EXPECT_LT(red(x, y), 40) << x << "," << y;
    for (int y : {16, 31, 47}) EXPECT_GT(red(x, y), 200) << x << "," << y;
  }
}

TEST_F(PlayerLoopTargetGLTest, AnXResizeReachesTheBackEndAndTheRendererAndMapsThePointer) {
  SetGame(TSize(32, 32));
  SDL_ShowWindow(window);  // X sends pointer events to mapped windows only
  SDL_SetWindowSize(window, 128, 64);
  ASSERT_TRUE(IterateUntil([&] { return backend->width == 128; })) << "no resize event arrived";
  EXPECT_EQ(backend->height, 64);
  EXPECT_EQ((*renderer)->GetViewport(), TRect(32, 0, 64, 64));

  SDL_WarpMouseInWindow(window, 64, 32);
  EXPECT_TRUE(IterateUntil([&] { return control->GetMousePosition() == TPoint(16, 16); }))
      << control->GetMousePosition().x << "," << control->GetMousePosition().y;
  // Left of the letterboxed game: clamped to its edge.
  SDL_WarpMouseInWindow(window, 10, 32);
  EXPECT_TRUE(IterateUntil([&] { return control->GetMousePosition() == TPoint(0, 16); }))
      << control->GetMousePosition().x << "," << control->GetMousePosition().y;
  SDL_HideWindow(window);
  SDL_SetWindowSize(window, TGLTestContext::kWidth, TGLTestContext::kHeight);
}

}  // namespace
