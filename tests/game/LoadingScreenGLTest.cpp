// The loading screen drawn through the player's renderer seam on the OpenGL
// back end (llvmpipe under a private Xvfb): what reaches the pixels.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/LoadingControl.h"
#include "game/services/RendererService.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"

// The GL test program's LeakSanitizer suppressions (X, Mesa, dbus), shared
// with the graphics tests; defined once in the game test program.
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

// An 8-bit RGB PNG (rows top-down) written straight from the file format
// (signature, IHDR, one zlib IDAT, IEND), independent of the picture layer's
// writer.
bool WritePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const auto row = rgb.begin() + std::ptrdiff_t(y) * width * 3;
    raw.insert(raw.end(), row, row + width * 3);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(file, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    be32(file, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  };
  std::vector<uint8_t> ihdr;
  be32(ihdr, uint32_t(width));
  be32(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  chunk("IHDR", ihdr);
  chunk("IDAT", packed);
  chunk("IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteFlatPng(const std::string& path, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb;
  for (int32_t i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
  return WritePng(path, width, height, rgb);
}

class LoadingScreenGLTest : public TGLTest {
 protected:
  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    const std::string dir = std::string(PEL_TEST_BINARY_DIR) + "/loading_screen_gl";
    std::string command = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    background = dir + "/back.png";
    status = dir + "/bar.png";
    ASSERT_TRUE(WriteFlatPng(background, 64, 64, 0, 0, 255));
    ASSERT_TRUE(WriteFlatPng(status, 40, 8, 255, 0, 0));
    renderer = std::make_unique<TInstalledRenderer>(TSize(TGLTestContext::kWidth, TGLTestContext::kHeight));
    ASSERT_TRUE(renderer->ok);
    scope = std::make_unique<TServicesScope>([this](TServices& s) { s.renderer = &service; });
  }
  void TearDown() override {
    scope.reset();
    renderer.reset();
  }

  TLogLevelScope level{0};
  TGraphicsRendererService service;
  std::unique_ptr<TInstalledRenderer> renderer;
  std::unique_ptr<TServicesScope> scope;
  std::string background;
  std::string status;
};

TEST_F(LoadingScreenGLTest, StatusPictureAtHalfIsHalfRevealed) {
  TLoadingControl control;
  LoadingSettings settings;
  settings.background = TSprite(MakeWideFromUtf8(background.c_str()));
  settings.status = TSprite(MakeWideFromUtf8(status.c_str()));
  settings.statusPosition = TPoint(12, 28);
  settings.reveal = true;
  settings.screenWidth = 64;
  settings.screenHeight = 64;
  control.Setup(settings, nullptr);
  control.SetProgress(6, 12);
  ASSERT_EQ(control.GetClip().width, 20);

  service.BeginFrame(true, 0);
  control.Paint();
  service.EndFrame(false, true);
  backend->BindBackBuffer();
  const std::vector<uint8_t> rgb = ReadBackBuffer();
  // For the eye: the frame as the player shows it.
  EXPECT_TRUE(WritePng(std::string(PEL_TEST_BINARY_DIR) + "/loading_screen_gl/frame.png", TGLTestContext::kWidth,
                       TGLTestContext::kHeight, rgb));
  auto at = [&](int x, int y) { return &rgb[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3]; };
  for (int y : {28, 31, 35}) {
    for (int x : {12, 20, 31}) {  // the revealed half of the status picture
      EXPECT_GT(at(x, y)[0], 200) << x << "," << y;
      EXPECT_LT(at(x, y)[2], 40) << x << "," << y;
    }
    for (int x : {33, 40, 51}) {  // its hidden half: the background shows
      EXPECT_LT(at(x, y)[0], 40) << x << "," << y;
      EXPECT_GT(at(x, y)[2], 200) << x << "," << y;
    }
  }
  EXPECT_GT(at(5, 5)[2], 200);  // background elsewhere
  EXPECT_GT(at(20, 40)[2], 200);
}

}  // namespace
