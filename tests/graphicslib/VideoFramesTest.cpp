// Video frames: where they go, the plane uploads for any width, and the YUV
// conversion on llvmpipe.
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <optional>

#include "graphicslib/GraphicsInterface.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

class VideoFramesTest : public ::testing::Test {
 protected:
  void Start(TSize render) {
    backend = installed.emplace().Get();
    renderer = std::make_unique<TGraphicsInterface>(false, 1, false, false, false, render);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(render, render, viewport));
  }
  void TearDown() override {
    renderer.reset();
    installed.reset();
  }
  std::optional<TRecordingBackendScope> installed;
  TRecordingBackend* backend = nullptr;
  std::unique_ptr<TGraphicsInterface> renderer;
};

TEST_F(VideoFramesTest, FitAndNaturalPlacement) {
  Start(TSize(800, 600));
  std::unique_ptr<TVideoSurface> fitted(renderer->CreateVideoSurface(1280, 720, true));
  EXPECT_FLOAT_EQ(fitted->x0, 0.0f);
  EXPECT_FLOAT_EQ(fitted->y0, 75.0f);
  EXPECT_FLOAT_EQ(fitted->x1, 800.0f);
  EXPECT_FLOAT_EQ(fitted->y1, 525.0f);
  renderer.reset();
  installed.reset();
  Start(TSize(1280, 720));
  std::unique_ptr<TVideoSurface> tall(renderer->CreateVideoSurface(640, 480, true));
  EXPECT_FLOAT_EQ(tall->x0, 160.0f);
  EXPECT_FLOAT_EQ(tall->x1, 1120.0f);
  std::unique_ptr<TVideoSurface> natural(renderer->CreateVideoSurface(640, 480, false));
  EXPECT_FLOAT_EQ(natural->x0, 320.0f);
  EXPECT_FLOAT_EQ(natural->y0, 120.0f);
  EXPECT_FLOAT_EQ(natural->x1, 960.0f);
  EXPECT_FLOAT_EQ(natural->y1, 600.0f);
}

TEST_F(VideoFramesTest, PlanesOfAnyWidthUploadRowForRow) {
  Start(TSize(800, 600));
  for (int32_t width : {1922, 1918, 1920, 1921}) {
    const int32_t height = 5;
    // Exactly the planes' bytes (chroma rows of width / 2, height / 2 of
    // them), so a read past the Cr plane is caught.
    const size_t luma = size_t(width) * height;
    const size_t chroma = size_t(width / 2) * size_t(height / 2);
    std::vector<uint8_t> planes(luma + 2 * chroma);
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i % 251);
    std::unique_ptr<TVideoSurface> surface(renderer->CreateVideoSurface(width, height, true));
    renderer->DrawVideoFrameYUV(surface.get(), planes.data());
    EXPECT_EQ(surface->y->GetWidth(), width) << width;
    EXPECT_EQ(surface->cb->GetWidth(), width / 2) << width;
    EXPECT_EQ(surface->cr->GetHeight(), height / 2) << width;
    // Row 1 of each texture starts with its plane's second row; the last
    // Cr texel is the planes' last byte.
    auto* y = static_cast<TRecordingTexture*>(surface->y.get());
    EXPECT_EQ(y->Texel(0, 1, 0), planes[size_t(width)]) << width;
    auto* cb = static_cast<TRecordingTexture*>(surface->cb.get());
    EXPECT_EQ(cb->Texel(0, 1, 0), planes[luma + size_t(width / 2)]) << width;
    auto* cr = static_cast<TRecordingTexture*>(surface->cr.get());
    EXPECT_EQ(cr->Texel(0, 1, 0), planes[luma + chroma + size_t(width / 2)]) << width;
    EXPECT_EQ(cr->Texel(width / 2 - 1, height / 2 - 1, 0), planes.back()) << width;
    renderer->DrawVideoFrame(surface.get(), nullptr, -1, -1, -1, -1, TColorBytes{});
  }
}

class VideoFramesGLTest : public TGLTest {};

// A picture white above and black below, drawn in a frame: at its own size
// converted straight into the frame (no frame buffer is made), scaled to the
// render size through the surface's frame buffer; upright either way.
TEST_F(VideoFramesGLTest, PlanesConvertUprightAtTheirOwnSizeAndScaled) {
  TGraphicsInterface renderer(true, 1, false, false, false, TSize(64, 64));
  TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
  TRect viewport;
  ASSERT_TRUE(renderer.Init(size, size, viewport));
  std::vector<uint8_t> planes(16 * 16 + 2 * 64, uint8_t(128));
  std::fill(planes.begin(), planes.begin() + 128, uint8_t(235));
  std::fill(planes.begin() + 128, planes.begin() + 256, uint8_t(16));
  std::unique_ptr<TVideoSurface> surface(renderer.CreateVideoSurface(16, 16, true));
  const TColorBytes white{255, 255, 255, 255};
  const auto gray = [](const std::vector<uint8_t>& rgb, int x, int y) {
    const size_t at = (size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3;
    return (int(rgb[at]) + rgb[at + 1] + rgb[at + 2]) / 3;
  };

  renderer.BeginFrame(true, 0);
  renderer.DrawVideoFrameYUV(surface.get(), planes.data());
  renderer.DrawVideoFrame(surface.get(), nullptr, 8, 8, 16, 16, white);
  renderer.EndFrame(false, false);
  EXPECT_EQ(surface->framebuffer, nullptr);
  backend->BindBackBuffer();
  std::vector<uint8_t> frame = ReadBackBuffer();
  EXPECT_GE(gray(frame, 16, 10), 225) << "the white rows on top";
  EXPECT_LE(gray(frame, 16, 21), 30) << "the black rows below";

  renderer.BeginFrame(true, 0);
  renderer.DrawVideoFrame(surface.get(), nullptr, -1, -1, -2, -2, white);
  renderer.EndFrame(false, false);
  ASSERT_NE(surface->framebuffer, nullptr);
  backend->BindBackBuffer();
  frame = ReadBackBuffer();
  EXPECT_GE(gray(frame, 32, 8), 225) << "the white rows on top";
  EXPECT_LE(gray(frame, 32, 56), 30) << "the black rows below";
}

// A picture over the whole render area at its own size stays on the back
// buffer when its blend leaves the opaque colours as they are (no clear, no
// copy of the render target), upright; an additive blend moves the frame to
// the render target.
TEST_F(VideoFramesGLTest, APictureCoveringTheFrameIsConvertedStraightIntoTheBackBuffer) {
  constexpr int32_t kSide = TGLTestContext::kWidth;
  static_assert(TGLTestContext::kHeight == kSide);
  TSize size(kSide, kSide);
  TGraphicsInterface renderer(true, 1, false, false, false, size);
  TRect viewport;
  ASSERT_TRUE(renderer.Init(size, size, viewport));
  ASSERT_TRUE(backend->backBufferAlpha) << "the test context draws nothing direct";
  const size_t luma = size_t(kSide) * kSide;
  std::vector<uint8_t> planes(luma + 2 * (luma / 4), uint8_t(128));
  std::fill(planes.begin(), planes.begin() + luma / 2, uint8_t(235));
  std::fill(planes.begin() + luma / 2, planes.begin() + luma, uint8_t(16));
  std::unique_ptr<TVideoSurface> surface(renderer.CreateVideoSurface(kSide, kSide, true));
  const TColorBytes white{255, 255, 255, 255};
  const auto gray = [](const std::vector<uint8_t>& rgb, int x, int y) {
    const size_t at = (size_t(y) * kSide + size_t(x)) * 3;
    return (int(rgb[at]) + rgb[at + 1] + rgb[at + 2]) / 3;
  };
  struct Case {
    int32_t source, destination;
    bool direct;
  };
  for (const Case c : {Case{kBlendOne, kBlendInvSrcAlpha, true}, Case{kBlendOne, kBlendZero, true},
                       Case{kBlendOne, kBlendOne, false}}) {
    renderer.BeginFrame(true, 0);
    backend->SetBlendFunc(c.source, c.destination, 0, 0);
    renderer.DrawVideoFrameYUV(surface.get(), planes.data());
    renderer.DrawVideoFrame(surface.get(), nullptr, -1, -1, -2, -2, white);
    EXPECT_EQ(renderer.IsDrawingDirect(), c.direct) << c.destination;
    renderer.EndFrame(true, false);
    EXPECT_EQ(surface->framebuffer, nullptr);
    if (!c.direct) continue;
    // Presenting leaves the back buffer undefined: drawn again and read
    // before the frame ends.
    renderer.BeginFrame(true, 0);
    backend->SetBlendFunc(c.source, c.destination, 0, 0);
    renderer.DrawVideoFrame(surface.get(), nullptr, -1, -1, -2, -2, white);
    ASSERT_TRUE(renderer.IsDrawingDirect());
    backend->BindBackBuffer();
    const std::vector<uint8_t> frame = ReadBackBuffer();
    EXPECT_GE(gray(frame, 32, 4), 225) << "the white rows on top";
    EXPECT_LE(gray(frame, 32, 60), 30) << "the black rows below";
    renderer.EndFrame(true, false);
  }
}

}  // namespace
