// Still frames left out on the OpenGL back end (llvmpipe under Xvfb): frames
// that would draw what the window shows are neither drawn nor presented, the
// window keeps their picture, and frames whose pixels may hang on earlier
// frames are always drawn.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphicslib/subsystemGL/GLFrameRecorder.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/support/WindowPicture.h"

namespace {

constexpr int32_t kSize = TGLTestContext::kWidth;

class GLFrameRecorder : public TGLTest {
 protected:
  // One presented frame: a square of `colour` over the clear colour, and
  // what `extra` adds.
  void Frame(uint32_t colour, const std::function<void()>& extra = {}) {
    renderer->BeginFrame(true, 0);
    renderer->FillRect(TRect(8, 8, 40, 40), colour, 1.0f);
    if (extra) extra();
    renderer->EndFrame(true, true);
  }
  // Frames of the square until one is left out: how many were drawn (7
  // when none was left out in 7).
  int64_t DrawnUntilLeftOut(uint32_t colour) {
    const int64_t leftOut = recorder->FramesLeftOut();
    int64_t drawn = 0;
    while (drawn < 7) {
      Frame(colour);
      if (recorder->FramesLeftOut() > leftOut) break;
      ++drawn;
    }
    return drawn;
  }
  std::vector<uint8_t> Shown() { return WindowPicture(context->Window(), kSize, kSize); }
  static std::vector<uint8_t> Pixel(const std::vector<uint8_t>& rgb, int32_t x, int32_t y) {
    const size_t at = (size_t(y) * kSize + size_t(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
  int64_t PixelWrites() const {
    return calls->Count("DrawArrays") + calls->Count("DrawElements") + calls->Count("Clear");
  }

  void SetUp() override {
    TGLTest::SetUp();
    if (!context) return;
    shown.emplace(context->Window());
    installed = std::make_unique<TInstalledRenderer>(TSize(kSize, kSize));
    ASSERT_TRUE(installed->ok);
    renderer = installed->get();
    // Counts what reaches GL: made before the recorder, which calls through it.
    calls = std::make_unique<TGLCallCounter>();
    backend->LeaveOutStillFrames(true);
    recorder = backend->GetFrameRecorder();
    ASSERT_NE(recorder, nullptr);
  }
  void TearDown() override {
    // The recorder goes before the call counter whose entries it wraps.
    if (backend) backend->LeaveOutStillFrames(false);
    calls.reset();
    installed.reset();
    shown.reset();
  }

  std::optional<TShownWindow> shown;
  std::unique_ptr<TInstalledRenderer> installed;
  TGraphicsInterface* renderer = nullptr;
  std::unique_ptr<TGLCallCounter> calls;
  TGLFrameRecorder* recorder = nullptr;
};

TEST_F(GLFrameRecorder, StillFramesAreLeftOutAndTheWindowKeepsTheirPicture) {
  const std::vector<uint8_t> red = {255, 0, 0}, green = {0, 255, 0};
  // Straight into the back buffer, and through the render target.
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "on the back buffer" : "through the render target");
    backend->backBufferAlpha = direct;
    backend->ShownFrameLost();
    // What the back end skips as bound already may differ in the first
    // frames of a picture; from the second repeat on, they are left out.
    const int64_t drawn = recorder->FramesDrawn();
    EXPECT_LE(DrawnUntilLeftOut(0x0000FF), 4);
    const std::vector<uint8_t> shown = Shown();
    ASSERT_EQ(shown.size(), size_t(kSize) * kSize * 3);
    EXPECT_EQ(Pixel(shown, 20, 20), red);
    const int64_t leftOut = recorder->FramesLeftOut();
    calls->Reset();
    for (int i = 0; i < 3; ++i) Frame(0x0000FF);
    EXPECT_EQ(recorder->FramesLeftOut() - leftOut, 3);
    EXPECT_EQ(PixelWrites(), 0) << "a frame left out draws nothing";
    EXPECT_GT(calls->Count("BufferData"), 0) << "its state and vertices still reach GL";
    EXPECT_EQ(Shown(), shown);
    // A change is drawn at once.
    const int64_t drawnBefore = recorder->FramesDrawn();
    Frame(0x00FF00);
    EXPECT_EQ(recorder->FramesDrawn() - drawnBefore, 1);
    EXPECT_GT(PixelWrites(), 0);
    EXPECT_EQ(Pixel(Shown(), 20, 20), green);
    EXPECT_LE(DrawnUntilLeftOut(0x00FF00), 3);
    // After the window lost its picture, the next two frames are drawn again.
    backend->ShownFrameLost();
    EXPECT_EQ(DrawnUntilLeftOut(0x00FF00), 2);
    EXPECT_EQ(Pixel(Shown(), 20, 20), green);
    EXPECT_GT(recorder->FramesDrawn(), drawn);
  }
  backend->backBufferAlpha = true;
}

TEST_F(GLFrameRecorder, FramesThatHangOnEarlierOnesOrOnGLAreAlwaysDrawn) {
  std::unique_ptr<TTexture> texture = backend->NewTexture();
  texture->Create(true, true, false, false, kChannelsRGBA, 4, 4);
  const std::vector<uint8_t> texels(4 * 4 * 4, 200);
  std::unique_ptr<TFramebuffer> canvas = backend->NewFramebuffer();
  canvas->Create(true, false, false, 16, 16);
  std::vector<uint8_t> read(size_t(kSize) * kSize * 3);
  // What the frame adds to the square, each time the same.
  const struct {
    const char* what;
    std::function<void()> extra;
  } rows[] = {
      {"uploads texels", [&] { texture->UploadRect(0, 0, 4, 4, texels.data()); }},
      {"reads pixels", [&] { static_cast<void>(backend->ReadPixels(0, 0, kSize, kSize, read.data())); }},
      {"draws over a frame buffer it did not clear",
       [&] {
         canvas->Bind();
         renderer->FillRect(TRect(0, 0, 8, 8), 0xFFFFFF, 0.5f);
         renderer->BindFrameTarget();
       }},
      {"samples a frame buffer, then clears and draws it",
       [&] {
         canvas->BindColorTexture(1);
         renderer->FillRect(TRect(0, 0, 4, 4), 0x00FFFF, 1.0f);
         canvas->Bind();
         backend->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
         backend->Clear(false);
         renderer->FillRect(TRect(0, 0, 8, 8), 0xFFFFFF, 0.5f);
         renderer->BindFrameTarget();
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    backend->ShownFrameLost();
    const int64_t leftOut = recorder->FramesLeftOut();
    for (int i = 0; i < 5; ++i) Frame(0x0000FF, row.extra);
    EXPECT_EQ(recorder->FramesLeftOut(), leftOut);
  }
  // A frame buffer cleared before it is drawn and then sampled is the
  // frame's own: such frames are left out.
  backend->UnbindTexture(1);
  backend->ShownFrameLost();
  const int64_t leftOut = recorder->FramesLeftOut();
  for (int i = 0; i < 5; ++i) {
    Frame(0x0000FF, [&] {
      canvas->Bind();
      backend->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      backend->Clear(false);
      renderer->FillRect(TRect(0, 0, 8, 8), 0xFFFFFF, 0.5f);
      renderer->BindFrameTarget();
      canvas->BindColorTexture(1);
      renderer->FillRect(TRect(0, 0, 4, 4), 0x00FFFF, 1.0f);
      backend->UnbindTexture(1);
    });
  }
  EXPECT_GT(recorder->FramesLeftOut() - leftOut, 0);
  canvas.reset();
  texture.reset();
}

}  // namespace
