/*
 * Tests the loading screen, first by itself and then as the game control drives it. Progress
 * becomes a clip and a position of the status picture, and Paint draws the background and then
 * that clipped part. The recording services are the shared state: they deal out the picture sizes
 * in the order the pictures are made and log the calls, so the sizes must be set before a control
 * makes its pictures. Setup comes before SetProgress and Paint; with the game control, the
 * resolution and the settings come before StartLoadingScreen.
 */
#include "game/LoadingControl.h"

#include <gtest/gtest.h>

#include "game/GameControl.h"
#include "database/FieldIds.h"
#include "foundation/Services.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

class LoadingControlTest : public ::testing::Test {
 protected:
  // The loading control makes its status picture first, then the background.
  std::unique_ptr<TLoadingControl> Make(TSize status, TSize background) {
    services.renderer.pictureSizes = {status, background};
    // Starts the sizes from the front again, so that one test can make several controls.
    services.renderer.nextPicture = 0;
    return std::make_unique<TLoadingControl>();
  }
  // The reveal flag chooses between uncovering the status picture and sliding it away as a cover.
  // Unless a test names a file, there is no music.
  LoadingSettings Settings(bool reveal, const char16_t* music = u"") {
    LoadingSettings settings;
    settings.background = TSprite(u"loading/back.png");
    settings.status = TSprite(u"loading/bar.png");
    settings.statusPosition = TPoint(100, 400);
    settings.reveal = reveal;
    settings.music = music;
    settings.screenWidth = 800;
    settings.screenHeight = 600;
    return settings;
  }

  TLogLevelScope level{0};
  TRecordingServices services;
};

TEST_F(LoadingControlTest, RevealModeShowsTheDonePart) {
  auto control = Make({400, 20}, {800, 600});
  control->Setup(Settings(true), &services.sound);
  EXPECT_EQ(control->GetClip().width, 0);
  EXPECT_EQ(control->GetStatusPicturePosition().x, 100);
  EXPECT_EQ(control->GetStatusPicturePosition().y, 400);
  // 3 of 12 is a quarter: 400 * 3 / 12 = 100 of the width is shown. The picture itself stays at x
  // = 100.
  control->SetProgress(3, 12);
  EXPECT_EQ(control->GetClip().width, 100);
  EXPECT_EQ(control->GetClip().height, 20);
  EXPECT_EQ(control->GetStatusPicture()->GetPosition().x, 100);
}

TEST_F(LoadingControlTest, CoverModeSlidesTheCoverAway) {
  auto control = Make({400, 20}, {800, 600});
  control->Setup(Settings(false), &services.sound);
  EXPECT_EQ(control->GetClip().width, 400);
  // A quarter of 400 is 100: the cover moves right from 100 to 200 and loses the same 100 from its
  // width, so its right edge stays at 500.
  control->SetProgress(3, 12);
  EXPECT_EQ(control->GetStatusPicture()->GetPosition().x, 200);
  EXPECT_EQ(control->GetStatusPicture()->GetPosition().y, 400);
  EXPECT_EQ(control->GetClip().width, 300);
}

TEST_F(LoadingControlTest, ATotalOfZeroShowsTheStart) {
  for (bool reveal : {true, false}) {
    auto control = Make({400, 20}, {800, 600});
    control->Setup(Settings(reveal), nullptr);
    // A total of zero cannot be divided by. The 5 is ignored and the picture stays as at the
    // start: nothing revealed, or the cover at its full 400.
    control->SetProgress(5, 0);
    EXPECT_EQ(control->GetClip().width, reveal ? 0 : 400);
    EXPECT_EQ(control->GetStatusPicture()->GetPosition().x, 100);
  }
}

TEST_F(LoadingControlTest, BackgroundIsCentredRoundingDown) {
  struct Case {
    int32_t width;
    // Half of the spare width, rounded down: (800 - 901) / 2 is -50.5 and becomes -51, where plain
    // integer division would give -50. For 601 it is 99.5 and becomes 99.
    int32_t expectedX;
  } cases[] = {{900, -50}, {901, -51}, {800, 0}, {601, 99}};
  for (const Case& c : cases) {
    auto control = Make({10, 10}, {c.width, 600});
    control->Setup(Settings(true), nullptr);
    EXPECT_EQ(control->GetBackgroundPicture()->GetPosition().x, c.expectedX) << c.width;
    // The status position counts from the background's left edge, so with the width 901 it is -51
    // + 100 = 49.
    EXPECT_EQ(control->GetStatusPicturePosition().x, c.expectedX + 100);
  }
}

TEST_F(LoadingControlTest, MusicStartsAndStopsOnlyWhenNamed) {
  auto quiet = Make({10, 10}, {10, 10});
  quiet->Setup(Settings(true), &services.sound);
  quiet->StopMusic(&services.sound);
  // No call to the sound service may be logged at all, neither for the start nor for the stop.
  EXPECT_TRUE(services.log.Calls().end() ==
              std::find_if(services.log.Calls().begin(), services.log.Calls().end(),
                           [](const std::string& c) { return c.rfind("sound.", 0) == 0; }));

  auto loud = Make({10, 10}, {10, 10});
  loud->Setup(Settings(true, u"music/theme.ogg"), &services.sound);
  loud->StopMusic(&services.sound);
  EXPECT_TRUE(services.log.Contains("sound.PlaySoundFile music/theme.ogg -1 100 0 loop kind 0"));
  EXPECT_TRUE(services.log.Contains("sound.StopSoundByName music/theme.ogg"));
}

TEST_F(LoadingControlTest, PaintDrawsBackgroundThenTheClippedStatus) {
  auto control = Make({400, 20}, {800, 600});
  control->Setup(Settings(true), nullptr);
  // Half of 400, hence the part of 200 by 20 in the expected call.
  control->SetProgress(6, 12);
  // Removes the calls made while the pictures were created and set up.
  services.log.Clear();
  control->Paint();
  // The order matters: the background drawn second would cover the status picture.
  EXPECT_EQ(services.log.Calls(), (std::vector<std::string>{"picture.Draw", "picture.DrawPart 0,0,200,20"}));
}

// ---- the master control's messages ----

TEST_F(LoadingControlTest, ProgressMessagePaintsAndPresentsAtOnce) {
  // No Make here: StartLoadingScreen creates the pictures, so their sizes must be ready before it.
  services.renderer.pictureSizes = {{400, 20}, {800, 600}};
  THGameControl control;
  control.UpdateResolution();
  control.SetLoadingSettings(Settings(true));
  control.StartLoadingScreen();
  services.log.Clear();
  // Starts at -1 so that the 0 below proves the handler has set it.
  int32_t result = -1;
  // The message carries the amount done and the total. The whole frame, from BeginFrame to
  // EndFrame, happens inside this call, so progress is visible without waiting for the main loop.
  control.HandleSignal(TSignalMessage{kMessageLoadingProgress, {3, 12}}, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(services.log.Calls(),
            (std::vector<std::string>{"renderer.BeginFrame true 0", "picture.Draw", "picture.DrawPart 0,0,100,20",
                                      "renderer.EndFrame true true"}));
}

TEST_F(LoadingControlTest, ProjectReadersRepaintThroughTheServicesRecord) {
  services.renderer.pictureSizes = {{400, 20}, {800, 600}};
  THGameControl control;
  control.UpdateResolution();
  control.SetLoadingSettings(Settings(false));
  control.StartLoadingScreen();
  // The function in the services record must be there before it can be called below.
  ASSERT_NE(GetServices().loadScreenTarget, nullptr);
  services.log.Clear();
  // Code that loads a project gets its target from the record and needs no knowledge of the
  // loading control. In cover mode 6 of 12 leaves 400 - 200 = 200 of the width.
  GetServices().loadScreenTarget(&control)->ShowLoadProgress(6, 12);
  EXPECT_TRUE(services.log.Contains("picture.DrawPart 0,0,200,20"));
  EXPECT_TRUE(services.log.Contains("renderer.EndFrame true true"));
}

TEST_F(LoadingControlTest, OtherMessagesDoNothing) {
  THGameControl control;
  services.log.Clear();
  for (int32_t code : {0, 255, 257, 4112, 8192, 8195}) {
    int32_t result = -1;
    control.HandleSignal(TSignalMessage{code, {1, 2}}, result);
    // Codes without a handler still set the result to 0, though nothing is logged for them.
    EXPECT_EQ(result, 0);
  }
  EXPECT_TRUE(services.log.Calls().empty());
  int32_t result = -1;
  // The counterpart: the main loop's message does reach the running actions, so the silence above
  // is not due to a dead handler.
  control.HandleSignal(TSignalMessage{kMessageMainLoop, {}}, result);
  EXPECT_TRUE(services.log.Contains("actions.ExecuteRunningActions 0"));
}

TEST_F(LoadingControlTest, ResolutionComesFromTheGameAndSetsThePaintGeometry) {
  THGameControl control;
  control.GetGameObject().SetPoint(fid::GameWindowResolution, TPoint(640, 360), ENotifyMode::Always);
  // The field on the game object is read here, and view width and bounds follow from it.
  control.UpdateResolution();
  int32_t width = 0;
  int32_t height = 0;
  control.GetResolution(width, height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 360);
  EXPECT_EQ(control.GetViewWidth(), 640);
  EXPECT_EQ(control.GetBounds().height, 360);
  // This size takes precedence over the game's 640 by 360, but it is UpdateResolution that applies
  // it.
  control.SetAspectRatioUnlocked(TSize(1000, 500));
  control.UpdateResolution();
  control.GetResolution(width, height);
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(control.GetContentHeight(), 500);
}

}  // namespace
