// The player's main-loop target over a game control and the recording
// service fakes: the focus pauses and resumes the sounds, every frame ends
// with the voice update, and the click codes reach the game control. The
// mouse through the renderer's viewport (a recording back end under a real
// renderer, an SDL window of the dummy driver), resizes, keys, video and
// game controllers.
#include "app/PlayerLoopTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "game/GameControl.h"
#include "game/GameInput.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "graphicslib/GraphicsInterface.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/LogCapture.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

class PlayerLoopTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    control = std::make_unique<THGameControl>();
    target = std::make_unique<TPlayerLoopTarget>(
        *control, nullptr, [this] { ++paints; }, [this] { ++shutdowns; });
    loop.emplace(target.get());
    services.log.Clear();
  }
  void TearDown() override {
    loop.reset();
    target.reset();
    control.reset();
    EnginePause().engineUpdate = false;
    EnginePause().mainLoops = false;
    SDL_Quit();
  }
  static void Push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  static void PushWindow(uint8_t windowEvent) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = windowEvent;
    Push(event);
  }
  std::vector<std::string> SoundCalls() const {
    std::vector<std::string> out;
    for (const std::string &call : services.log.Calls()) {
      if (call.rfind("sound.", 0) == 0 && call != "sound.UpdateSounds")
        out.push_back(call);
    }
    return out;
  }

  TRecordingServices services;
  std::unique_ptr<THGameControl> control;
  std::unique_ptr<TPlayerLoopTarget> target;
  std::optional<TProcessWideScope<TMainLoop>> loop;
  int paints = 0, shutdowns = 0;
};

TEST_F(PlayerLoopTargetTest,
       FocusPausesAndResumesTheSoundsAndEveryFrameUpdatesTheVoices) {
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  MainLoopIteration();
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  MainLoopIteration();
  EXPECT_EQ(SoundCalls(),
            (std::vector<std::string>{"sound.PauseAllSounds", "sound.UpdateBuses",
                                      "sound.SweepVoices",
                                      "sound.ResumeAllSounds", "sound.UpdateBuses",
                                      "sound.SweepVoices"}));
  EXPECT_EQ(paints, 2);
}

// Without the focus the game's update pauses for the frame, even when the
// scripts have lifted their pause meanwhile; the frame's pause does not
// outlast the frame, and the scripts' pause is theirs.
TEST_F(PlayerLoopTargetTest, AFrameWithoutTheFocusPausesTheGamesUpdateForThatFrameOnly) {
  const auto animationUpdates = [this] {
    return std::count_if(services.log.Calls().begin(), services.log.Calls().end(), [](const std::string& call) {
      return call.rfind("scene.UpdateAnimations", 0) == 0;
    });
  };
  MainLoopIteration();
  EXPECT_EQ(animationUpdates(), 1);
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  MainLoopIteration();
  EnginePause().engineUpdate = false;  // a script lifts the pause
  MainLoopIteration();
  EXPECT_EQ(animationUpdates(), 1);
  EXPECT_FALSE(EnginePause().engineUpdate);
  EXPECT_FALSE(control->GetInput().IsEngineUpdatePaused()) << "the frame's pause ends with the frame";
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  MainLoopIteration();
  EXPECT_EQ(animationUpdates(), 2);
}

TEST_F(PlayerLoopTargetTest, TheUpdateAndThePaintRunInTheirProfilerSections) {
  MainLoopIteration();
  std::vector<std::string> sections;
  for (const std::string& call : services.log.Calls()) {
    if (call == "profile 4 MainLoop" || call == "profile 3 Paint") sections.push_back(call);
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"profile 4 MainLoop", "profile 3 Paint"}));
}

TEST_F(PlayerLoopTargetTest, AClickCodeReachesTheGameControlAndIsLogged) {
  TLogCapture log(3);
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_RIGHT;
  Push(event);
  MainLoopIteration();
  EXPECT_TRUE(log.Contains("Mouse event 8 at (0, 0)")) << log.Text();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  MainLoopIteration();
  MainLoopIteration();
  EXPECT_EQ(shutdowns, 1);
}

TEST_F(PlayerLoopTargetTest, EachIterationRunsTheDeveloperAndFontStepsAndEndsTheFrameBetweenTheVoiceSteps) {
  int fontSteps = 0;
  target->SetFontFrameStep([&] { ++fontSteps; });
  MainLoopIteration();
  std::vector<std::string> calls;
  for (const std::string& call : services.log.Calls()) {
    if (call.rfind("devtools.", 0) == 0 || call == "sound.UpdateBuses" || call == "sound.SweepVoices")
      calls.push_back(call);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"devtools.UpdateDeveloperInput", "sound.UpdateBuses",
                                             "devtools.EndFrame", "sound.SweepVoices"}));
  EXPECT_EQ(fontSteps, 1);
}

TEST_F(PlayerLoopTargetTest, KeysReachTheGameControlAndTheKeyActions) {
  KeyBinding binding;
  binding.keyCode = 'a';
  binding.eventKind = kKeyUp;
  binding.action = control->GetGame()->CreateObject(eActions, TPelObjRef(), -1, false);
  control->GetInput().GetKeyBindings().push_back(binding);
  SDL_Event key{};
  key.type = SDL_KEYUP;
  key.key.keysym.sym = 'a';
  Push(key);
  MainLoopIteration();
  EXPECT_TRUE(services.log.Contains("console 2  97 0"));
  EXPECT_TRUE(services.log.Contains("actions.StartAction " + std::to_string(binding.action.GetIdLink().objectId)));
}

// A game control that plays a video (the movie player is the sound fake).
class TVideoGameControl : public THGameControl {
 public:
  void SetVideoPlaying(bool playing) { mVideoPlaying = playing; }
};

TEST(PlayerLoopVideoTest, WhileAVideoPlaysTheMoviePlayerTakesEventsAndQuittingClosesIt) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  TRecordingServices services;
  TVideoGameControl control;
  int shutdowns = 0;
  TPlayerLoopTarget target(control, nullptr, [] {}, [&] { ++shutdowns; });
  std::optional<TProcessWideScope<TMainLoop>> loop(std::in_place, &target);
  services.log.Clear();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = 'a';

  SDL_PushEvent(&key);
  MainLoopIteration();  // no video: the movie player hears nothing
  control.SetVideoPlaying(true);
  services.sound.movieTakesEvents = true;
  SDL_PushEvent(&key);
  MainLoopIteration();
  services.sound.movieTakesEvents = false;
  SDL_PushEvent(&key);
  MainLoopIteration();
  std::vector<std::string> calls;
  for (const std::string& call : services.log.Calls()) {
    if (call == "sound.HandleMovieEvent" || call.rfind("console", 0) == 0) calls.push_back(call);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"console 1  97 0", "sound.HandleMovieEvent", "sound.HandleMovieEvent",
                                             "console 1  97 0"}));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  MainLoopIteration();
  EXPECT_TRUE(services.log.Contains("sound.CloseMovie"));
  EXPECT_EQ(shutdowns, 1);
  loop.reset();
  SDL_Quit();
}

// A sound whose full-screen movie paints each of its pictures as a frame of
// its own, as the movie player does.
class TSelfPaintingSound final : public TRecordingSound {
 public:
  using TRecordingSound::TRecordingSound;
  bool UpdateMovie() override {
    TGraphicsInterface* renderer = GetGraphicsInterface();
    renderer->BeginFrame(true, 0);
    renderer->EndFrame(true, false);
    return true;
  }
};

// The loading screen is the player's own frame, presented once; a video's
// picture presents itself, and the player adds no frame of its own round it.
TEST(PlayerFrameTest, TheLoadingScreenAndEachVideoPictureArePresentedOnce) {
  TRecordingServices services;
  TSelfPaintingSound sound(services.log);
  TServicesScope withSound([&](TServices& s) { s.sound = &sound; });
  TRecordingBackendScope backend;
  TInstalledRenderer renderer(TSize(1280, 720));
  ASSERT_TRUE(renderer.ok);
  TVideoGameControl control;
  backend->ClearCalls();
  PaintPlayerFrame(control, *renderer.get());
  EXPECT_EQ(backend->Count("Present"), 1) << "the loading screen";
  static_cast<void>(control.PlayVideo(u"a.ogv", 2));
  ASSERT_TRUE(control.IsVideoPlaying());
  backend->ClearCalls();
  PaintPlayerFrame(control, *renderer.get());
  EXPECT_EQ(backend->Count("Present"), 1) << "the video's picture";
}

// What the movie player leaves goes on down the loop's input chain: to the
// video's own events (the scripts' "movieEvent") and then to the game's
// input; what it takes reaches neither.
TEST(PlayerLoopVideoTest, WhatTheMoviePlayerLeavesReachesMovieEventAndThenTheGame) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  TRecordingServices services;
  services.lua.globalFunctions = {"movieEvent"};
  TVideoGameControl control;
  TPlayerLoopTarget target(control, nullptr, [] {}, [] {});
  std::optional<TProcessWideScope<TMainLoop>> loop(std::in_place, &target);
  static_cast<void>(control.PlayVideo(u"a.ogv", 2));
  ASSERT_TRUE(control.IsVideoPlaying());
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = 'a';
  const auto chainCalls = [&] {
    std::vector<std::string> calls;
    for (const std::string& call : services.log.Calls()) {
      if (call == "sound.HandleMovieEvent" || call.rfind("console", 0) == 0 || call.rfind("lua.CallLuaFunction", 0) == 0)
        calls.push_back(call);
    }
    services.log.Clear();
    return calls;
  };

  services.log.Clear();
  services.sound.movieTakesEvents = true;
  SDL_PushEvent(&key);
  MainLoopIteration();
  EXPECT_EQ(chainCalls(), (std::vector<std::string>{"sound.HandleMovieEvent"}));

  services.sound.movieTakesEvents = false;
  SDL_PushEvent(&key);
  MainLoopIteration();
  EXPECT_EQ(chainCalls(), (std::vector<std::string>{"sound.HandleMovieEvent", "lua.CallLuaFunction movieEvent 2",
                                                    "console 1  97 0"}));
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"");

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 12;
  click.button.y = 34;
  SDL_PushEvent(&click);
  MainLoopIteration();
  EXPECT_EQ(chainCalls(), (std::vector<std::string>{"sound.HandleMovieEvent", "lua.CallLuaFunction movieEvent 2"}));
  EXPECT_EQ(services.lua.hookArguments[0].GetString(), u"mouseDown");
  EXPECT_EQ(services.lua.hookArguments[1].GetPoint(), TPoint(12, 34));
  loop.reset();
  SDL_Quit();
}

// The real mouse path: an SDL window of 1280 x 720 (dummy driver), a
// renderer over a recording back end fitted to it, and the game control's
// resolution from GameWindowResolution. The driver is asked for whatever
// display the tests run under: on a real X server the server's own pointer
// motion would arrive after the events a test pushes, and win.
class PlayerLoopViewportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("viewport", 0, 0, 1280, 720, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    backend = installedBackend.emplace().Get();
    renderer = std::make_unique<TInstalledRenderer>(TSize(1280, 720));
    ASSERT_TRUE(renderer->ok);
    control = std::make_unique<THGameControl>();
    target = std::make_unique<TPlayerLoopTarget>(*control, window, [] {}, [] {});
    loop.emplace(target.get());
    SetGame(TSize(640, 360));
  }
  void TearDown() override {
    loop.reset();
    target.reset();
    control.reset();
    renderer.reset();
    installedBackend.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
  }
  // The game resolution, with the renderer refitted as a resize would.
  void SetGame(TSize game) {
    control->GetGameObject().SetPoint(fid::GameWindowResolution, TPoint(game.width, game.height),
                                      ENotifyMode::Never);
    target->WindowResized();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // The game point of a pointer at a window point, after one iteration.
  TPoint MoveTo(int32_t x, int32_t y) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    EXPECT_EQ(SDL_PushEvent(&motion), 1);
    MainLoopIteration();
    return control->GetMousePosition();
  }

  TRecordingServices services;
  SDL_Window* window = nullptr;
  std::optional<TRecordingBackendScope> installedBackend;
  TRecordingBackend* backend = nullptr;
  std::unique_ptr<TInstalledRenderer> renderer;
  std::unique_ptr<THGameControl> control;
  std::unique_ptr<TPlayerLoopTarget> target;
  std::optional<TProcessWideScope<TMainLoop>> loop;
};

TEST_F(PlayerLoopViewportTest, AWindowTwiceTheGameHalvesThePointer) {
  EXPECT_EQ(target->Viewport(), TRect(0, 0, 1280, 720));
  EXPECT_EQ(target->GameSize(), TSize(640, 360));
  EXPECT_EQ(MoveTo(640, 101), TPoint(320, 50));
  EXPECT_EQ(MoveTo(1279, 719), TPoint(639, 359));
}

TEST_F(PlayerLoopViewportTest, TheLetterboxIsOutsideTheGameAndThePointerIsPutBackIntoIt) {
  SetGame(TSize(640, 640));
  EXPECT_EQ(target->Viewport(), TRect(280, 0, 720, 720));
  EXPECT_EQ(MoveTo(640, 360), TPoint(320, 320));
  EXPECT_EQ(MoveTo(100, 360), TPoint(0, 320));
  // The system cursor went back to the viewport's edge.
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  EXPECT_EQ(TPoint(x, y), TPoint(280, 360));
  EXPECT_EQ(MoveTo(1200, 900), TPoint(639, 639));
  SDL_GetMouseState(&x, &y);
  EXPECT_EQ(TPoint(x, y), TPoint(999, 719));
}

// A high-DPI window has more drawable pixels than window points: the
// renderer's viewport is in pixels, the pointer in points.
TEST_F(PlayerLoopViewportTest, ADrawableOfTwiceTheWindowSizeMapsThePointerInWindowPoints) {
  TSize render(640, 640);
  TRect viewport = (*renderer)->GetViewport();
  (*renderer)->ConfigureSurface(TSize(2560, 1440), render, viewport);
  EXPECT_EQ((*renderer)->GetViewport(), TRect(560, 0, 1440, 1440));
  EXPECT_EQ(target->Viewport(), TRect(280, 0, 720, 720));
  EXPECT_EQ(MoveTo(640, 360), TPoint(320, 180));
}

TEST_F(PlayerLoopViewportTest, AResizedWindowGivesTheBackEndAndTheRendererTheNewSurface) {
  SDL_SetWindowSize(window, 1000, 500);
  MainLoopIteration();
  ASSERT_GE(backend->Count("SetSize"), 1);
  EXPECT_EQ(backend->Last("SetSize").Text(), "SetSize(1000,500,0)");
  EXPECT_EQ((*renderer)->GetViewport(), TRect(56, 0, 888, 500));
  EXPECT_EQ(MoveTo(500, 250), TPoint(320, 180));
}

TEST_F(PlayerLoopViewportTest, AnExposedWindowHasItsNextFramesDrawn) {
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  exposed.window.windowID = SDL_GetWindowID(window);
  ASSERT_EQ(SDL_PushEvent(&exposed), 1);
  MainLoopIteration();
  EXPECT_EQ(backend->Count("ShownFrameLost"), 1);
}

TEST(PlayerLoopViewportRendererTest, ARendererWithoutASurfaceKeepsThePointerWhereItWas) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");  // no server's pointer motion (see above)
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Window* window = SDL_CreateWindow("viewport", 0, 0, 640, 480, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  TRecordingServices services;
  {
    TRecordingBackendScope backend;
    TGraphicsInterface renderer(false, 1, false, false, false, TSize(640, 480));  // never configured
    TProcessWideScope<TGraphicsInterface> installedRenderer(&renderer);
    THGameControl control;
    TPlayerLoopTarget target(control, window, [] {}, [] {});
    std::optional<TProcessWideScope<TMainLoop>> loop(std::in_place, &target);
    EXPECT_EQ(target.Viewport(), TRect(0, 0, 0, 0));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 300;
    motion.motion.y = 200;
    SDL_PushEvent(&motion);
    MainLoopIteration();
    EXPECT_EQ(control.GetMousePosition(), TPoint(0, 0));
    loop.reset();
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
}

// A virtual game controller (SDL's own virtual joystick driver) plugged in
// and out: the manager opens it on the added event, the key handler hears
// kind 7 with its instance id, then kind 8, and the manager closes it.
TEST(PlayerLoopControllerTest, AnAddedControllerIsOpenedAndARemovedOneClosed) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  TRecordingServices services;
  THGameControl control;
  TPlayerLoopTarget target(control, nullptr, [] {}, [] {});
  std::optional<TProcessWideScope<TMainLoop>> loop(std::in_place, &target);
  services.log.Clear();
  TLogCapture log(2);

  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  const int32_t instance = SDL_JoystickGetDeviceInstanceID(device);
  MainLoopIteration();
  EXPECT_TRUE(control.GetGameController()->HasController(instance));
  EXPECT_TRUE(services.log.Contains("console 7  0 " + std::to_string(instance))) << log.Text();
  EXPECT_TRUE(log.Contains("Added controller: ")) << log.Text();
  // Opening a listed device again lists it once.
  EXPECT_EQ(control.GetGameController()->AddController(device), instance);
  EXPECT_EQ(control.GetGameController()->GetControllerCount(), 1u);

  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  MainLoopIteration();
  EXPECT_TRUE(services.log.Contains("console 8  0 " + std::to_string(instance)));
  EXPECT_FALSE(control.GetGameController()->HasController(instance));
  EXPECT_TRUE(log.Contains("Closed controller: ")) << log.Text();
  loop.reset();
  SDL_Quit();
}

TEST(PlayerLoopControllerTest, ADeviceThatIsNoGameControllerIsNotOpened) {
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  TGameController manager;
  EXPECT_EQ(manager.AddController(99), -1);
  EXPECT_EQ(manager.RemoveController(42), 42);
  EXPECT_EQ(manager.GetControllerCount(), 0u);
  SDL_Quit();
}

} // namespace
