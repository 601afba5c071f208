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

TEST_F(VideoFramesTest, PlanesOfAnyWidthUploadWithTheirRowPitch) {
  Start(TSize(800, 600));
  for (int32_t width : {1922, 1918, 1920}) {
    const int32_t height = 4;
    // Exactly the planes' bytes, so a read past the Cr plane is caught.
    std::vector<uint8_t> planes(size_t(width) * height + 2 * (size_t(width) * height / 4));
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i % 251);
    std::unique_ptr<TVideoSurface> surface(renderer->CreateVideoSurface(width, height, true));
    renderer->DrawVideoFrameYUV(surface.get(), planes.data());
    EXPECT_EQ(surface->y->GetWidth(), (width + 3) / 4) << width;
    EXPECT_EQ(surface->cb->GetWidth(), (width + 7) / 8) << width;
    // Row 1 of the luma texture starts with the plane's second row.
    auto* y = static_cast<TRecordingTexture*>(surface->y.get());
    EXPECT_EQ(y->Texel(0, 1, 0), planes[size_t(width)]) << width;
    auto* cr = static_cast<TRecordingTexture*>(surface->cr.get());
    const size_t crStart = size_t(width) * height + size_t(width) * height / 4;
    EXPECT_EQ(cr->Texel(0, 1, 0), planes[crStart + size_t(width / 2)]) << width;
    renderer->DrawVideoFrame(surface.get(), nullptr, -1, -1, -1, -1, TColorBytes{});
  }
}

class VideoFramesGLTest : public TGLTest {};

TEST_F(VideoFramesGLTest, VideoWhiteConvertsToNearWhite) {
  TGraphicsInterface renderer(true, 1, false, false, false, TSize(64, 64));
  TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
  TRect viewport;
  ASSERT_TRUE(renderer.Init(size, size, viewport));
  std::vector<uint8_t> planes(16 * 16 + 2 * 64);
  std::fill(planes.begin(), planes.begin() + 256, uint8_t(235));
  std::fill(planes.begin() + 256, planes.end(), uint8_t(128));
  std::unique_ptr<TVideoSurface> surface(renderer.CreateVideoSurface(16, 16, true));
  renderer.DrawVideoFrameYUV(surface.get(), planes.data());
  static_cast<TFramebufferGL*>(surface->framebuffer.get())->Bind();
  std::vector<uint8_t> rgba(16 * 16 * 4);
  surface->framebuffer->ReadPixels(rgba.data());
  for (int c = 0; c < 3; ++c) EXPECT_GE(rgba[size_t(8 * 16 + 8) * 4 + size_t(c)], 225) << c;
  backend->BindBackBuffer();
}

}  // namespace
