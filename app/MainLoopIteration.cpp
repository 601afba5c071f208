/*
 * Runs the player's loop one turn at a time. Queued SDL events pass through the loop's input
 * chain; its last consumer forwards key and controller events at once but only notes mouse changes
 * in the process-wide TMainLoopState. Once the queue is drained, the iteration dispatches the
 * noted position and button code, updates, paints and sleeps out the rest of the frame. A hidden
 * window skips all of that and waits for an event. Without a target nothing runs, and a fallen
 * running flag leads to the shutdown at the end of the iteration.
 */
#include "app/MainLoopIteration.h"

#include <algorithm>
#include <cmath>

#include "game/MasterControl.h"
#include "game/services/AppServices.h"
#include "foundation/TextConvert.h"

namespace {
TMainLoop& Loop() { return TProcessWide<TMainLoop>::Instance(); }

constexpr int32_t kProfilePaint = 3;
// Covers the left and the right key, so testing for non-zero accepts either.
constexpr int32_t kAltMask = 0x300;
constexpr int32_t kCtrlMask = 0xC0;

bool CtrlHeld() { return (SDL_GetModState() & kCtrlMask) != 0; }

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives 32.
uint32_t Since(uint32_t ticks) { return Loop().target->Ticks() - ticks; }

bool HoldTimeReached() {
  // Both sides are widened because comparing unsigned with signed would turn a negative hold time
  // into a huge one; here it counts as reached at once.
  return static_cast<int64_t>(Since(MainLoopState().pressTicks)) >= static_cast<int64_t>(Loop().target->HoldTime());
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
      MainLoopState().windowVisible = true;
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      MainLoopState().windowVisible = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Loop().target->WindowExposed();
      break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Loop().target->WindowResized();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      MainLoopState().focus = true;
      // Lifts only the pause that losing the focus set; an engine already paused at that moment
      // stays paused.
      if (!MainLoopState().savedEnginePause) {
        EnginePause().engineUpdate = false;
        EnginePause().mainLoops = false;
      }
      Loop().target->ResumeAllSounds();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // With the setting off, the focus flag stays true too, so the wheel and the engine go on in
      // the background.
      if (!MainLoopState().pauseOnFocusLost) break;
      MainLoopState().focus = false;
      Loop().target->PauseAllSounds();
      // Must be saved before the next line overwrites the flag.
      MainLoopState().savedEnginePause = EnginePause().engineUpdate;
      EnginePause().engineUpdate = true;
      EnginePause().mainLoops = true;
      break;
    default:
      break;
  }
}

// The pointer relative to the viewport, kept inside it (the system cursor is
// put back when it left), scaled to game coordinates. A viewport without
// area has no game point: the position stays as it was.
void HandleMouseMotion(const SDL_MouseMotionEvent& event) {
  const TRect viewport = Loop().target->Viewport();
  if (viewport.width <= 0 || viewport.height <= 0) return;
  int32_t x = event.x - viewport.x;
  int32_t y = event.y - viewport.y;
  const int32_t clampedX = std::clamp(x, 0, viewport.width - 1);
  const int32_t clampedY = std::clamp(y, 0, viewport.height - 1);
  if (clampedX != x || clampedY != y) {
    x = clampedX;
    y = clampedY;
    Loop().target->WarpMouse(TPoint(viewport.x + x, viewport.y + y));
  }
  const TSize game = Loop().target->GameSize();
  // The product is formed in 64 bits so it cannot overflow. For a game 1280 wide in a viewport
  // 1920 wide, x = 960 gives 640, and the last pixel, 1919, gives 1279.
  MainLoopState().mousePosition.x = static_cast<int32_t>(static_cast<int64_t>(game.width) * x / viewport.width);
  MainLoopState().mousePosition.y = static_cast<int32_t>(static_cast<int64_t>(game.height) * y / viewport.height);
}

// Nothing is dispatched here. There is one slot for the code, so a later button or wheel event of
// the same iteration replaces an earlier one.
void HandleMouseButton(const SDL_MouseButtonEvent& event, bool down) {
  // SDL also reports touches as mouse events under this id; those are ignored.
  if (event.which == SDL_TOUCH_MOUSEID) return;
  switch (event.button) {
    case SDL_BUTTON_LEFT:
      if (CtrlHeld()) {
        // Ctrl turns the left button into the right one; such a press starts neither the stopwatch
        // nor the hold.
        MainLoopState().pendingMouseCode = down ? kMouseRightDown : kMouseRightUp;
      } else if (down) {
        // The second press of a double click is left to its release.
        if (event.clicks != 0 && event.clicks % 2 == 0) break;
        MainLoopState().pendingMouseCode = kMouseLeftDown;
        MainLoopState().pressTicks = Loop().target->Ticks();
        // Arms the hold notice, which MainLoopIteration sends once if the button is still down
        // when the hold time is reached.
        MainLoopState().holdPending = true;
      } else if (HoldTimeReached()) {
        // The end of a hold is no click: releaseTicks stays untouched, so it does not start a
        // double click.
        MainLoopState().pendingMouseCode = kMouseLeftUpAfterHold;
        MainLoopState().holdPending = false;
      } else {
        // Either the time between releases or SDL's own even click count makes a double click.
        // Releases at 1000 and 1300 ms are 300 apart, below 450, and count as one.
        const bool doubleClick = Since(MainLoopState().releaseTicks) < kDoubleClickMs || (event.clicks != 0 && event.clicks % 2 == 0);
        MainLoopState().pendingMouseCode = doubleClick ? kMouseDoubleClick : kMouseLeftUp;
        MainLoopState().holdPending = false;
        MainLoopState().releaseTicks = Loop().target->Ticks();
      }
      break;
    case SDL_BUTTON_RIGHT:
      MainLoopState().pendingMouseCode = down ? kMouseRightDown : kMouseRightUp;
      break;
    case SDL_BUTTON_MIDDLE:
      MainLoopState().pendingMouseCode = down ? kMouseMiddleDown : kMouseMiddleUp;
      break;
    default:
      break;
  }
}

void HandleMouseWheel(const SDL_MouseWheelEvent& event) {
  if (!MainLoopState().focus) return;
  // A purely horizontal turn has y = 0 and leaves the pending code alone.
  if (event.y > 0) MainLoopState().pendingMouseCode = kMouseWheelUp;
  if (event.y < 0) MainLoopState().pendingMouseCode = kMouseWheelDown;
}

// The stick direction scaled to a length of 100; the current character walks
// one step's distance along it. A released stick leaves one more step with
// direction (0, 0): the character walks to where it stands.
void StepDirectCharacterControl() {
  if (Loop().target->IsCutsceneRunning()) return;
  TPoint& direction = MainLoopState().direction;
  if (direction.x == 0 && direction.y == 0 && !MainLoopState().directionStopPending) return;
  // A hundredth of the length, so dividing by it scales the vector to 100: (300, 400) has length
  // 500, the divisor is 5 and the result (60, 80).
  const double length = std::sqrt(static_cast<double>(direction.x) * direction.x +
                                  static_cast<double>(direction.y) * direction.y) /
                        100.0;
  // Reached with a zero direction when only the stop is pending; dividing would be by zero.
  if (length == 0.0) {
    direction = TPoint(0, 0);
  } else {
    direction.x = static_cast<int32_t>(std::trunc(direction.x / length));
    direction.y = static_cast<int32_t>(std::trunc(direction.y / length));
  }
  // Cleared before the character is asked for, so the stop is used up even when there is none.
  MainLoopState().directionStopPending = false;
  TPoint position;
  int32_t speed = 0;
  float size = 0.0f;
  if (!Loop().target->GetCurrentCharacterMotion(position, speed, size)) return;
  const auto step = [&](int32_t from, int32_t d) {
    // With size 1, speed 3000 and direction 100 the step is 300000 * 0.02 / 30 / 100 = 2, so 200
    // becomes 202.
    return static_cast<int32_t>(std::trunc(from + size * static_cast<float>(speed * d) * 0.02 / 30 / 100));
  };
  Loop().target->WalkCurrentCharacterDirectly(TPoint(step(position.x, direction.x), step(position.y, direction.y)));
}

void Dispatch(int32_t code) { Loop().target->MouseMoveHandler(code, MainLoopState().mousePosition); }

void EndProgram() {
  if (Loop().target->IsVideoPlaying()) Loop().target->StopVideo();
  Loop().target->Shutdown();
}
}  // namespace


namespace {
// The state a loop starts with: the stopwatches started now, the scripts'
// focus setting of the state installed before.
std::unique_ptr<TMainLoopState> StartState(TMainLoopTarget* target) {
  auto state = std::make_unique<TMainLoopState>();
  if (const TMainLoopState* previous = TProcessWide<TMainLoopState>::Get()) {
    state->pauseOnFocusLost = previous->pauseOnFocusLost;
  }
  // Without a target there is no clock to read, and the stopwatches keep their defaults.
  if (target) {
    state->pressTicks = target->Ticks();
    state->releaseTicks = state->pressTicks;
    state->frameTicks = state->pressTicks;
  }
  return state;
}
}  // namespace

namespace {
// The game's input: the last consumer of the chain, which takes every event.
bool HandleGameEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Only lowers the flag; MainLoopIteration ends the program after finishing its current turn.
      MainLoopState().running = false;
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
      // The key still goes to the key handler below after switching the mode.
      if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & kAltMask) != 0) Loop().target->ToggleFullscreen();
      Loop().target->KeyEventHandler(kKeyDown, std::u16string(), event.key.keysym.sym, event.key.keysym.mod,
                               event.key.repeat != 0);
      break;
    case SDL_KEYUP:
      Loop().target->KeyEventHandler(kKeyUp, std::u16string(), event.key.keysym.sym, event.key.keysym.mod, false);
      break;
    case SDL_TEXTINPUT:
      Loop().target->KeyEventHandler(kKeyText, FromUtf8(event.text.text), 0, 0, false);
      break;
    case SDL_MOUSEMOTION:
      HandleMouseMotion(event.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      HandleMouseButton(event.button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEWHEEL:
      HandleMouseWheel(event.wheel);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.axis <= SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        Loop().target->OnControllerAxis(event.caxis.axis, event.caxis.value, event.caxis.which);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      Loop().target->OnControllerButtonDown(event.cbutton, event.cbutton.which);
      break;
    case SDL_CONTROLLERBUTTONUP:
      Loop().target->OnControllerButtonUp(event.cbutton, event.cbutton.which);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // The value OpenController returns travels in the modifiers argument. For an added device
      // SDL gives a device index, for a removed one the instance id.
      Loop().target->KeyEventHandler(kControllerAdded, std::u16string(), 0, Loop().target->OpenController(event.cdevice.which),
                               false);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      // The handler hears of the removal before the controller is closed.
      Loop().target->KeyEventHandler(kControllerRemoved, std::u16string(), 0, event.cdevice.which, false);
      Loop().target->CloseController(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMAPPED:
      Loop().target->KeyEventHandler(kControllerRemapped, std::u16string(), 0, event.cdevice.which, false);
      break;
    default:
      break;
  }
  return true;
}
}  // namespace

TMainLoop::TMainLoop(TMainLoopTarget* loopTarget) : target(loopTarget), state(StartState(loopTarget)) {
  if (!target) return;
  // The handlers capture `this`, so the chain is tied to this object's address and lifetime.
  input.Register(kInputDeveloperWindows, [this](const SDL_Event& event) {
    return target->OfferEventToDeveloperWindows(event);
  });
  input.Register(kInputMovie, [this](const SDL_Event& event) {
    return target->IsVideoPlaying() && target->OfferEventToVideo(event);
  });
  input.Register(kInputVideoEvents, [this](const SDL_Event& event) {
    if (target->IsVideoPlaying()) target->OnVideoEvent(event);
    return false;
  });
  input.Register(kInputGame, &HandleGameEvent);
}

void HandleMainLoopEvent(const SDL_Event& event) { static_cast<void>(Loop().input.Offer(event)); }

void MainLoopIteration() {
  if (!MainLoopState().running || !Loop().target) return;
  Loop().target->BeginIteration();
  SDL_ShowCursor(SDL_DISABLE);
  // SDL_PeepEvents takes events without pumping, so the loop below drains what this one call
  // gathered.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleMainLoopEvent(event);

  if (!MainLoopState().windowVisible) {
    // Blocks instead of spinning; with a null argument SDL leaves the event in the queue for the
    // next iteration.
    SDL_WaitEvent(nullptr);
  } else {
    MainLoopState().frameTicks = Loop().target->Ticks();
    const TSize game = Loop().target->GameSize();
    // cursorDelta moves the pointer every shown frame. The inner max keeps the upper bound from
    // falling below 0, for which std::clamp is undefined.
    MainLoopState().mousePosition.x = std::clamp(MainLoopState().mousePosition.x + MainLoopState().cursorDelta.x, 0, std::max(game.width, 0));
    MainLoopState().mousePosition.y = std::clamp(MainLoopState().mousePosition.y + MainLoopState().cursorDelta.y, 0, std::max(game.height, 0));
    StepDirectCharacterControl();

    // Sent every shown frame, even without movement, and ahead of the hold and button codes, which
    // use the same position.
    Dispatch(kMouseMove);
    if (MainLoopState().holdPending && HoldTimeReached()) {
      // Lowered before the dispatch, so one press reports its hold once.
      MainLoopState().holdPending = false;
      Dispatch(kMouseHoldReached);
    }
    // Asked in every shown frame; a discarded code is dropped, not postponed, since the slot is
    // emptied below either way.
    const bool discard = Loop().target->TakeDiscardPendingMouseEvent();
    if (!discard && MainLoopState().pendingMouseCode != kMouseNone) Dispatch(MainLoopState().pendingMouseCode);
    MainLoopState().pendingMouseCode = kMouseNone;

    // Without the focus the engine update pauses for this frame only.
    TDeveloperToolsService& tools = *AppServices().devtools;
    tools.ProfilerBeginSample(kProfileGameControl, "MainLoop");
    Loop().target->MainLoop(!MainLoopState().focus);
    tools.ProfilerEndSample(kProfileGameControl);
    tools.ProfilerBeginSample(kProfilePaint, "Paint");
    Loop().target->Paint();
    tools.ProfilerEndSample(kProfilePaint);

    Loop().target->EndIteration();
    // Taken before the sleep, so the recorded time is that of the work alone.
    RecordFrameTime(MainLoopState(), Since(MainLoopState().frameTicks));
    if (Loop().target->IsQuitRequested()) MainLoopState().running = false;
    if ((Loop().target->WindowFlags() & SDL_WINDOW_MINIMIZED) != 0) {
      Loop().target->Delay(kMinimizedDelayMs);
    } else {
      const uint32_t period = Loop().target->FramePeriodMs();
      const uint32_t taken = Since(MainLoopState().frameTicks);
      // A period of 16 with 5 taken sleeps 11. The test also keeps the unsigned difference from
      // wrapping after a slow frame.
      if (taken < period) Loop().target->Delay(period - taken);
    }
  }
  // Runs once, since later calls return at the guard on top.
  if (!MainLoopState().running) EndProgram();
}
