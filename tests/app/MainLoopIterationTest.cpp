// The main-loop iteration driven by events pushed into SDL's queue (dummy
// video driver) and a recording target: mouse codes and positions, window
// and focus state, keys, quit and the minimised-window delay.
#include "app/MainLoopIteration.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>
#include <optional>
#include <string>

#include "game/GameControl.h"

namespace {

// One KeyEventHandler call, kept by value so a test can check it after the iteration has ended.
// For the controller kinds the tests find the instance id in `modifiers`.
struct TRecordedKey {
  int32_t kind;
  std::u16string text;
  int32_t keyCode;
  int32_t modifiers;
  bool repeat;
};

// Plays the game's part for the loop. The plain fields are answers a test sets before an
// iteration; the vectors and counters hold what the loop called, in call order, for checks
// afterwards.
class TRecordingTarget : public TMainLoopTarget {
 public:
  // A clock that stands still unless a test moves it, so gaps such as 449 and 450 ms are exact
  // however slow the machine is.
  uint32_t ticks = 10000;
  int32_t holdTime = 500;
  TSize game = TSize(640, 480);
  TRect viewport = TRect(0, 0, 640, 480);
  bool discard = false;
  bool quitRequested = false;
  uint32_t windowFlags = 0;
  std::vector<int32_t> codes;  // every code but the moves
  int32_t moves = 0;
  TPoint lastPosition;
  std::vector<TPoint> warps;
  std::vector<TRecordedKey> keys;
  int32_t toggles = 0, resizes = 0, exposes = 0, pauses = 0, resumes = 0, shutdowns = 0, mainLoops = 0, paints = 0;
  bool pauseSeenByMainLoop = false;

  uint32_t Ticks() override { return ticks; }
  TSize GameSize() override { return game; }
  TRect Viewport() override { return viewport; }
  int32_t HoldTime() override { return holdTime; }
  void MouseMoveHandler(int32_t code, TPoint position) override {
    lastPosition = position;
    // Moves are counted apart because iterations report one even when no motion event came in;
    // mixed into `codes` they would sit between the button codes that the tests compare as a whole
    // list.
    if (code == kMouseMove) {
      ++moves;
    } else {
      codes.push_back(code);
    }
  }
  void KeyEventHandler(int32_t kind, const std::u16string& text, int32_t keyCode, int32_t modifiers,
                       bool repeat) override {
    keys.push_back({kind, text, keyCode, modifiers, repeat});
  }
  void WarpMouse(TPoint point) override { warps.push_back(point); }
  void ToggleFullscreen() override { ++toggles; }
  void WindowResized() override { ++resizes; }
  void WindowExposed() override { ++exposes; }
  uint32_t WindowFlags() override { return windowFlags; }
  void PauseAllSounds() override { ++pauses; }
  void ResumeAllSounds() override { ++resumes; }
  // Answers with the flag and clears it in the same step, so setting `discard` once affects a
  // single query and later iterations deliver their codes again.
  bool TakeDiscardPendingMouseEvent() override { return std::exchange(discard, false); }
  void MainLoop(bool pauseEngineUpdate) override {
    ++mainLoops;
    // The pause can arrive as the argument or through the process-wide flag; either one counts as
    // a paused update here.
    pauseSeenByMainLoop = pauseEngineUpdate || EnginePause().engineUpdate;
  }
  void Paint() override { ++paints; }
  bool IsQuitRequested() override { return quitRequested; }
  void Shutdown() override { ++shutdowns; }

  bool cutscene = false;
  TPoint characterPosition = TPoint(100, 100);
  std::vector<TPoint> walks;
  bool IsCutsceneRunning() override { return cutscene; }
  // The speed and size are fixed because the expected walk targets are worked out from them. The
  // position is not moved by a walk, so each step starts again from `characterPosition`.
  bool GetCurrentCharacterMotion(TPoint& position, int32_t& speed, float& size) override {
    position = characterPosition;
    speed = 3000;
    size = 2.0f;
    return true;
  }
  void WalkCurrentCharacterDirectly(TPoint point) override { walks.push_back(point); }

  std::vector<std::array<int32_t, 3>> axes;  // axis, value, instance
  std::vector<std::pair<bool, int32_t>> buttons;  // down, button
  std::vector<int32_t> opened, closed;
  void OnControllerAxis(int32_t axis, int32_t value, int32_t instance) override {
    axes.push_back({axis, value, instance});
  }
  void OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t) override {
    buttons.emplace_back(true, event.button);
  }
  void OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t) override {
    buttons.emplace_back(false, event.button);
  }
  int32_t OpenController(int32_t deviceIndex) override {
    opened.push_back(deviceIndex);
    // The instance id is kept different from the device index (index 1 becomes 41), so a test can
    // tell which of the two the loop passes on.
    return 40 + deviceIndex;
  }
  void CloseController(int32_t instance) override { closed.push_back(instance); }
};

// Brings up SDL and a loop over a recording target for each test. SDL's queue and modifier state,
// the pause flags and the loop state are all shared by the process, so they are put back between
// tests; otherwise one test's leftovers would change the next one's result.
class MainLoopIterationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Starting the video system can queue events of its own; without the flush they would be
    // handled in the test's first iteration.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_SetModState(KMOD_NONE);
    EnginePause().engineUpdate = false;
    EnginePause().mainLoops = false;
    // The loop is built only here, not with the fixture, so that SDL is already running and the
    // pause flags are down when it starts.
    loop.emplace(&target);
  }
  void TearDown() override {
    // The loop goes first, while SDL and the target still exist; the shared state is reset after
    // it, so nothing the loop does on its way out can undo the reset.
    loop.reset();
    // The loop keeps the scripts' focus setting across targets: the defaults
    // come back here, for the tests after this one.
    MainLoopState() = TMainLoopState();
    SDL_SetModState(KMOD_NONE);
    EnginePause().engineUpdate = false;
    EnginePause().mainLoops = false;
    SDL_Quit();
  }

  // SDL copies the event into its queue, so passing the address of the parameter is enough. A
  // result of 1 means queued; 0 would mean filtered out. A failed assertion here leaves only this
  // helper, and the test body goes on.
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  // `clicks` is the click count SDL itself attaches to a button event: 2 marks the second press
  // and release of a double click.
  static void PushButton(bool down, uint8_t button, uint8_t clicks = 1) {
    // Zeroing leaves `which` at 0, an ordinary mouse. This matters because buttons with
    // SDL_TOUCH_MOUSEID are ignored by the loop.
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    Push(event);
  }
  static void PushMotion(int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    Push(event);
  }
  static void PushWindow(uint8_t windowEvent) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = windowEvent;
    Push(event);
  }
  static void PushWheel(int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    Push(event);
  }
  static void PushKey(bool down, SDL_Keycode key, uint16_t mod, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat ? 1 : 0;
    Push(event);
  }
  // A left click of its own iteration, `ms` after the last one.
  void Iterate(uint32_t ms = 0) {
    // The clock moves before the iteration, so `ms` is the gap the loop measures since the
    // previous one, and events pushed beforehand are handled at the new time.
    target.ticks += ms;
    MainLoopIteration();
  }

  // Declared before `loop`, which holds a pointer to it: members are destroyed in reverse order,
  // so the target outlives the loop even if TearDown did not clear it.
  TRecordingTarget target;
  std::optional<TProcessWideScope<TMainLoop>> loop;
};

// Four iterations at ticks 11000, 11100, 11200 and 11300 give only three button codes. The second
// press, marked with a click count of 2, produces none, and its release becomes the double click
// in place of a plain up.
TEST_F(MainLoopIterationTest, TwoQuickLeftClicksGiveDownUpThenDoubleClick) {
  PushButton(true, SDL_BUTTON_LEFT, 1);
  Iterate(1000);
  PushButton(false, SDL_BUTTON_LEFT, 1);
  Iterate(100);
  PushButton(true, SDL_BUTTON_LEFT, 2);  // the second press of a double click
  Iterate(100);
  PushButton(false, SDL_BUTTON_LEFT, 2);
  Iterate(100);
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseLeftDown, kMouseLeftUp, kMouseDoubleClick}));
  EXPECT_EQ(target.moves, 4);
}

// Every event here has a click count of 1, so only time decides. The gap runs from the first
// release to the second and the limit is exclusive: 449 ms is a double click, 450 ms is an
// ordinary release.
TEST_F(MainLoopIterationTest, ReleaseWithin450MsIsADoubleClickEvenWithoutClickCount) {
  struct Case {
    uint32_t gapMs;
    int32_t secondRelease;
  };
  for (const Case c : {Case{449, kMouseDoubleClick}, Case{450, kMouseLeftUp}}) {
    // Each case gets its own loop and 5000 ms more on the clock, well past the 450 ms limit, so
    // the clicks of the first case cannot pair with those of the second.
    const TProcessWideScope<TMainLoop> fresh(&target);
    target.codes.clear();
    target.ticks += 5000;
    PushButton(true, SDL_BUTTON_LEFT);
    PushButton(false, SDL_BUTTON_LEFT);
    // Press and release fall into one iteration, which is why the expected list starts with an up
    // and has no down before it.
    Iterate();
    PushButton(true, SDL_BUTTON_LEFT);
    Iterate(c.gapMs);
    PushButton(false, SDL_BUTTON_LEFT);
    Iterate();
    EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseLeftUp, kMouseLeftDown, c.secondRelease})) << c.gapMs;
  }
}

// The press is at tick 11000 and the hold time is 500. At 11499 nothing happens, at 11500 the hold
// is reported, and at 11600 it is not reported again. The release at 11610 then has its own code,
// so the game can tell it from the end of a click.
TEST_F(MainLoopIterationTest, HoldingPastTheHoldTimeGivesSixWhileDownAndFiveOnRelease) {
  PushButton(true, SDL_BUTTON_LEFT);
  Iterate(1000);
  Iterate(target.holdTime - 1);
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseLeftDown}));
  Iterate(1);
  Iterate(100);
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseLeftDown, kMouseHoldReached}));
  PushButton(false, SDL_BUTTON_LEFT);
  Iterate(10);
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseLeftDown, kMouseHoldReached, kMouseLeftUpAfterHold}));
  // The release must end the hold as well, or a later iteration with no button down could still
  // report one.
  EXPECT_FALSE(MainLoopState().holdPending);
}

TEST_F(MainLoopIterationTest, CtrlLeftClickIsARightClickAndLeavesTheStopwatches) {
  // Read before any click, since the point is that these values stay the same: a press turned into
  // a right click must not count toward a left hold or a left double click.
  const uint32_t press = MainLoopState().pressTicks, release = MainLoopState().releaseTicks;
  // The pushed button events carry no modifiers, so Ctrl is set in SDL's global keyboard state.
  SDL_SetModState(KMOD_LCTRL);
  PushButton(true, SDL_BUTTON_LEFT);
  Iterate(1000);
  PushButton(false, SDL_BUTTON_LEFT);
  Iterate(1000);
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseRightDown, kMouseRightUp}));
  EXPECT_EQ(MainLoopState().pressTicks, press);
  EXPECT_EQ(MainLoopState().releaseTicks, release);
  EXPECT_FALSE(MainLoopState().holdPending);
}

// An iteration delivers one button code at most. A press and a release handled together leave only
// the release, so the table below gives each event an iteration of its own. The X1 pair adds
// nothing: six events, four codes.
TEST_F(MainLoopIterationTest, OtherButtonsAndTheLastEventOfAnIterationWins) {
  PushButton(true, SDL_BUTTON_LEFT);
  PushButton(false, SDL_BUTTON_LEFT);
  Iterate(1000);
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseLeftUp}));
  target.codes.clear();
  const std::pair<uint8_t, bool> events[] = {{SDL_BUTTON_RIGHT, true},  {SDL_BUTTON_RIGHT, false},
                                             {SDL_BUTTON_MIDDLE, true}, {SDL_BUTTON_MIDDLE, false},
                                             {SDL_BUTTON_X1, true},     {SDL_BUTTON_X1, false}};
  for (const auto& [button, down] : events) {
    PushButton(down, button);
    Iterate(1000);
  }
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseRightDown, kMouseRightUp, kMouseMiddleDown, kMouseMiddleUp}));
}

TEST_F(MainLoopIterationTest, TouchButtonsAreIgnoredAndADiscardDropsThePendingCode) {
  SDL_Event touch{};
  touch.type = SDL_MOUSEBUTTONDOWN;
  // SDL marks mouse events it makes up from touches with this id. The loop must skip them, so
  // neither a code nor a pending hold may result.
  touch.button.which = SDL_TOUCH_MOUSEID;
  touch.button.button = SDL_BUTTON_LEFT;
  Push(touch);
  Iterate(1000);
  // The right press is a valid event, but the discard drops its code before the game's handler is
  // called.
  target.discard = true;
  PushButton(true, SDL_BUTTON_RIGHT);
  Iterate(1000);
  EXPECT_TRUE(target.codes.empty());
  EXPECT_FALSE(MainLoopState().holdPending);
}

// Only the sign of the wheel value counts: 1 gives one up, -2 gives a single down, and 0 gives
// nothing. The last wheel event comes after the focus loss and is dropped.
TEST_F(MainLoopIterationTest, WheelCodesOnlyWithFocus) {
  PushWheel(1);
  Iterate();
  PushWheel(-2);
  Iterate();
  PushWheel(0);
  Iterate();
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  Iterate();
  PushWheel(1);
  Iterate();
  EXPECT_EQ(target.codes, (std::vector<int32_t>{kMouseWheelUp, kMouseWheelDown}));
}

// A pointer is clamped to the viewport, shifted by its origin and scaled to the game size,
// rounding down. With 1280x960 shown as 640x480, 1279 becomes 639.5 and so 639, the last column.
// If clamping changed the pointer, the mouse is warped to the clamped point in window coordinates:
// (5000, 100) goes to (1279, 100).
TEST_F(MainLoopIterationTest, MotionIsScaledClampedAndWarped) {
  struct Case {
    TRect viewport;
    TPoint pointer;
    TPoint game;
    bool warped;
    TPoint warp;
  };
  const Case cases[] = {
      {TRect(0, 0, 1280, 960), TPoint(640, 480), TPoint(320, 240), false, {}},
      {TRect(0, 0, 1280, 960), TPoint(1279, 959), TPoint(639, 479), false, {}},
      {TRect(0, 0, 1280, 960), TPoint(5000, 100), TPoint(639, 50), true, TPoint(1279, 100)},
      {TRect(100, 20, 640, 480), TPoint(50, 10), TPoint(0, 0), true, TPoint(100, 20)},
      {TRect(100, 20, 640, 480), TPoint(420, 260), TPoint(320, 240), false, {}},
  };
  for (const Case& c : cases) {
    target.viewport = c.viewport;
    target.warps.clear();
    PushMotion(c.pointer.x, c.pointer.y);
    Iterate();
    EXPECT_EQ(target.lastPosition, c.game) << c.pointer.x << "," << c.pointer.y;
    // Fatal on a mismatch, because the next check reads the first element and would run past an
    // empty list.
    ASSERT_EQ(target.warps.size(), c.warped ? 1u : 0u) << c.pointer.x << "," << c.pointer.y;
    if (c.warped) {
      EXPECT_EQ(target.warps[0], c.warp);
    }
  }
}

TEST_F(MainLoopIterationTest, ZeroSizeViewportKeepsThePosition) {
  PushMotion(320, 240);
  Iterate();
  // Scaling divides by the viewport size, so an empty or negative side must leave the last
  // position in place and cause no warp. One bad side is enough, hence the first two cases.
  for (const TRect viewport : {TRect(0, 0, 0, 480), TRect(0, 0, 640, 0), TRect(0, 0, -5, -5)}) {
    target.viewport = viewport;
    PushMotion(10, 10);
    Iterate();
    EXPECT_EQ(target.lastPosition, TPoint(320, 240));
  }
  EXPECT_TRUE(target.warps.empty());
}

// The delta moves the game position directly and its upper bound is the size itself, so x may
// reach 640 and y 480, one past the last pixel that pointer motion can give. The second step
// starts from (0, 480): 700 is cut to 640, and 480 - 1 gives 479.
TEST_F(MainLoopIterationTest, CursorDeltaIsClampedToTheGameSizeInclusive) {
  MainLoopState().cursorDelta = TPoint(-10, 1000);
  Iterate();
  EXPECT_EQ(target.lastPosition, TPoint(0, 480));
  MainLoopState().cursorDelta = TPoint(700, -1);
  Iterate();
  EXPECT_EQ(target.lastPosition, TPoint(640, 479));
}

// Losing focus raises both pause flags and pauses the sounds in the same iteration, early enough
// for that iteration's update to see the pause. Gaining it back undoes all of this, again before
// the update.
TEST_F(MainLoopIterationTest, FocusLossPausesAndGainResumes) {
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  Iterate();
  EXPECT_EQ(target.pauses, 1);
  EXPECT_FALSE(MainLoopState().focus);
  EXPECT_TRUE(EnginePause().engineUpdate);
  EXPECT_TRUE(EnginePause().mainLoops);
  EXPECT_TRUE(target.pauseSeenByMainLoop);
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  Iterate();
  EXPECT_EQ(target.resumes, 1);
  EXPECT_TRUE(MainLoopState().focus);
  EXPECT_FALSE(EnginePause().engineUpdate);
  EXPECT_FALSE(EnginePause().mainLoops);
  EXPECT_FALSE(target.pauseSeenByMainLoop);
}

// The engine is already paused when the focus goes, and the return must not release that pause.
// Both events are handled in order within one iteration; the sounds still resume, and both flags
// end up raised.
TEST_F(MainLoopIterationTest, AScriptPauseSurvivesAFocusRoundTrip) {
  EnginePause().engineUpdate = true;
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  Iterate();
  EXPECT_TRUE(EnginePause().engineUpdate);
  EXPECT_TRUE(EnginePause().mainLoops);
  EXPECT_EQ(target.resumes, 1);
}

// With the setting off, a loss is ignored completely: even `focus` stays true. A gain is still
// acted on, so it resumes the sounds and lowers `mainLoops` although no loss had raised it.
TEST_F(MainLoopIterationTest, WithoutPauseOnFocusLostOnlyTheGainActs) {
  MainLoopState().pauseOnFocusLost = false;
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  Iterate();
  EXPECT_EQ(target.pauses, 0);
  EXPECT_TRUE(MainLoopState().focus);
  EXPECT_FALSE(EnginePause().engineUpdate);
  EXPECT_FALSE(EnginePause().mainLoops);
  EnginePause().mainLoops = true;  // set by a script
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  Iterate();
  EXPECT_EQ(target.resumes, 1);
  EXPECT_FALSE(EnginePause().mainLoops);
}

// RESIZED and SIZE_CHANGED each count as a resize, which makes two, while MOVED calls nothing. The
// hidden part then shows that an iteration without a visible window skips both update and paint.
TEST_F(MainLoopIterationTest, ResizeAndVisibility) {
  PushWindow(SDL_WINDOWEVENT_RESIZED);
  PushWindow(SDL_WINDOWEVENT_SIZE_CHANGED);
  PushWindow(SDL_WINDOWEVENT_MOVED);
  PushWindow(SDL_WINDOWEVENT_EXPOSED);
  Iterate();
  EXPECT_EQ(target.resizes, 2);
  EXPECT_EQ(target.exposes, 1);
  PushWindow(SDL_WINDOWEVENT_HIDDEN);
  // The hidden window waits for the next event.
  std::thread shower([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PushWindow(SDL_WINDOWEVENT_SHOWN);
  });
  Iterate();
  shower.join();
  // The wait only notices the SHOWN event and leaves it in the queue, so the window still counts
  // as hidden until the next iteration handles it.
  EXPECT_FALSE(MainLoopState().windowVisible);
  EXPECT_EQ(target.mainLoops, 1);  // the hidden iteration skipped the update
  Iterate();  // takes the event that ended the wait
  EXPECT_TRUE(MainLoopState().windowVisible);
  EXPECT_EQ(target.mainLoops, 2);
  EXPECT_EQ(target.paints, 2);
}

// Of the four key events only the first toggles: it is a press, of Return, with Alt held. The
// release, the plain Return and Alt with another key do not. All four still reach the key handler,
// and the text event makes five.
TEST_F(MainLoopIterationTest, AltEnterTogglesFullscreenAndTheKeyStillArrives) {
  PushKey(true, SDLK_RETURN, KMOD_LALT, true);
  PushKey(false, SDLK_RETURN, KMOD_LALT);
  PushKey(true, SDLK_RETURN, KMOD_NONE);
  PushKey(true, SDLK_a, KMOD_RALT);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // Two UTF-8 bytes for one letter; the handler must receive them decoded to a single UTF-16 unit,
  // with key code 0 because text has no key.
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "\xc3\xa4");
  Push(text);
  Iterate();
  EXPECT_EQ(target.toggles, 1);
  ASSERT_EQ(target.keys.size(), 5u);
  EXPECT_EQ(target.keys[0].kind, kKeyDown);
  EXPECT_EQ(target.keys[0].keyCode, SDLK_RETURN);
  EXPECT_EQ(target.keys[0].modifiers, KMOD_LALT);
  EXPECT_TRUE(target.keys[0].repeat);
  EXPECT_EQ(target.keys[1].kind, kKeyUp);
  EXPECT_FALSE(target.keys[1].repeat);
  EXPECT_EQ(target.keys[4].kind, kKeyText);
  EXPECT_EQ(target.keys[4].text, u"\u00e4");
  EXPECT_EQ(target.keys[4].keyCode, 0);
}

TEST_F(MainLoopIterationTest, QuitShutsDownOnce) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  Iterate();
  EXPECT_EQ(target.shutdowns, 1);
  EXPECT_EQ(target.mainLoops, 1);  // the iteration that sees the quit still finishes its frame
  Iterate();
  Iterate();
  EXPECT_EQ(target.shutdowns, 1);
  EXPECT_EQ(target.mainLoops, 1);
}

// The request is polled rather than sent as an event and stays true afterwards. Shutdown still
// runs only once, because the loop has stopped running by the third call.
TEST_F(MainLoopIterationTest, AQuitRequestShutsDownOnce) {
  Iterate();
  target.quitRequested = true;
  Iterate();
  Iterate();
  EXPECT_EQ(target.shutdowns, 1);
  EXPECT_FALSE(MainLoopState().running);
}

TEST_F(MainLoopIterationTest, AMinimisedWindowWaitsEachIteration) {
  target.windowFlags = SDL_WINDOW_MINIMIZED;
  // The target's own clock does not advance here, so the wait is measured in real time. Only a
  // lower bound is checked, which a slow machine cannot break.
  const auto start = std::chrono::steady_clock::now();
  Iterate();
  Iterate();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(2 * kMinimizedDelayMs));
}

// A shown frame that ends before its period sleeps the rest; one that took
// the period or longer (a buffer swap that waited for the display) does not.
TEST_F(MainLoopIterationTest, AShownFrameSleepsWhatIsLeftOfItsPeriod) {
  // Painting and delaying both advance the fake clock, so the loop sees frames of an exact length
  // and nothing really sleeps. With a period of 16 and a paint of 3, 13 ms are left to sleep.
  struct TPacedTarget : TRecordingTarget {
    uint32_t period = 16;
    uint32_t paintTakes = 3;
    std::vector<uint32_t> delays;
    uint32_t FramePeriodMs() override { return period; }
    void Paint() override { ticks += paintTakes; }
    void Delay(uint32_t ms) override {
      delays.push_back(ms);
      ticks += ms;
    }
  } paced;
  const TProcessWideScope<TMainLoop> loopOfPaced(&paced);
  MainLoopIteration();
  EXPECT_EQ(paced.delays, (std::vector<uint32_t>{13}));
  // A frame of exactly 16 ms has nothing left, and one of 40 is over its period. The times are
  // unsigned, so a plain 16 - 40 would wrap to an enormous delay.
  for (uint32_t takes : {16u, 40u}) {
    paced.paintTakes = takes;
    MainLoopIteration();
  }
  paced.period = 0;  // no pacing
  paced.paintTakes = 1;
  MainLoopIteration();
  EXPECT_EQ(paced.delays, (std::vector<uint32_t>{13}));
  paced.period = 16;
  // The paint takes 1 ms of 16, so pacing alone would ask for 15 more. The list must grow by the
  // minimised delay only.
  paced.windowFlags = SDL_WINDOW_MINIMIZED;  // the minimised wait, and nothing more
  MainLoopIteration();
  EXPECT_EQ(paced.delays, (std::vector<uint32_t>{13, kMinimizedDelayMs}));
}

// On the real clock an idle loop whose swaps do not wait sleeps most of the
// time: the thread's CPU time over a few hundred milliseconds of iterations
// is a small share of the time that passed (a loop that spins uses it all).
TEST_F(MainLoopIterationTest, AnIdleLoopCostsASmallShareOfACore) {
  struct TIdleTarget : TRecordingTarget {
    uint32_t Ticks() override { return SDL_GetTicks(); }
    uint32_t FramePeriodMs() override { return kDefaultFramePeriodMs; }
  } idle;
  const TProcessWideScope<TMainLoop> loopOfIdle(&idle);
  const auto cpuNow = [] {
    timespec now = {};
    // This clock counts only the time the calling thread spends on a processor; sleeping adds
    // nothing to it, and other threads do not disturb it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const auto cpuStart = cpuNow();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400)) MainLoopIteration();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = std::chrono::duration<double>(cpuNow() - cpuStart).count();
  EXPECT_LT(cpu / wall, 0.25) << cpu << " s of CPU in " << wall << " s";
  // Low use alone would also be met by a loop that had stopped, so at least one frame must have
  // been painted.
  EXPECT_GT(idle.paints, 0);
}

TEST_F(MainLoopIterationTest, TheStickWalksTheCharacterAndAReleaseStopsIt) {
  MainLoopState().direction = TPoint(30, 40);  // scaled to length 100: (60, 80)
  Iterate();
  // 100 + 2 * 3000 * 60 * 0.02 / 30 / 100 = 102.4, and 100 + 3.2 for y
  EXPECT_EQ(target.walks, (std::vector<TPoint>{TPoint(102, 103)}));
  EXPECT_EQ(MainLoopState().direction, TPoint(60, 80));
  MainLoopState().direction = TPoint(0, 0);
  // Letting go of the stick is a direction of zero plus this flag. The loop answers with one walk
  // to the character's own position, (100, 100), which ends the movement, and clears the flag, so
  // the second iteration adds no walk.
  MainLoopState().directionStopPending = true;
  Iterate();
  Iterate();
  EXPECT_EQ(target.walks, (std::vector<TPoint>{TPoint(102, 103), TPoint(100, 100)}));
  EXPECT_FALSE(MainLoopState().directionStopPending);
  // During a cutscene the stick must not move the character: the direction is set, yet the number
  // of walks stays at two.
  target.cutscene = true;
  MainLoopState().direction = TPoint(-5, 0);
  Iterate();
  EXPECT_EQ(target.walks.size(), 2u);
}

// Axis and button events go straight to their handlers, while the three device events also arrive
// as key events whose `modifiers` carry the instance id. All of them are handled in one iteration,
// in the order pushed.
TEST_F(MainLoopIterationTest, ControllerEventsReachTheGameControl) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERAXISMOTION;
  event.caxis.which = 3;
  event.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  event.caxis.value = -1200;
  Push(event);
  event.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1;  // not an axis of the game
  Push(event);
  // SDL_Event is a union, so it is cleared before another member is used; otherwise the axis
  // values would show through in the button fields.
  event = {};
  event.type = SDL_CONTROLLERBUTTONDOWN;
  event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  Push(event);
  event.type = SDL_CONTROLLERBUTTONUP;
  Push(event);
  event = {};
  event.type = SDL_CONTROLLERDEVICEADDED;
  // For an added device SDL passes a device index, while the remapped and removed events carry an
  // instance id. Opening index 1 returns 41 from the target, the id used by the two events that
  // follow.
  event.cdevice.which = 1;
  Push(event);
  event.type = SDL_CONTROLLERDEVICEREMAPPED;
  event.cdevice.which = 41;
  Push(event);
  event.type = SDL_CONTROLLERDEVICEREMOVED;
  Push(event);
  Iterate();
  EXPECT_EQ(target.axes, (std::vector<std::array<int32_t, 3>>{{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -1200, 3}}));
  EXPECT_EQ(target.buttons, (std::vector<std::pair<bool, int32_t>>{{true, SDL_CONTROLLER_BUTTON_A},
                                                                   {false, SDL_CONTROLLER_BUTTON_A}}));
  EXPECT_EQ(target.opened, std::vector<int32_t>{1});
  EXPECT_EQ(target.closed, std::vector<int32_t>{41});
  ASSERT_EQ(target.keys.size(), 3u);
  EXPECT_EQ(target.keys[0].kind, kControllerAdded);
  EXPECT_EQ(target.keys[0].modifiers, 41);
  EXPECT_EQ(target.keys[1].kind, kControllerRemapped);
  EXPECT_EQ(target.keys[1].modifiers, 41);
  EXPECT_EQ(target.keys[2].kind, kControllerRemoved);
}

// Runs without the fixture, because the setting has to be made while no loop exists yet. Starting
// a loop must not put the default back over it.
TEST(MainLoopFocusTest, TheFocusSettingOfScriptsSurvivesTheLoopStart) {
  TGameControl::SetPauseOnFocusLost(false);
  struct TNoTarget : TMainLoopTarget {
    TSize GameSize() override { return TSize(); }
    TRect Viewport() override { return TRect(); }
    int32_t HoldTime() override { return 0; }
    void Shutdown() override {}
  } target;
  {
    const TProcessWideScope<TMainLoop> loop(&target);
    EXPECT_FALSE(TGameControl::GetPauseOnFocusLost());
  }
  // Set back to true for the tests that run later in the same process; the check after it also
  // shows that the setter writes to the loop's shared state.
  TGameControl::SetPauseOnFocusLost(true);
  EXPECT_TRUE(MainLoopState().pauseOnFocusLost);
}

// The loop's input chain: a consumer above the game takes the events it
// wants before the game's input sees them; the others go on down to it.
TEST_F(MainLoopIterationTest, AConsumerAboveTheGameTakesItsEventBeforeTheGamesInput) {
  std::vector<int32_t> taken;
  // Handlers with a higher priority are asked first, so one above kInputMovie comes before the
  // game. Returning true takes the event and ends its way down. The handler refers to the local
  // `taken`, so no iteration may run once the test body is over.
  TProcessWide<TMainLoop>::Get()->input.Register(kInputMovie + 1, [&](const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || event.key.keysym.sym != SDLK_ESCAPE) return false;
    taken.push_back(event.key.keysym.sym);
    return true;
  });
  PushKey(true, SDLK_ESCAPE, 0);
  PushKey(true, SDLK_a, 0);
  Iterate();
  EXPECT_EQ(taken, std::vector<int32_t>{SDLK_ESCAPE});
  ASSERT_EQ(target.keys.size(), 1u);
  EXPECT_EQ(target.keys[0].keyCode, SDLK_a);
}

// While a video plays the chain offers an event to the movie player, then
// to the video's own events, then to the game: what the movie player takes
// goes no further; what it leaves reaches the video's events and the game.
TEST_F(MainLoopIterationTest, WhileAVideoPlaysTheMoviePlayerComesFirstAndTheVideosEventsBeforeTheGame) {
  // Writes the movie player, the video's events and the game's key handler into one list, so the
  // order between them can be checked and not just the number of calls. The movie player takes
  // only a pressed Escape.
  struct TVideoTarget : TRecordingTarget {
    bool playing = false;
    std::vector<std::string> offers;
    bool IsVideoPlaying() override { return playing; }
    bool OfferEventToVideo(const SDL_Event& event) override {
      offers.push_back("movie " + std::to_string(event.type));
      return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
    }
    void OnVideoEvent(const SDL_Event& event) override { offers.push_back("video " + std::to_string(event.type)); }
    void KeyEventHandler(int32_t kind, const std::u16string& text, int32_t keyCode, int32_t modifiers,
                         bool repeat) override {
      offers.push_back("game key " + std::to_string(keyCode));
      // The base version is still called, so `keys` is filled as in the other tests.
      TRecordingTarget::KeyEventHandler(kind, text, keyCode, modifiers, repeat);
    }
  };
  TVideoTarget video;
  TProcessWideScope<TMainLoop> videoLoop(&video);
  const std::string keyDown = std::to_string(SDL_KEYDOWN);

  PushKey(true, SDLK_ESCAPE, 0);
  MainLoopIteration();  // no video: the game alone
  EXPECT_EQ(video.offers, (std::vector<std::string>{"game key " + std::to_string(SDLK_ESCAPE)}));

  video.offers.clear();
  video.playing = true;
  PushKey(true, SDLK_ESCAPE, 0);
  PushKey(true, SDLK_a, 0);
  MainLoopIteration();
  // Escape gives only the first entry, since the movie player took it. The other key gives the
  // remaining three: offered to the movie player and left, shown to the video's events, then
  // handled by the game.
  EXPECT_EQ(video.offers, (std::vector<std::string>{"movie " + keyDown, "movie " + keyDown, "video " + keyDown,
                                                    "game key " + std::to_string(SDLK_a)}));
}

}  // namespace
