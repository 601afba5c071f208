// Pictures on textures: sharing through the sprite cache, cache keys, the
// scaled-picture route, failure memory, copies, the hit mask. The renderer
// runs on the recording back end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/media/PictureTestSupport.h"

using namespace picture_test;

namespace {

// Loads picture files through TPictureIO and checks which texture entry each picture ends up
// holding, who shares it, and when it is dropped or refused. Tests that load a picture write a
// small PNG or SVG into a temporary directory, or leave it absent on purpose, then go through
// EnsureLoaded, LoadFromFile or a draw call. The result is read back from the picture, the
// renderer's sprite cache and the recorded back-end calls. Member order matters: the back end is
// installed before the renderer is built, and the renderer is uninstalled before it is destroyed.
class PictureTexture : public ::testing::Test {
 protected:
  // An RGBA PNG with opaque texels and the given pixel pattern.
  std::string WritePng(const std::string& name, int width, int height, uint32_t seed = 1) {
    // The pattern bytes cover alpha too, so every fourth byte from index 3 (3, 7, 11, ...) is
    // overwritten with 255 to make the texels opaque.
    PngFixture f = Rgba8(width, height, seed);
    for (size_t i = 3; i < f.samples.size(); i += 4) f.samples[i] = 255;
    const std::string path = dir / name;
    EXPECT_TRUE(WritePngWithLibpng(path, f));
    return path;
  }

  static void SetPath(TPictureIO& picture, const std::string& path) {
    picture.SetPath(TCompactString(path.c_str()));
  }

  TTestTempDir dir;
  TRecordingBackendScope installedBackend;
  // Borrowed from the scope above, which must therefore be declared first.
  TRecordingBackend* backend = installedBackend.Get();
  std::unique_ptr<TGraphicsInterface> renderer =
      std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(800, 600));
  // Declared after the renderer, so it is destroyed first and the process-wide pointer never
  // outlives its object.
  TProcessWideScope<TGraphicsInterface> installedRenderer{renderer.get()};
};

TEST_F(PictureTexture, TwoPicturesOfOneFileShareOneEntryAndOutliveEachOther) {
  const std::string path = WritePng("hero.png", 8, 6);
  TPictureIO a;
  TPictureIO b;
  SetPath(a, path);
  SetPath(b, path);
  ASSERT_TRUE(a.EnsureLoaded(0));
  ASSERT_TRUE(b.EnsureLoaded(0));
  TTextureEntry* entry = a.GetTextureEntry();
  EXPECT_EQ(b.GetTextureEntry(), entry);
  EXPECT_EQ(entry->GetRefCount(), 3);  // a, b and the sprite cache
  EXPECT_EQ(renderer->GetSpriteCache().GetCount(), 1);
  EXPECT_EQ(b.GetWidth(), 8);
  EXPECT_EQ(b.GetPixels(), nullptr);  // uploaded pixels are gone

  // Unloading gives back one reference, 3 to 2. The entry and its pieces stay because b and the
  // cache still hold it.
  a.Unload();
  EXPECT_EQ(a.GetTextureEntry(), nullptr);
  EXPECT_EQ(entry->GetRefCount(), 2);
  EXPECT_EQ(b.GetTextureEntry(), entry);
  EXPECT_FALSE(entry->GetPieces().empty());
  EXPECT_GT(b.GetTextureBytes(), 0u);
}

// Builds keys without loading, so the file need not exist. After the first setters the key ends in
// mode, key colour, keep-whole flag, premultiply flag and scale with two decimals.
TEST_F(PictureTexture, CacheKeysNameFileTransparencyKeepWholePremultiplyAndScale) {
  TPictureIO picture;
  picture.SetPath(TCompactString("pics/a.png"));
  EXPECT_EQ(picture.GetCacheKey(), u"pics/a.png_0_2_0_0_1_1.00");
  picture.SetScale(2.0f);
  EXPECT_EQ(picture.GetCacheKey(), u"pics/a.png_0_2_0_0_1_2.00");
  // Changes two fields at once: the mode goes from 2 to 1, and 0x00FF00 appears in decimal as
  // 65280.
  picture.SetColorKey(0x00FF00);
  picture.SetKeepWhole(true);
  picture.SetScale(1.5f);
  EXPECT_EQ(picture.GetCacheKey(), u"pics/a.png_0_1_65280_1_1_1.50");
  picture.SetPremultiply(false);
  EXPECT_EQ(picture.GetCacheKey(), u"pics/a.png_0_1_65280_1_0_1.50");
}

TEST_F(PictureTexture, APictureLoadedStraightDoesNotShareTheTextureOfAPremultipliedOne) {
  const auto path = WritePng("shared.png", 4, 4);
  TPictureIO premultiplied, straight;
  SetPath(premultiplied, path);
  SetPath(straight, path);
  straight.SetPremultiply(false);
  ASSERT_TRUE(premultiplied.EnsureLoaded(0));
  ASSERT_TRUE(straight.EnsureLoaded(0));
  EXPECT_NE(straight.GetTextureEntry(), premultiplied.GetTextureEntry());
  // A third picture with default settings, loaded after the straight one, shows that the
  // premultiplied entry is still found under its own key and was not replaced.
  TPictureIO again;
  SetPath(again, path);
  ASSERT_TRUE(again.EnsureLoaded(0));
  EXPECT_EQ(again.GetTextureEntry(), premultiplied.GetTextureEntry());
}

// A scaled PNG keeps its 10 texel width and adds one job. The SVG at scale 2 is 20 wide at once
// and leaves the job count at 1.
TEST_F(PictureTexture, ScaledPicturesGoToTheScaledQueueExceptSvg) {
  TPictureIO png;
  SetPath(png, WritePng("big.png", 10, 4));
  png.SetScale(2.0f);
  ASSERT_TRUE(png.EnsureLoaded(0));
  EXPECT_EQ(renderer->GetScaledTextureJobCount(), 1);
  EXPECT_EQ(png.GetTextureEntry()->width, 10);  // drawn at its scale once the job has run
  EXPECT_NE(renderer->FindCachedTexture(png.GetCacheKey()), nullptr);

  WriteBytes(dir / "box.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='4'>"
             "<rect width='10' height='4' fill='red'/></svg>");
  TPictureIO svg;
  SetPath(svg, dir / "box.svg");
  svg.SetScale(2.0f);
  ASSERT_TRUE(svg.EnsureLoaded(0));
  EXPECT_EQ(renderer->GetScaledTextureJobCount(), 1);  // rasterised at its scale and uploaded as it is
  EXPECT_EQ(svg.GetTextureEntry()->width, 20);
  EXPECT_FALSE(svg.GetTextureEntry()->GetPieces().empty());
}

TEST_F(PictureTexture, AFailedPictureIsNotOpenedAgainUntilResetAll) {
  // Keeps the expected load errors out of the test log.
  TErrorLogCapture quiet;
  const std::string path = dir / "late.png";
  TPictureIO picture;
  SetPath(picture, path);
  EXPECT_FALSE(picture.EnsureLoaded(0));
  EXPECT_TRUE(picture.HasFailed());
  WritePng("late.png", 4, 4);  // the file appears: the picture does not look
  EXPECT_FALSE(picture.EnsureLoaded(0));
  // An explicit load of the same path is refused too, so the remembered failure is not specific to
  // EnsureLoaded.
  EXPECT_FALSE(picture.LoadFromFile(picture.GetPath(), 0));
  TPictureIO::ResetAll();
  EXPECT_TRUE(picture.EnsureLoaded(0));
}

// The container layer calls this hook when a package it could not read
// becomes readable: what failed meanwhile loads on the next try.
TEST_F(PictureTexture, ResetFailedPicturesLetsAFailedPictureLoadAgain) {
  TErrorLogCapture quiet;
  TPictureIO picture;
  SetPath(picture, dir / "later.png");
  EXPECT_FALSE(picture.EnsureLoaded(0));
  WritePng("later.png", 4, 4);
  EXPECT_FALSE(picture.EnsureLoaded(0));
  ResetFailedPictures();
  EXPECT_TRUE(picture.EnsureLoaded(0));
}

TEST_F(PictureTexture, AnEqualDescriptionKeepsTheTextureAndAnotherPauseUnloads) {
  TPictureIO picture;
  SetPath(picture, WritePng("p.png", 4, 4));
  ASSERT_TRUE(picture.EnsureLoaded(0));
  // A sprite built from the picture carries an equal description, so assigning it back must not
  // cost a reload.
  TSprite same(picture);
  picture.Assign(same);
  EXPECT_NE(picture.GetTextureEntry(), nullptr);
  TSprite paused(picture);
  paused.SetPause(100);
  picture.Assign(paused);
  EXPECT_EQ(picture.GetTextureEntry(), nullptr);
  EXPECT_EQ(picture.GetPause(), 100);
}

TEST_F(PictureTexture, ACopyKeepsTheTextureAfterTheOriginalIsGone) {
  auto original = std::make_unique<TPictureIO>();
  SetPath(*original, WritePng("p.png", 4, 4));
  ASSERT_TRUE(original->EnsureLoaded(0));
  TTextureEntry* entry = original->GetTextureEntry();
  TPictureIO copy(*original);
  TPictureIO assigned;
  assigned = *original;
  // The original, the copy, the assigned picture and the sprite cache hold one reference each.
  EXPECT_EQ(entry->GetRefCount(), 4);
  // Taken now because the original is gone when the cache entry is removed. Those two steps bring
  // the count from 4 to 2, leaving copy and assigned.
  const std::u16string key = original->GetCacheKey();
  original.reset();
  EXPECT_TRUE(renderer->RemoveCachedTexture(key));
  EXPECT_EQ(entry->GetRefCount(), 2);
  assigned.Unload();
  EXPECT_EQ(copy.GetTextureEntry(), entry);
  EXPECT_FALSE(entry->GetPieces().empty());
  EXPECT_EQ(copy.GetWidth(), 4);
}

TEST_F(PictureTexture, ModeTwoKeepsPixelsInTheSharedBlockWithoutATexture) {
  TPictureIO first;
  TPictureIO second;
  ASSERT_TRUE(first.LoadFromFile(Wide(WritePng("a.png", 5, 5)), 2));
  EXPECT_EQ(first.GetTextureEntry(), nullptr);
  ASSERT_NE(first.GetPixels(), nullptr);
  EXPECT_EQ(first.GetPixels(), GetMainPictureBlock().data);
  // The second decode lands at the same address, so pixels from a mode 2 load must be used before
  // the next such load overwrites them.
  ASSERT_TRUE(second.LoadFromFile(Wide(WritePng("b.png", 6, 6, 2)), 2));
  EXPECT_EQ(second.GetPixels(), first.GetPixels());
}

TEST_F(PictureTexture, HitMaskOfAMirroredPictureTestsTheMirroredColumn) {
  PngFixture f;
  f.width = 64;
  f.height = 8;
  // RowBytes is computed from the width, so the size is set first: 64 * 4 = 256 bytes a row. The
  // loop below then clears alpha in columns 0 to 3, for example at byte 7 * 256 + 3 * 4 + 3 = 1807
  // for point (3, 7).
  f.samples.assign(f.RowBytes() * 8, 200);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) f.samples[static_cast<size_t>(y) * f.RowBytes() + x * 4 + 3] = 0;
  ASSERT_TRUE(WritePngWithLibpng(dir / "mask.png", f));
  TSprite sprite;
  sprite.SetPath(TCompactString((dir / "mask.png").c_str()));
  TPictureIO picture(sprite, true);
  ASSERT_TRUE(picture.EnsureLoaded(0));
  EXPECT_TRUE(picture.IsTransparentAt(TPoint(0, 0)));
  EXPECT_TRUE(picture.IsTransparentAt(TPoint(3, 7)));
  EXPECT_FALSE(picture.IsTransparentAt(TPoint(4, 0)));
  EXPECT_FALSE(picture.IsTransparentAt(TPoint(63, 0)));
  // Column x is now looked up at 63 - x: point 63 reads the transparent column 0, and point 0
  // reads the opaque column 63.
  picture.SetMirrored(true);  // the texture stays; only the test mirrors
  EXPECT_TRUE(picture.IsTransparentAt(TPoint(63, 0)));
  EXPECT_FALSE(picture.IsTransparentAt(TPoint(0, 0)));

  TPictureIO noMask;
  noMask.SetPath(TCompactString((dir / "mask.png").c_str()));
  noMask.SetKeepWhole(true);  // another key: its own texture, without a mask
  ASSERT_TRUE(noMask.EnsureLoaded(0));
  EXPECT_FALSE(noMask.IsTransparentAt(TPoint(0, 0)));
}

TEST_F(PictureTexture, DrawingLoadsThePictureAndDrawsItsTexture) {
  TPictureIO picture;
  SetPath(picture, WritePng("d.png", 8, 8));
  picture.SetPosition(TPoint(10, 20));
  const size_t before = backend->Calls().size();
  // No EnsureLoaded comes first; the draw call itself has to load the picture.
  picture.DrawToRect(TRect(0, 0, 16, 16), 1.0f, TColorBytes());
  EXPECT_NE(picture.GetTextureEntry(), nullptr);
  EXPECT_GT(backend->Calls().size(), before);

  TPictureIO missing;
  missing.SetPath(TCompactString((dir / "none.png").c_str()));
  TErrorLogCapture quiet;
  // Drawing a picture whose file does not exist must return normally and leave it without a
  // texture.
  missing.Draw(TMatrix3(), 1.0f, TColorBytes(), 1.0f, nullptr);
  EXPECT_EQ(missing.GetTextureEntry(), nullptr);
}

}  // namespace
