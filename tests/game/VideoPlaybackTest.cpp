// Full-screen videos of the master control through the recording movie
// seam: the game's video settings handed to the player, the pause picture of
// one video only, a running scene change ended first, and the events the
// player hands back reaching "movieEvent" only when scripts define it.
#include <SDL2/SDL_events.h>

#include "tests/game/GameControlTestSupport.h"

namespace {

// The base SetUp has to run first, because the game object is taken from the control straight
// after it.
class VideoPlaybackTest : public game_control_test::GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    game = control->GetGameObject();
  }
  TPelObjRef game;
};

TEST_F(VideoPlaybackTest, TheGamesVideoSettingsGoToThePlayerAndThePausePictureToOneVideo) {
  const TPelObjRef font = NewObject(eFonts);
  game.SetLink(fid::GameActionTextFont, font, false);  // no subtitle font: the action text's
  game.SetPoint(fid::GameVideoSubtitlePosition, TPoint(10, 400), ENotifyMode::Never);
  game.SetString(fid::GameVideoSubtitleLanguage, u"de", ENotifyMode::Never);
  game.SetBool(fid::GameVideosEncrypted, true, ENotifyMode::Never);
  game.SetPoint(fid::GameWindowResolution, TPoint(1280, 720), ENotifyMode::Never);
  game.SetBool(fid::GameShowBlackScreenAfterVideo, true, ENotifyMode::Never);
  game.SetPath(fid::GameVideoPauseScreen, u"gui\\paused.png", ENotifyMode::Never);
  services.renderer.pictureSizes = {{64, 64}};

  EXPECT_TRUE(control->PlayVideo(u"movies\\a.ogv", 2));
  // A reference into the recording sound service, read only after PlayVideo has handed the options
  // over.
  const TVideoOpenOptions& options = services.sound.videoOptions;
  EXPECT_EQ(options.subtitleFont, font.GetIdLink().objectId);
  EXPECT_EQ(options.subtitlePosition, TPoint(10, 400));
  EXPECT_EQ(options.subtitleLanguage, u"de");
  EXPECT_TRUE(options.encrypted);
  EXPECT_EQ(options.resolution, TPoint(1280, 720));
  EXPECT_TRUE(options.blackScreenAfter);
  // Either separator is accepted, as the setting was written with a backslash.
  EXPECT_TRUE(services.log.Contains("picture.Load gui/paused.png") ||
              services.log.Contains("picture.Load gui\\paused.png"));
  // Stops the test before an empty callback would be called on the next line.
  ASSERT_TRUE(options.drawPausePicture);
  options.drawPausePicture();
  EXPECT_TRUE(services.log.Contains("picture.Draw"));
  ASSERT_TRUE(options.drawInterfaces && options.onEvent && options.updateDebugWindows);
  EXPECT_FALSE(services.log.Contains("sound.PauseAllSounds")) << "mode 2 leaves the sounds";
  // Painting is the step through which the control notices the end, so the playing flag is read
  // after it.
  control->Paint();  // the movie has ended
  EXPECT_FALSE(control->IsVideoPlaying());

  // With the path emptied, the callback made for the first video must not carry over to the
  // second.
  game.SetPath(fid::GameVideoPauseScreen, u"", ENotifyMode::Never);
  EXPECT_TRUE(control->PlayVideo(u"movies\\b.ogv", 2));
  EXPECT_FALSE(services.sound.videoOptions.drawPausePicture) << "the second video has no pause picture";
}

TEST_F(VideoPlaybackTest, PausingAndResumingReachThePlayerOnlyWhileAVideoPlays) {
  control->PauseVideo();
  control->ResumeVideo();
  // Without a video, neither call may leave a trace in the log.
  EXPECT_TRUE(services.log.Calls().empty());
  control->PlayVideo(u"a.ogv", 2);
  control->PauseVideo();
  control->ResumeVideo();
  EXPECT_EQ(Calls("sound.PauseMovie").size(), 1u);
  EXPECT_EQ(Calls("sound.ResumeMovie").size(), 1u);
}

TEST_F(VideoPlaybackTest, ARunningSceneChangeEndsBeforeTheVideoStarts) {
  const TPelObjRef scene = NewObject(eScenes);
  control->GetSceneControl().ChangeScene(scene, true, false);  // the game fades in and out
  // If no change were under way, the check after PlayVideo would prove nothing.
  ASSERT_TRUE(control->GetSceneControl().IsChangingScene());
  control->PlayVideo(u"a.ogv", 2);
  EXPECT_FALSE(control->GetSceneControl().IsChangingScene());
  // Ending the change early still carries it out: the log shows the switch to the asked scene,
  // with its fade.
  EXPECT_TRUE(services.log.Contains("scene.ChangeScene " + std::to_string(scene.GetIdLink().objectId) + " fade"));
}

TEST_F(VideoPlaybackTest, EventsReachMovieEventOnlyWhenScriptsDefineIt) {
  control->PlayVideo(u"a.ogv", 2);
  // Zeroed first, so the fields not set below hold 0 and not leftover stack bytes.
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.x = 12;
  click.button.y = 34;
  control->OnVideoEvent(click);
  // The event is handed over while no script function of that name exists, so Lua must not be
  // called at all.
  EXPECT_TRUE(Calls("lua.CallLuaFunction").empty());

  // From here on the recording Lua service knows the function, and the same click has to arrive.
  services.lua.globalFunctions = {"movieEvent"};
  control->OnVideoEvent(click);
  // The number after the name is the argument count: 2 for the event name and the point. The
  // controller event below has 3: name, button and controller.
  ASSERT_EQ(Calls("lua.CallLuaFunction"), (std::vector<std::string>{"lua.CallLuaFunction movieEvent 2"}));
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"mouseDown");
  EXPECT_EQ(services.lua.hookArguments[1].GetPoint(), TPoint(12, 34));

  SDL_Event button{};
  button.type = SDL_CONTROLLERBUTTONUP;
  button.cbutton.button = 3;
  button.cbutton.which = 7;
  // Cleared so that the exact comparison below sees this event's call alone.
  services.log.Clear();
  control->OnVideoEvent(button);
  ASSERT_EQ(Calls("lua.CallLuaFunction"), (std::vector<std::string>{"lua.CallLuaFunction movieEvent 3"}));
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"controllerUp");
  // The script gets the button in its own numbering, where SDL's button 3 is 1000004; the
  // controller's id passes through unchanged.
  EXPECT_EQ(services.lua.hookArguments[1].GetInt(), 1000004);
  EXPECT_EQ(services.lua.hookArguments[2].GetInt(), 7);

  // A touch comes as fractions of the window: it reaches the script in game
  // pixels, not truncated to (0, 0).
  control->GetGameObject().SetPoint(fid::GameWindowResolution, TPoint(800, 600), ENotifyMode::Never);
  // Makes the control take up the 800 by 600 set above before the touch is scaled by it.
  control->UpdateResolution();
  SDL_Event touch{};
  touch.type = SDL_FINGERDOWN;
  touch.tfinger.x = 0.5f;
  touch.tfinger.y = 0.25f;
  control->OnVideoEvent(touch);
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"touchDown");
  // 0.5 × 800 = 400 and 0.25 × 600 = 150.
  EXPECT_EQ(services.lua.hookArguments[1].GetPoint(), TPoint(400, 150));
}

}  // namespace
