// Frames and scene transitions: the composition through the render passes
// (recording back end) and what the transitions show (GL back end).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <optional>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/RenderPasses.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

// Runs a renderer on the recording back end. The render pass configuration is global, so it is put
// back to its defaults both before and after a test; otherwise the lists one test installs would
// reach the next.
class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderPassConfig() = TRenderPassConfig{};
    // The three sizes used here all differ, so a test can tell which of them a frame buffer was
    // made with.
    renderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(800, 600));
    TSize render(320, 240);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(TSize(640, 480), render, viewport));
  }
  void TearDown() override {
    // The renderer goes first, while the back end it was made on is still installed.
    renderer.reset();
    installed.reset();
    RenderPassConfig() = TRenderPassConfig{};
  }
  // Has to be declared before the pointer below, which is initialised from it; members are built
  // in the order of declaration.
  std::optional<TRecordingBackendScope> installed{std::in_place};
  TRecordingBackend* backend = installed->Get();
  std::unique_ptr<TGraphicsInterface> renderer;
};

TEST_F(FramesTest, FirstComposingEndFrameInstallsTheDefaultPass) {
  renderer->SetClearColor(0x0000FF);
  renderer->BeginFrame(true, 0);
  EXPECT_EQ(backend->GetRenderTarget(), renderer->GetCurrentRenderTarget());
  // Drops what BeginFrame recorded, so the positions found below belong to EndFrame.
  backend->ClearCalls();
  renderer->EndFrame(false, true);
  ASSERT_EQ(RenderPassConfig().lists.size(), 1u);
  ASSERT_EQ(RenderPassConfig().lists[0].size(), 1u);
  // 5 is the code for source alpha, the same 5 that opens the SetBlendFunc call looked for below.
  EXPECT_EQ(RenderPassConfig().lists[0][0].compSrc, 5);
  // The back buffer, cleared to the clear colour with alpha 0, then the quad
  // with source-alpha blending into the viewport.
  const std::vector<std::string> calls = backend->Texts();
  // Gives the position of a call, or the size of the list when it is missing. The strict chain of
  // comparisons ending below that size thus proves both the order and that all four calls were
  // made.
  auto find = [&](const std::string& text) { return std::find(calls.begin(), calls.end(), text) - calls.begin(); };
  const auto bind = find("BindBackBuffer()");
  // The clear colour 0x0000FF has red in its lowest byte, hence 1,0,0.
  const auto clear = find("SetClearColor(1,0,0,0)");
  const auto blend = find("SetBlendFunc(5,6,0,0)");
  const auto draw = find("DrawIndexedTriangles(0,6)");
  EXPECT_LT(bind, clear);
  EXPECT_LT(clear, blend);
  EXPECT_LT(blend, draw);
  EXPECT_LT(draw, long(calls.size()));
  EXPECT_TRUE(renderer->IsFrameComposed());
  renderer->Present();
  EXPECT_EQ(backend->Count("Present"), 1);
  EXPECT_FALSE(renderer->IsFrameComposed());
}

TEST_F(FramesTest, EndFrameWithoutComposeNeverClears) {
  renderer->BeginFrame(true, 0);
  backend->ClearCalls();
  // With the second argument false the quad is still drawn, but nothing is cleared before it.
  renderer->EndFrame(false, false);
  EXPECT_EQ(backend->Count("Clear"), 0);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 1);
}

TEST_F(FramesTest, PassFramebuffersAreMadeAtTheRenderTextureSize) {
  renderer->BeginFrame(false, 3);
  EXPECT_EQ(RenderPassConfig().passFramebuffers, 3);
  for (int i = 0; i < 3; ++i) {
    TFramebuffer* pass = renderer->GetPassFramebuffer(i);
    ASSERT_TRUE(pass->IsCreated()) << i;
    EXPECT_EQ(pass->GetWidth(), 320);
    EXPECT_EQ(pass->GetHeight(), 240);
  }
  // Passes count from 1 and these objects from 0: three passes fill indices 0 to 2. Index 3 still
  // gives an object, only one not yet created.
  EXPECT_FALSE(renderer->GetPassFramebuffer(3)->IsCreated());
  EXPECT_EQ(backend->GetRenderTarget(), renderer->GetPassFramebuffer(2));
}

TEST_F(FramesTest, KindsThatDrawNothingDoNotEndTheFrame) {
  renderer->BeginFrame(true, 0);
  for (int kind : {0, 3, 7, 10, 12}) {
    backend->ClearCalls();
    renderer->DrawTransition(kind, 0.5f);
    EXPECT_TRUE(backend->Calls().empty()) << kind;
  }
  // Kind 6 eases its progress and the shift runs the other way.
  renderer->DrawTransition(6, 0.3f);
  // The eased value is twice the square: 2 × 0.3² = 0.18.
  EXPECT_NEAR(renderer->GetTransitionProgress(), 0.18f, 1e-6f);
}

TEST_F(FramesTest, PassTargetingTheBackBufferOrBeyondTheCountDrawsThere) {
  RenderPassConfig().passFramebuffers = 2;
  ReserveRenderPassLists(1);
  // Targets count from 1, so target 1 is pass frame buffer 0. Target 9 exceeds the two configured
  // and falls back to the back buffer.
  TRenderPass toPass;
  toPass.target = 1;
  TRenderPass beyond;
  beyond.target = 9;
  beyond.source = 1;
  ASSERT_TRUE(SetRenderPassList(0, {toPass, beyond}));
  // Only one list was reserved, so index 1 is refused.
  EXPECT_FALSE(SetRenderPassList(1, {}));
  renderer->BeginFrame(true, 0);
  backend->ClearCalls();
  renderer->EndFrame(false, true);
  // The targets in the order they were bound, with null standing for the back buffer.
  std::vector<const void*> targets;
  for (const auto& call : backend->Calls())
    if (call.name == "Framebuffer::Bind" || call.name == "BindBackBuffer")
      targets.push_back(call.name == "BindBackBuffer" ? nullptr : call.object);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], renderer->GetPassFramebuffer(0));
  EXPECT_EQ(targets[1], nullptr);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 2);
}

// Two flat passes and a transition between them, on llvmpipe.
class TransitionGLTest : public TGLTest {
 protected:
  void SetUp() override {
    TGLTest::SetUp();
    // Without a back end from the base class there is nothing to build on, and the renderer stays
    // null.
    if (!backend) return;
    RenderPassConfig() = TRenderPassConfig{};
    renderer = std::make_unique<TGraphicsInterface>(true, 1, false, false, false, TSize(64, 64));
    TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(size, size, viewport));
  }
  // A derived destructor runs before the base's members are destroyed, so the renderer is released
  // while the fixture's back end and context still exist.
  ~TransitionGLTest() override {
    renderer.reset();
    RenderPassConfig() = TRenderPassConfig{};
  }
  // Pass 1 red, pass 2 green, then the transition composed to the back buffer.
  std::vector<uint8_t> Run(int32_t kind, float progress) {
    const TRect all(0, 0, TGLTestContext::kWidth, TGLTestContext::kHeight);
    renderer->BeginFrame(false, 1);
    renderer->FillRect(all, 0x0000FF, 1.0f);
    renderer->BeginFrame(false, 2);
    renderer->FillRect(all, 0x00FF00, 1.0f);
    renderer->BeginFrame(false, 0);
    renderer->DrawTransition(kind, progress);
    backend->BindBackBuffer();
    return ReadBackBuffer();
  }
  // Three bytes per pixel, row by row: (32, 32) at width 64 starts at byte (32 × 64 + 32) × 3 =
  // 6240. The pointer is good only while the vector lives.
  static const uint8_t* At(const std::vector<uint8_t>& rgb, int x, int y) {
    return &rgb[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3];
  }
  std::unique_ptr<TGraphicsInterface> renderer;
};

TEST_F(TransitionGLTest, CrossFadeAtHalfIsTheMean) {
  const auto rgb = Run(4, 0.5f);
  // The mean of 255 and 0 is 127.5; the tolerance of 2 covers the rounding.
  EXPECT_NEAR(At(rgb, 32, 32)[0], 128, 2);
  EXPECT_NEAR(At(rgb, 32, 32)[1], 128, 2);
  EXPECT_NEAR(At(rgb, 32, 32)[2], 0, 2);
}

TEST_F(TransitionGLTest, ShiftAtZeroShowsOnlyTheFirstPass) {
  const auto rgb = Run(5, 0.0f);
  // Left edge, middle and right edge: a shift that had already begun would show green at one side.
  for (int x : {0, 31, 63}) {
    EXPECT_EQ(At(rgb, x, 32)[0], 255) << x;
    EXPECT_EQ(At(rgb, x, 32)[1], 0) << x;
  }
}

TEST_F(TransitionGLTest, TunnelIsBlackBeyondItsRadius) {
  // Progress 0.25: radius = 0.5² × width 64 = 16 around (32, 32), with a
  // 100-pixel soft edge inwards. Beyond 16 pixels: black.
  const auto rgb = Run(9, 0.25f);
  // Rows 0 and 63 lie at least 31 pixels from the centre, so they are outside the radius of 16 at
  // any x.
  for (int x : {0, 10, 50, 63}) {
    EXPECT_EQ(At(rgb, x, 0)[0], 0) << x;
    EXPECT_EQ(At(rgb, x, 63)[0], 0) << x;
  }
  EXPECT_GT(At(rgb, 32, 32)[0], 0);  // the old picture, faintly, at the centre
  EXPECT_EQ(At(rgb, 32, 32)[1], 0);
}

}  // namespace
