// The scene's light map: the grey of the brightness without one, the pixel
// under a point of a 2 x 2 map, the cross-fade stepped by drawn frames, the
// map removed or failing during a fade, and the Lua callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "foundation/ProcessWide.h"
#include "media/pictures/PictureIO.h"
#include "scene/scene/SceneLightMap.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TestWorld.h"

namespace {

// Red is the lowest byte. A colour read from a map has a zero top byte, while the grey given
// without a map has 0xFF there, so kWhite and 0xFFFFFFFF tell the two cases apart.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// The map is the last member and so is destroyed first, while the shared state, the seams and the
// folder it was loaded from still exist.
class LightMap : public ::testing::Test {
 protected:
  ~LightMap() override { TPictureIO::ResetAll(); }

  // A 2 x 2 map, top row first, colours as 0x00BBGGRR.
  std::u16string WriteMap(const std::string& name, std::vector<uint32_t> colors) {
    std::vector<uint8_t> rgb;
    // The low byte goes first, which turns 0x00BBGGRR into the red, green, blue order of the file:
    // 0x336699 is written as 99, 66, 33.
    for (const uint32_t c : colors) rgb.insert(rgb.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    // EXPECT and not ASSERT, since an ASSERT can only return from a void function.
    EXPECT_TRUE(reference_image::WritePng(folder / name, rgb, 2, 2, 3));
    return folder.Wide(name);
  }
  // Load() is called directly, so the field change needs no notification. The background is 4 x 4
  // against a 2 x 2 map, which halves every coordinate. Calling this again on the same map is what
  // replaces a map or starts a fade.
  void Show(const std::u16string& path) {
    world.street.SetPath(fid::SceneLightMap, path, ENotifyMode::Never);
    map.Load(world.street, TSize(4, 4));
  }
  uint32_t At(int32_t x, int32_t y, float brightness = 1.0f) const {
    return map.GetColor(world.door, TPoint(x, y), brightness);
  }

  TTestWorld world;
  TTestTempDir folder;
  TRecordingSceneSeams seams;
  TProcessWideScope<TLightMapShared> shared;
  TSceneLightMap map;
};

TEST_F(LightMap, WithoutALightMapTheTintIsTheBrightnessGrey) {
  struct Case {
    float brightness;
    // 0.5 x 255 = 127.5 is cut to 0x7F; brightness beyond 0 to 1 is held at the nearer end.
    uint32_t color;
  } const cases[] = {{0.5f, 0xFF7F7F7F}, {1.0f, 0xFFFFFFFF}, {0.0f, 0xFF000000}, {1.5f, 0xFFFFFFFF}, {-0.2f, 0xFF000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brightness);
    // No Load() has run yet, so a map that was never loaded has to answer too.
    EXPECT_EQ(At(10, 10, c.brightness), c.color);
  }
  Show(u"");
  EXPECT_FALSE(map.HasLightMap());
  EXPECT_EQ(At(10, 10, 0.5f), 0xFF7F7F7Fu);
}

TEST_F(LightMap, APointTakesThePixelUnderItScaledAndClamped) {
  Show(WriteMap("a.png", {kRed, kGreen, kBlue, kWhite}));
  ASSERT_TRUE(map.HasLightMap());
  // The map is half the background's size: background (3, 0) is map (1, 0).
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(3, 0), kGreen);
  // x = 1 x 2 / 4 is column 0 and y = 3 x 2 / 4 is row 1: the lower left pixel.
  EXPECT_EQ(At(1, 3), kBlue);
  EXPECT_EQ(At(100000, 3), kWhite) << "clamped to the last column";
  EXPECT_EQ(At(-50, -50), kRed) << "clamped to the first";
  // Doubling 2147483647 does not fit in 32 bits, so the scaling must not wrap before the clamp; a
  // wrapped value could land in the wrong column.
  EXPECT_EQ(At(2147483647, -2147483647), kGreen);
  // 255 x 0.5 is cut to 0x7F per channel, and the top byte stays 0 because a map gave the colour.
  EXPECT_EQ(At(3, 3, 0.5f), 0x7F7F7Fu) << "each channel times the brightness";
}

TEST_F(LightMap, ACrossFadeBlendsOverDrawnFramesOfAtMostFiftyMilliseconds) {
  Show(WriteMap("a.png", {kRed, kRed, kRed, kRed}));
  // The duration has to be set before the next map is loaded, as it is that load which starts the
  // fade.
  map.SetFade(2000);
  Show(WriteMap("b.png", {kBlue, kBlue, kBlue, kBlue}));
  ASSERT_TRUE(map.IsFading());
  ASSERT_NE(map.GetPrevious(), nullptr);
  EXPECT_EQ(At(1, 1), kRed) << "the fade begins at the old map";

  uint32_t now = 5000;
  map.StepFade(now);
  EXPECT_EQ(map.GetFadeElapsed(), 0) << "the first step counts nothing";
  // 20 steps, each 1000 ms apart but counted as 50, make 1000 ms.
  for (int i = 0; i < 20; ++i) map.StepFade(now += 1000);  // slow frames: 50 ms each
  EXPECT_EQ(map.GetFadeElapsed(), 1000);
  // Half of the old red stays in the low byte and half of the new blue comes into the high one,
  // each 127.
  EXPECT_EQ(At(1, 1), 0x7F007Fu) << "half way";
  map.StepFade(now += 10);
  EXPECT_EQ(map.GetFadeElapsed(), 1010);
  map.StepFade(now += 40);
  // 1010 + 40 + 19 x 50 = 2000, exactly the duration.
  for (int i = 0; i < 19; ++i) map.StepFade(now += 50);
  ASSERT_EQ(map.GetFadeElapsed(), 2000);
  EXPECT_TRUE(map.IsFading()) << "the fade ends once its time is exceeded";
  EXPECT_EQ(At(1, 1), kBlue);
  // 2050 is past the 2000 ms, so this step ends the fade, drops the old map and sets the shared
  // tick back to -1.
  map.StepFade(now += 50);
  EXPECT_FALSE(map.IsFading());
  EXPECT_EQ(map.GetPrevious(), nullptr);
  EXPECT_EQ(LightMapShared().lastFadeTick, -1);
  EXPECT_EQ(At(1, 1), kBlue);
}

TEST_F(LightMap, WithoutAFadeTheNewMapReplacesTheOldAtOnce) {
  Show(WriteMap("a.png", {kRed, kRed, kRed, kRed}));
  Show(WriteMap("b.png", {kGreen, kGreen, kGreen, kGreen}));
  EXPECT_FALSE(map.IsFading());
  EXPECT_EQ(map.GetPrevious(), nullptr);
  EXPECT_EQ(At(1, 1), kGreen);
  // The blocks stay with the map: a same-sized map reuses the memory.
  const uint8_t* pixels = map.GetCurrent()->GetPixels();
  Show(WriteMap("c.png", {kBlue, kBlue, kBlue, kBlue}));
  EXPECT_EQ(map.GetCurrent()->GetPixels(), pixels);
}

TEST_F(LightMap, TwoScenesKeepTheirOwnPixels) {
  // During a scene transition the old scene is still drawn while the new
  // one reads a larger light map: each keeps its pixels.
  Show(WriteMap("a.png", {kRed, kGreen, kBlue, kWhite}));
  std::vector<uint8_t> big(size_t(512) * 512 * 3, 0);
  ASSERT_TRUE(reference_image::WritePng(folder / "big.png", big, 512, 512, 3));
  TSceneLightMap next;
  world.menu.SetPath(fid::SceneLightMap, folder.Wide("big.png"), ENotifyMode::Never);
  next.Load(world.menu, TSize(512, 512));
  ASSERT_TRUE(next.HasLightMap());
  // The big map is black with a zero top byte; a map without pixels would answer 0xFFFFFFFF
  // instead.
  EXPECT_EQ(next.GetColor(world.door, TPoint(3, 3), 1.0f), 0u);
  EXPECT_EQ(At(3, 0), kGreen);
}

TEST_F(LightMap, AnEmptyLightMapRemovesTheTintAtOnceEvenDuringAFade) {
  Show(WriteMap("a.png", {kRed, kRed, kRed, kRed}));
  map.SetFade(2000);
  Show(u"");
  EXPECT_FALSE(map.HasLightMap());
  EXPECT_EQ(At(1, 1, 0.5f), 0xFF7F7F7Fu);
}

TEST_F(LightMap, AMapThatDoesNotLoadDropsTheOldOneToo) {
  Show(WriteMap("a.png", {kRed, kRed, kRed, kRed}));
  map.SetFade(2000);
  // The file starts with a valid PNG signature, so it looks like a picture until its contents are
  // read.
  WriteBytes(folder / "broken.png", "\x89PNG\r\n\x1a\n not a picture");
  Show(folder.Wide("broken.png"));
  EXPECT_EQ(map.GetCurrent(), nullptr);
  // A failed load starts no fade from the old map, even though a duration is set.
  EXPECT_EQ(map.GetPrevious(), nullptr);
  EXPECT_EQ(At(1, 1), 0xFFFFFFFFu);
  Show(folder.Wide("missing.png"));
  EXPECT_EQ(map.GetCurrent(), nullptr);
}

TEST_F(LightMap, LeavingTheSceneUnloadsBothMaps) {
  Show(WriteMap("a.png", {kRed, kRed, kRed, kRed}));
  map.SetFade(500);
  Show(WriteMap("b.png", {kBlue, kBlue, kBlue, kBlue}));
  map.Unload();
  // Unload() frees the pixels but keeps both map objects, so a reader has to check the pixels and
  // not just the pointer. The old map is still there because no step has ended the fade.
  EXPECT_EQ(map.GetCurrent()->GetPixels(), nullptr);
  EXPECT_EQ(map.GetPrevious()->GetPixels(), nullptr);
  EXPECT_EQ(At(1, 1), 0xFFFFFFFFu);
}

TEST_F(LightMap, TheLuaCallbackMayReplaceTheColour) {
  Show(WriteMap("a.png", {kRed, kGreen, kBlue, 0x336699}));
  SetLightmapCallback("tint");
  seams.lua.hookAnswer = true;
  seams.lua.hookResults.resize(3);
  seams.lua.hookResults[0].SetFloat(1.0);
  seams.lua.hookResults[1].SetFloat(0.5);
  seams.lua.hookResults[2].SetFloat(2.0);  // beyond 1: held at full
  // The results replace the colour and do not scale it: red 1.0 gives FF, green 0.5 gives 7F, and
  // blue 2.0 is held at FF.
  EXPECT_EQ(At(3, 3), 0xFF7FFFu);
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunction tint 4"));
  const std::vector<TArgVariant>& given = seams.lua.hookArguments;
  ASSERT_EQ(given.size(), 4u);
  EXPECT_TRUE(given[0].GetObject() == world.door);
  // The arguments are the object, then red, green and blue as fractions; red is the low byte, 0x99
  // / 255 = 0.6.
  EXPECT_DOUBLE_EQ(given[1].GetDouble(), 0x99 / 255.0) << "red";
  EXPECT_DOUBLE_EQ(given[2].GetDouble(), 0x66 / 255.0);
  EXPECT_DOUBLE_EQ(given[3].GetDouble(), 0x33 / 255.0) << "blue";

  // The three results are still in place, so only the failed answer can make the map's colour
  // return.
  seams.lua.hookAnswer = false;
  EXPECT_EQ(At(3, 3), 0x336699u) << "a failing call leaves the map's colour";
  SetLightmapCallback("");
  // Emptied so that the check below sees only what the next At() calls.
  seams.log.Clear();
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_TRUE(seams.log.Calls().empty());
}

}  // namespace
