// Screen captures into pictures: the renderer reads the displayed picture
// and the picture layer gives a picture its own copy, which loads, saves and
// draws like any other picture. On the recording back end and, for what is
// drawn, on OpenGL under Xvfb.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/ReferenceImage.h"

namespace {

void InstallPictureLayer(TServices& services) { services.rendererHooks.fillCapturedPicture = &FillCapturedPicture; }

// Answers ReadPixels with rows numbered from the bottom, as a device reads
// them: every byte of row r is 16 + r.
class TRowBackend : public TRecordingBackend {
 public:
  bool ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* out) override {
    TRecordingBackend::ReadPixels(x, y, w, h, out);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t i = 0; i < w * 3; ++i) out[size_t(r) * size_t(w) * 3 + size_t(i)] = uint8_t(16 + r);
    return true;
  }
};

class CapturedPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    TSize render(4, 3);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(TSize(4, 3), render, viewport));
  }
  TRowBackend* backend = new TRowBackend;
  TProcessWideScope<TGraphicsSubSystem> installed{std::unique_ptr<TGraphicsSubSystem>(backend)};
  std::unique_ptr<TGraphicsInterface> renderer =
      std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(800, 600));
  TProcessWideScope<TGraphicsInterface> installedRenderer{renderer.get()};
};

TEST_F(CapturedPicture, ThePictureHoldsTheViewportTopRowFirstInPixelsOfItsOwn) {
  TServicesScope pictures(&InstallPictureLayer);
  TPictureIO picture;
  picture.SetPath(TCompactString("shots/one.png"));
  const std::u16string path = picture.GetPath();
  ASSERT_TRUE(renderer->CaptureScreenToSprite(picture));
  EXPECT_EQ(picture.GetWidth(), 4);
  EXPECT_EQ(picture.GetHeight(), 3);
  EXPECT_EQ(picture.GetPixelWidth(), 4);
  EXPECT_EQ(picture.GetPixelHeight(), 3);
  EXPECT_EQ(picture.GetBytesPerTexel(), 3);
  EXPECT_EQ(picture.GetTransparency(), TSprite::eTransparencyNone);
  EXPECT_TRUE(picture.IsRedFirst());
  EXPECT_EQ(picture.GetPixelMemory(), nullptr);  // its own memory, not a block
  EXPECT_NE(picture.GetPixels(), renderer->GetCaptureBlock(1).bytes.data());
  // The device's bottom row (16) is the picture's last row.
  EXPECT_EQ(picture.GetRow(0)[0], 18);
  EXPECT_EQ(picture.GetRow(1)[5], 17);
  EXPECT_EQ(picture.GetRow(2)[11], 16);
  EXPECT_EQ(picture.GetPath(), path);  // the file the screenshot goes to

  // A new viewport makes the capture blocks anew; the picture keeps its copy.
  TSize render(8, 6);
  TRect viewport;
  renderer->ConfigureSurface(TSize(8, 6), render, viewport);
  EXPECT_EQ(picture.GetRow(0)[0], 18);
  EXPECT_EQ(picture.GetRow(2)[11], 16);
}

TEST_F(CapturedPicture, WithoutCaptureMemoryOrPictureLayerNothingChanges) {
  TPictureIO picture;
  EXPECT_FALSE(renderer->CaptureScreenToSprite(picture));  // no picture layer installed
  EXPECT_EQ(picture.GetPixels(), nullptr);

  TServicesScope pictures(&InstallPictureLayer);
  ASSERT_TRUE(renderer->CaptureScreenToSprite(picture));
  renderer->FreeCaptureBuffers();
  EXPECT_FALSE(renderer->CaptureScreenToSprite(picture));
  EXPECT_EQ(picture.GetRow(0)[0], 18);  // the earlier capture stays
  EXPECT_FALSE(FillCapturedPicture(picture, nullptr, 4, 3));
  uint8_t one[3] = {1, 2, 3};
  EXPECT_FALSE(FillCapturedPicture(picture, one, 0, 1));
  EXPECT_EQ(picture.GetPixelWidth(), 4);
}

// A capture replaces what the picture held, its texture included.
TEST_F(CapturedPicture, ACaptureReplacesTheTextureOfAnEarlierOne) {
  TServicesScope pictures(&InstallPictureLayer);
  TPictureIO picture;
  ASSERT_TRUE(renderer->CaptureScreenToSprite(picture));
  ASSERT_TRUE(picture.UploadTexture(true));
  TTextureEntry* first = picture.GetTextureEntry();
  ASSERT_NE(first, nullptr);
  const int32_t references = first->GetRefCount();
  first->AddRef();
  ASSERT_TRUE(renderer->CaptureScreenToSprite(picture));
  EXPECT_EQ(picture.GetTextureEntry(), nullptr);
  EXPECT_EQ(first->GetRefCount(), references);  // the picture's reference went back
  if (first->Release() == 0) renderer->GetTextureMemory().FreeTexture(first);
}

// Drawn, captured, saved as the screenshot command saves it, and drawn again
// from the picture's own texture.
class CapturedPictureGL : public TGLTest {
 protected:
  ~CapturedPictureGL() override {
    picture.reset();
    renderer.reset();
  }
  std::unique_ptr<TInstalledRenderer> renderer;
  std::unique_ptr<TPictureIO> picture;
};

TEST_F(CapturedPictureGL, WhatWasDrawnIsWhatThePictureHoldsSavesAndDraws) {
  constexpr int kW = TGLTestContext::kWidth;
  constexpr int kH = TGLTestContext::kHeight;
  TServicesScope pictures(&InstallPictureLayer);
  renderer = std::make_unique<TInstalledRenderer>(TSize(kW, kH), true);
  ASSERT_TRUE(renderer->ok);
  ASSERT_EQ((*renderer)->GetViewport(), TRect(0, 0, kW, kH));
  backend->BindBackBuffer();
  (*renderer)->SetProjection(0, 0);

  // Something that shows its way up: colours 0x00BBGGRR.
  backend->SetClearColor(0.25f, 0.125f, 0.5f, 1.0f);
  backend->Clear(false);
  (*renderer)->FillRect(TRect(4, 4, 24, 12), 0x0000FF, 1.0f);    // red, top left
  (*renderer)->FillRect(TRect(36, 40, 20, 20), 0x00FF00, 1.0f);  // green, bottom right
  (*renderer)->FillRect(TRect(10, 48, 6, 10), 0xFFFFFF, 1.0f);   // white, bottom left
  (*renderer)->FillRect(TRect(40, 6, 16, 16), 0x00FFFF, 0.5f);   // yellow at half, top right
  const std::vector<uint8_t> drawn = ReadBackBuffer();

  picture = std::make_unique<TPictureIO>();
  ASSERT_TRUE((*renderer)->CaptureScreenToSprite(*picture));
  ASSERT_EQ(picture->GetPixelWidth(), kW);
  ASSERT_EQ(picture->GetPixelHeight(), kH);
  const size_t row = size_t(kW) * 3;
  for (int y = 0; y < kH; ++y) {
    const std::vector<uint8_t> held(picture->GetRow(y), picture->GetRow(y) + row);
    ASSERT_EQ(held, std::vector<uint8_t>(drawn.begin() + std::ptrdiff_t(y * row),
                                         drawn.begin() + std::ptrdiff_t((y + 1) * row)))
        << "row " << y;
  }
  EXPECT_EQ(picture->GetColorAt(TPoint(10, 8)), 0x0000FFu);
  EXPECT_EQ(picture->GetColorAt(TPoint(40, 50)), 0x00FF00u);
  EXPECT_EQ(picture->GetColorAt(TPoint(12, 50)), 0xFFFFFFu);

  // The screenshot file holds the same samples.
  TTestTempDir dir;
  ASSERT_TRUE(picture->SaveToFile(dir.Wide("shot.png"), false));
  const reference_image::TImage saved = reference_image::ReadPng(dir / "shot.png", 3);
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.width, kW);
  EXPECT_EQ(saved.height, kH);
  EXPECT_EQ(saved.pixels, drawn);

  // Drawn again at its own size it gives the same picture; at half size
  // twice, the kept picture.
  ASSERT_TRUE(picture->UploadTexture(true));
  backend->SetClearColor(0, 0, 0, 1);
  backend->Clear(false);
  picture->DrawToRect(TRect(0, 0, kW, kH), 1.0f, TColorBytes());
  (*renderer)->FlushSprites();
  EXPECT_EQ(ReadBackBuffer(), drawn);

  backend->Clear(false);
  picture->DrawToRect(TRect(0, 0, kW / 2, kH / 2), 1.0f, TColorBytes());
  picture->DrawToRect(TRect(kW / 2, kH / 2, kW / 2, kH / 2), 1.0f, TColorBytes());
  (*renderer)->FlushSprites();
  const std::vector<uint8_t> again = ReadBackBuffer();
  reference_image::ExpectMatchesReference(again, kW, kH, 3, std::string(PEL_TEST_BINARY_DIR) + "/captured_picture.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/captured_picture.png",
                                          reference_image::RasterTolerance(again.size()));
}

}  // namespace
