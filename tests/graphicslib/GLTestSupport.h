// Test helper: a real OpenGL back end on a private Xvfb display, with Mesa's
// software renderer (llvmpipe), an SDL window and an OpenGL compatibility
// context, for tests that look at what reaches GL or at drawn pixels.
//
//   class MyGLTest : public TGLTest {};            // or use TGLTest directly
//   TEST_F(MyGLTest, Clears) {
//     backend->SetClearColor(1, 0, 0, 1);
//     backend->Clear(false);
//     auto pixels = ReadBackBuffer();              // RGB, top row first
//   }
//
// SetUp starts the display once per test program (each ctest test is its
// own process) and the window and context once per suite, then makes a
// fresh TGraphicsSubSystemGL, runs its Init, puts the GL state an earlier
// test of the suite left back to a new context's, gives the back end the
// window size and installs it as the process-wide back end; TearDown removes
// it again. Objects a test made must be deleted before
// TearDown (hold them in std::unique_ptr members of the test). Without Xvfb
// or a GL context every TGLTest is skipped with the reason.
//
// LeakSanitizer suppressions for the X and Mesa libraries live in
// GLTestSupport.cpp; do not define __lsan_default_suppressions in another
// source of tests/graphicslib.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Services.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/MainWindow.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "tests/graphicslib/GLContext.h"

class TGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // llvmpipe rasterises on the calling thread and Mesa keeps no shader
    // cache on disk (its writer threads are torn down by Mesa's own exit
    // handler while the leak checker stops the world, which crashed it on a
    // cold cache): no driver threads are alive when the leak check runs.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    std::string reason;
    context = TGLTestContext::Get(reason);
    if (!context) GTEST_SKIP() << reason;
    auto owned = std::make_unique<TGraphicsSubSystemGL>();
    backend = owned.get();
    TSize renderSize(TGLTestContext::kWidth, TGLTestContext::kHeight);
    ASSERT_TRUE(backend->Init(renderSize, renderSize, nullptr));
    ResetGLState();
    backend->SetSize(TGLTestContext::kWidth, TGLTestContext::kHeight, false);
    SDL_GL_SetSwapInterval(0);
    installedBackend.emplace(std::move(owned));
    windowScope.emplace();
    SetMainWindow(context->Window());
    backend->BindBackBuffer();
  }

  // SDL video goes back after each suite: the tests after it may want the
  // dummy driver, and SDL_Init would hand them the x11 one still held here.
  static void TearDownTestSuite() { TGLTestContext::Release(); }

  // The back end goes in the destructor, after the members of the derived
  // test (its textures, buffers, shaders) were deleted with the context live.
  ~TGLTest() override {
    if (!context) return;
    windowScope.reset();
    installedBackend.reset();
    backend = nullptr;
  }

  // The context is shared by the tests of a suite, and Init takes it for a
  // fresh one (its records say nothing is bound): what an earlier test left
  // bound or set goes back to what a new context has, the blending Init
  // switched on excepted.
  static void ResetGLState() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    for (GLint unit = 0; unit < units; ++unit) {
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint attribute = 0; attribute < attributes; ++attribute) glDisableVertexAttribArray(GLuint(attribute));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glViewport(0, 0, TGLTestContext::kWidth, TGLTestContext::kHeight);
  }

  // The back buffer as RGB bytes, top row first (GL reads bottom up).
  std::vector<uint8_t> ReadBackBuffer(int32_t width = TGLTestContext::kWidth,
                                      int32_t height = TGLTestContext::kHeight) {
    std::vector<uint8_t> bottomUp(size_t(width) * size_t(height) * 3);
    backend->ReadPixels(0, 0, width, height, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = size_t(width) * 3;
    for (int32_t y = 0; y < height; ++y)
      std::copy_n(&bottomUp[size_t(height - 1 - y) * row], row, &topDown[size_t(y) * row]);
    return topDown;
  }

  TGLTestContext* context = nullptr;
  TGraphicsSubSystemGL* backend = nullptr;  // owned by the process-wide slot
  std::optional<TProcessWideScope<TGraphicsSubSystem>> installedBackend;
  std::optional<TProcessWideScope<TMainWindow>> windowScope;
};
