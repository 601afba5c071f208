// Video frames: where they go, the plane uploads for any width, and the YUV
// conversion on llvmpipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
    // The textures take the planes when a draw converts them on the GPU.
    renderer->DrawVideoFrame(surface.get(), nullptr, -1, -1, -1, -1, TColorBytes{});
    ASSERT_NE(surface->y, nullptr) << width;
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
  }
}

// Planes whose samples run through every byte value at different steps, so
// that neighbouring pixels and chroma samples differ.
std::vector<uint8_t> MixedPlanes(int32_t width, int32_t height) {
  const size_t luma = size_t(width) * size_t(height);
  const size_t chroma = size_t(width / 2) * size_t(height / 2);
  std::vector<uint8_t> planes(luma + 2 * chroma);
  for (size_t i = 0; i < luma; ++i) planes[i] = uint8_t(i * 37 + i / size_t(width) * 11);
  for (size_t i = 0; i < chroma; ++i) {
    planes[luma + i] = uint8_t(i * 53 + 7);
    planes[luma + chroma + i] = uint8_t(i * 29 + 101);
  }
  return planes;
}

// Each pixel's chroma sample is the one its centre falls in; the colours
// are the shader's, rounded: a few reference values worked by hand.
TEST(VideoPlaneConversion, GivesTheShadersColoursPerPixel) {
  struct Case {
    uint8_t y, cb, cr;
    uint8_t blue, green, red;
  };
  // red = (Y/255 + 1.403 (Cr/255 - 0.5) - 0.06641) * 1.071134 * 255, and so on.
  for (const Case c :
       {Case{16, 128, 128, 0, 1, 0}, Case{235, 128, 128, 235, 233, 234}, Case{128, 128, 128, 120, 120, 120},
        Case{81, 90, 240, 0, 0, 238}, Case{0, 0, 0, 0, 127, 0}, Case{255, 255, 255, 255, 112, 255}}) {
    // 2 × 2 pixels on one chroma sample.
    const uint8_t planes[6] = {c.y, c.y, c.y, c.y, c.cb, c.cr};
    uint8_t bgra[16] = {};
    ConvertVideoPlanesToBgra(planes, 2, 2, bgra);
    for (int pixel = 0; pixel < 4; ++pixel) {
      EXPECT_EQ(bgra[pixel * 4 + 0], c.blue) << int(c.y) << " " << int(c.cb) << " " << int(c.cr);
      EXPECT_EQ(bgra[pixel * 4 + 1], c.green) << int(c.y) << " " << int(c.cb) << " " << int(c.cr);
      EXPECT_EQ(bgra[pixel * 4 + 2], c.red) << int(c.y) << " " << int(c.cb) << " " << int(c.cr);
      EXPECT_EQ(bgra[pixel * 4 + 3], 255);
    }
  }
  // Odd sizes: 5 pixels on 2 chroma columns (0, 0, 1, 1, 1 by their
  // centres), 3 rows on 1 chroma row. Full blue-difference on the second
  // sample only.
  const uint8_t planes[15 + 2 + 2] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
                                      128, 255, 128, 128};
  uint8_t bgra[15 * 4] = {};
  ConvertVideoPlanesToBgra(planes, 5, 3, bgra);
  for (int row = 0; row < 3; ++row) {
    for (int x = 0; x < 5; ++x) {
      // Pixel 2's centre (2.5 of 5) is at chroma 1.0: the second sample.
      const bool second = x >= 2;
      EXPECT_EQ(bgra[(row * 5 + x) * 4 + 0] == 255, second) << x << "," << row;
    }
  }
}

// Even widths go sixteen or eight pixels at a time (as the processor
// allows), the rest one by one: the same bytes as one by one.
TEST(VideoPlaneConversion, WideRowsGiveWhatPixelByPixelGives) {
  for (int32_t width : {2, 8, 18, 42, 64}) {
    const int32_t height = 6;
    const std::vector<uint8_t> planes = MixedPlanes(width, height);
    std::vector<uint8_t> whole(size_t(width) * height * 4);
    ConvertVideoPlanesToBgra(planes.data(), width, height, whole.data());
    const size_t luma = size_t(width) * height;
    const size_t chroma = size_t(width / 2) * size_t(height / 2);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t c = size_t(y / 2) * size_t(width / 2) + size_t(x / 2);
        const uint8_t one[6] = {planes[size_t(y) * width + x], planes[size_t(y) * width + x],
                                planes[size_t(y) * width + x], planes[size_t(y) * width + x], planes[luma + c],
                                planes[luma + chroma + c]};
        uint8_t expected[16];
        ConvertVideoPlanesToBgra(one, 2, 2, expected);
        const size_t at = (size_t(y) * width + x) * 4;
        ASSERT_EQ(std::vector<uint8_t>(whole.begin() + at, whole.begin() + at + 4),
                  std::vector<uint8_t>(expected, expected + 4))
            << width << ": " << x << "," << y;
      }
    }
  }
}

// Colours whose products and sums come next to a half: a wide form that
// rounds once where the pixel-by-pixel form rounds twice (a fused multiply-
// add) gives another byte.
TEST(VideoPlaneConversion, WideRowsRoundNextToAHalfAsPixelByPixel) {
  struct TCase {
    uint8_t y, u, v;
  };
  const TCase cases[] = {{254, 4, 239}, {163, 6, 133}, {211, 21, 193}, {227, 26, 213},
                         {97, 30, 29},  {62, 53, 197}, {110, 101, 13}, {89, 211, 3}};
  const int32_t width = 64;
  const int32_t height = 2;
  for (const TCase& c : cases) {
    // Every pixel of two rows at the case's colour.
    std::vector<uint8_t> planes(size_t(width) * height, c.y);
    planes.resize(planes.size() + width / 2, c.u);
    planes.resize(planes.size() + width / 2, c.v);
    std::vector<uint8_t> whole(size_t(width) * height * 4);
    ConvertVideoPlanesToBgra(planes.data(), width, height, whole.data());
    const uint8_t one[6] = {c.y, c.y, c.y, c.y, c.u, c.v};
    uint8_t expected[16];
    ConvertVideoPlanesToBgra(one, 2, 2, expected);
    for (int32_t x = 0; x < width * height; ++x)
      ASSERT_EQ(std::vector<uint8_t>(whole.begin() + x * 4, whole.begin() + x * 4 + 4),
                std::vector<uint8_t>(expected, expected + 4))
          << int(c.y) << "," << int(c.u) << "," << int(c.v) << " at " << x;
  }
}

class VideoFramesGLTest : public TGLTest {
 protected:
  static constexpr int32_t kSide = TGLTestContext::kWidth;
  static_assert(TGLTestContext::kHeight == kSide);
  // A renderer over the whole square test window, drawing frames straight
  // into the back buffer where it may.
  std::unique_ptr<TGraphicsInterface> SquareRenderer() {
    TSize size(kSide, kSide);
    auto renderer = std::make_unique<TGraphicsInterface>(true, 1, false, false, false, size);
    TRect viewport;
    EXPECT_TRUE(renderer->Init(size, size, viewport));
    EXPECT_TRUE(backend->backBufferAlpha) << "the test context draws nothing direct";
    return renderer;
  }
};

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
  std::unique_ptr<TGraphicsInterface> owned = SquareRenderer();
  TGraphicsInterface& renderer = *owned;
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

// The CPU conversion against "yuv.bin" on llvmpipe, drawn at the pictures'
// own size with an additive blend over black (so through the shader), for
// even and odd sizes: llvmpipe gives the same bytes; a rounding step apart
// in a few channels is allowed for another rasteriser.
TEST_F(VideoFramesGLTest, CpuConversionMatchesTheShader) {
  TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
  TGraphicsInterface renderer(true, 1, false, false, false, size);
  TRect viewport;
  ASSERT_TRUE(renderer.Init(size, size, viewport));
  const TColorBytes white{255, 255, 255, 255};
  for (const TSize picture : {TSize(64, 64), TSize(15, 9), TSize(18, 6)}) {
    const std::vector<uint8_t> planes = MixedPlanes(picture.width, picture.height);
    std::vector<uint8_t> converted(size_t(picture.width) * size_t(picture.height) * 4);
    ConvertVideoPlanesToBgra(planes.data(), picture.width, picture.height, converted.data());
    std::unique_ptr<TVideoSurface> surface(renderer.CreateVideoSurface(picture.width, picture.height, true));
    renderer.BeginFrame(false, 0);
    backend->SetBlendFunc(kBlendOne, kBlendOne, 0, 0);
    renderer.DrawVideoFrameYUV(surface.get(), planes.data());
    renderer.DrawVideoFrame(surface.get(), nullptr, 0, 0, -1, -1, white);
    renderer.EndFrame(false, false);
    EXPECT_FALSE(surface->planesInBgra) << "drawn by the shader";
    backend->BindBackBuffer();
    const std::vector<uint8_t> frame = ReadBackBuffer();
    int worst = 0;
    int off = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
      for (int32_t x = 0; x < picture.width; ++x) {
        const uint8_t* gpu = &frame[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3];
        const uint8_t* cpu = &converted[(size_t(y) * picture.width + size_t(x)) * 4];
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(int(gpu[c]) - int(cpu[2 - c]));
          worst = std::max(worst, d);
          off += d != 0;
        }
      }
    }
    EXPECT_LE(worst, 1) << picture.width << "x" << picture.height;
    EXPECT_LE(off, picture.width * picture.height * 3 / 100) << picture.width << "x" << picture.height;
  }
}

// A texture given as blue, green, red, alpha, copied into the back buffer:
// at its place, first row on top, in its colours; not while a frame buffer is
// bound.
TEST_F(VideoFramesGLTest, TexturesCopyIntoTheBackBufferInPlaceAndUpright) {
  backend->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  backend->Clear(false);
  // 3 × 2: the top row red, green, blue; the bottom row white, grey, black.
  const uint8_t bgra[3 * 2 * 4] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255,
                                   255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255};
  std::unique_ptr<TTexture> texture = backend->NewTexture();
  texture->Create(false, false, false, false, kChannelsRGBA, 3, 2);
  texture->UploadBgra(bgra);
  ASSERT_TRUE(backend->CopyTextureToBackBuffer(texture.get(), 5, 7));
  const std::vector<uint8_t> frame = ReadBackBuffer();
  const auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3;
    return std::vector<int>{frame[i], frame[i + 1], frame[i + 2]};
  };
  EXPECT_EQ(at(5, 7), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(6, 7), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(at(7, 7), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(at(5, 8), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(at(6, 8), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(at(4, 7), (std::vector<int>{0, 0, 0})) << "nothing left of it";
  EXPECT_EQ(at(5, 6), (std::vector<int>{0, 0, 0})) << "nothing above it";
  EXPECT_EQ(at(8, 8), (std::vector<int>{0, 0, 0})) << "nothing right of it";
  EXPECT_EQ(at(5, 9), (std::vector<int>{0, 0, 0})) << "nothing below it";
  std::unique_ptr<TFramebuffer> target = backend->NewFramebuffer();
  target->Create(true, false, false, 8, 8);
  target->Bind();
  EXPECT_FALSE(backend->CopyTextureToBackBuffer(texture.get(), 0, 0));
  backend->BindBackBuffer();
}

// A converted picture (as the movie player's decoder gives it) shows the
// colours of its planes: copied into the back buffer when it covers the
// frame at its own size, drawn scaled through its texture otherwise, tinted
// by the colour.
TEST_F(VideoFramesGLTest, ConvertedPicturesShowAsTheirPlanes) {
  std::unique_ptr<TGraphicsInterface> owned = SquareRenderer();
  TGraphicsInterface& renderer = *owned;
  const std::vector<uint8_t> planes = MixedPlanes(kSide, kSide);
  std::vector<uint8_t> bgra(size_t(kSide) * kSide * 4);
  ConvertVideoPlanesToBgra(planes.data(), kSide, kSide, bgra.data());
  const auto pixel = [](const std::vector<uint8_t>& rgb, int x, int y) {
    const size_t at = (size_t(y) * kSide + size_t(x)) * 3;
    return std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]};
  };
  const auto converted = [&](int x, int y) {
    const size_t at = (size_t(y) * kSide + size_t(x)) * 4;
    return std::vector<int>{bgra[at + 2], bgra[at + 1], bgra[at]};
  };
  std::unique_ptr<TVideoSurface> surface(renderer.CreateVideoSurface(kSide, kSide, true));
  renderer.BeginFrame(true, 0);
  backend->SetBlendFunc(kBlendOne, kBlendZero, 0, 0);
  renderer.DrawVideoFrameBGRA(surface.get(), bgra.data());
  renderer.DrawVideoFrame(surface.get(), nullptr, -1, -1, -2, -2, TColorBytes{255, 255, 255, 255});
  ASSERT_TRUE(renderer.IsDrawingDirect());
  backend->BindBackBuffer();
  std::vector<uint8_t> frame = ReadBackBuffer();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{37, 5}, std::pair{63, 63}})
    EXPECT_EQ(pixel(frame, x, y), converted(x, y)) << x << "," << y;
  renderer.EndFrame(true, false);

  // Half size at (8, 8), tinted to half its colours: through the texture.
  // A flat picture: its colour halved (within rounding).
  std::vector<uint8_t> flat(size_t(kSide) * kSide * 4);
  for (size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 200;
    flat[i + 1] = 100;
    flat[i + 2] = 50;
    flat[i + 3] = 255;
  }
  renderer.BeginFrame(true, 0);
  backend->SetBlendFunc(kBlendOne, kBlendZero, 0, 0);
  renderer.DrawVideoFrameBGRA(surface.get(), flat.data());
  renderer.DrawVideoFrame(surface.get(), nullptr, 8, 8, 32, 32, TColorBytes{128, 128, 128, 255});
  renderer.EndFrame(false, false);
  backend->BindBackBuffer();
  frame = ReadBackBuffer();
  const std::vector<int> inside = pixel(frame, 24, 24);
  EXPECT_NEAR(inside[0], 25, 1);
  EXPECT_NEAR(inside[1], 50, 1);
  EXPECT_NEAR(inside[2], 100, 1);
}

}  // namespace
