// A four-frame animation of generated PNG pictures, drawn by the OpenGL back
// end under Xvfb over four frame times, shows the four pictures in turn at
// its draw position. The four screens side by side are kept as a reference.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "foundation/Sprite.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

constexpr int kSide = 16;
struct TRgb {
  uint8_t r, g, b;
};
// Indexed by frame number, both when the pictures are written and when the screen is checked.
constexpr TRgb kColours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

class AnimationGL : public TGLTest {
 protected:
  // Runs before the base class is torn down. The running animations go first, then the pictures
  // they showed, and the renderer last, so that it outlives whatever was drawn through it.
  ~AnimationGL() override {
    ClearRunningAnimations();
    TPictureIO::ResetAll();
    renderer.reset();
  }
  // A 16 x 16 picture of one colour, written to the binary folder.
  std::string WriteFrame(int index) {
    const std::filesystem::path folder = std::filesystem::path(PEL_TEST_BINARY_DIR) / "animation_frames";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < kSide * kSide; ++i) {
      pixels.insert(pixels.end(), {kColours[index].r, kColours[index].g, kColours[index].b});
    }
    const std::string path = (folder / ("frame" + std::to_string(index) + ".png")).string();
    EXPECT_TRUE(reference_image::WritePng(path, pixels, kSide, kSide, 3));
    return path;
  }

  // Empty until the test body fills it.
  std::unique_ptr<TInstalledRenderer> renderer;
  animation_test::TAnimationFixtureParts parts;
};

TEST_F(AnimationGL, FourFramesShowInTurnOverFourFrameTimes) {
  renderer = std::make_unique<TInstalledRenderer>(TSize(TGLTestContext::kWidth, TGLTestContext::kHeight), true);
  ASSERT_TRUE(renderer->ok);
  backend->BindBackBuffer();
  (*renderer)->SetProjection(0, 0);

  // Made without frames; the sprite list set below, before ShowAnimation, supplies the four
  // pictures.
  TPelObjRef data = parts.MakeAnimation(u"Colours", 0, 0);
  TSpriteList sprites;
  for (int i = 0; i < 4; ++i) {
    TSprite sprite;
    sprite.SetPath(TCompactString(WriteFrame(i).c_str()));
    sprite.SetSize(kSide, kSide);
    sprites.push_back(sprite);
  }
  data.SetSpriteList(fid::AnimationSprites, sprites, ENotifyMode::Never);
  // With the centre at (8, 8) and the position at (32, 32) the picture starts at 32 - 8 = 24 and
  // covers the pixels 24 to 39 both ways. So (32, 32) lies inside it and (4, 4) well outside.
  data.SetPoint(fid::AnimationCenter, TPoint(8, 8), ENotifyMode::Never);
  data.SetPoint(fid::AnimationPosition, TPoint(32, 32), ENotifyMode::Never);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);

  constexpr int w = TGLTestContext::kWidth;
  constexpr int h = TGLTestContext::kHeight;
  // One image as high as a screen and four screens wide, at three bytes a pixel.
  std::vector<uint8_t> strip(size_t(w) * 4 * h * 3);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    backend->SetClearColor(0, 0, 0, 1);
    backend->Clear(false);
    animation->Draw(TMatrix3(), 1.0f, 0xFFFFFF, -1, nullptr);
    const std::vector<uint8_t> rgb = ReadBackBuffer();
    // Inside the 16 x 16 square round (32, 32) the frame's colour, black
    // well outside it.
    const uint8_t* centre = &rgb[(size_t(32) * w + 32) * 3];
    EXPECT_EQ(centre[0], kColours[frame].r);
    EXPECT_EQ(centre[1], kColours[frame].g);
    EXPECT_EQ(centre[2], kColours[frame].b);
    const uint8_t* corner = &rgb[(size_t(4) * w + 4) * 3];
    // Bytes cannot be negative, so a sum of 0 means that all three channels are 0.
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    for (int y = 0; y < h; ++y) {
      // Copies one row of the screen into the same row of the strip, whose rows are w * 4 pixels
      // long; frame 2 starts 2 * w pixels into the row.
      std::copy_n(&rgb[size_t(y) * w * 3], w * 3, &strip[(size_t(y) * w * 4 + size_t(frame) * w) * 3]);
    }
    // Comes after the read, so the first round sees the start frame and each later one the frame
    // after it. The update of the last round no longer reaches the strip.
    UpdateRunningAnimations(100);
  }
  reference_image::ExpectMatchesReference(strip, w * 4, h, 3, std::string(PEL_TEST_BINARY_DIR) + "/animation_frames.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/animation_frames.png",
                                          reference_image::RasterTolerance(strip.size()));
}

}  // namespace
