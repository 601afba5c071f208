#include "app/MainLoopIteration.h"

#include <algorithm>
#include <cmath>

#include "app/GameControl.h"
#include "app/services/AppServices.h"
#include "foundation/TextConvert.h"

namespace {
TMainLoopState gState;
TMainLoopTarget* gTarget = nullptr;

constexpr int32_t kProfilePaint = 3;
constexpr int32_t kAltMask = 0x300;
constexpr int32_t kCtrlMask = 0xC0;

bool CtrlHeld() { return (SDL_GetModState() & kCtrlMask) != 0; }

uint32_t Since(uint32_t ticks) { return gTarget->Ticks() - ticks; }

bool HoldTimeReached() {
  return static_cast<int64_t>(Since(gState.pressTicks)) >= static_cast<int64_t>(gTarget->HoldTime());
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
      gState.windowVisible = true;
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      gState.windowVisible = false;
      break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      gTarget->WindowResized();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      gState.focus = true;
      if (!gState.savedEnginePause) {
        pauseEngineUpdate = false;
        pauseMainLoops = false;
      }
      gTarget->ResumeAllSounds();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (!gState.pauseOnFocusLost) break;
      gState.focus = false;
      gTarget->PauseAllSounds();
      gState.savedEnginePause = pauseEngineUpdate;
      pauseEngineUpdate = true;
      pauseMainLoops = true;
      break;
    default:
      break;
  }
}

// The pointer relative to the viewport, kept inside it (the system cursor is
// put back when it left), scaled to game coordinates. A viewport without
// area has no game point: the position stays as it was.
void HandleMouseMotion(const SDL_MouseMotionEvent& event) {
  const TRect viewport = gTarget->Viewport();
  if (viewport.width <= 0 || viewport.height <= 0) return;
  int32_t x = event.x - viewport.x;
  int32_t y = event.y - viewport.y;
  const int32_t clampedX = std::clamp(x, 0, viewport.width - 1);
  const int32_t clampedY = std::clamp(y, 0, viewport.height - 1);
  if (clampedX != x || clampedY != y) {
    x = clampedX;
    y = clampedY;
    gTarget->WarpMouse(TPoint(viewport.x + x, viewport.y + y));
  }
  const TSize game = gTarget->GameSize();
  gState.mousePosition.x = static_cast<int32_t>(static_cast<int64_t>(game.width) * x / viewport.width);
  gState.mousePosition.y = static_cast<int32_t>(static_cast<int64_t>(game.height) * y / viewport.height);
}

void HandleMouseButton(const SDL_MouseButtonEvent& event, bool down) {
  if (event.which == SDL_TOUCH_MOUSEID) return;
  switch (event.button) {
    case SDL_BUTTON_LEFT:
      if (CtrlHeld()) {
        gState.pendingMouseCode = down ? kMouseRightDown : kMouseRightUp;
      } else if (down) {
        // The second press of a double click is left to its release.
        if (event.clicks != 0 && event.clicks % 2 == 0) break;
        gState.pendingMouseCode = kMouseLeftDown;
        gState.pressTicks = gTarget->Ticks();
        gState.holdPending = true;
      } else if (HoldTimeReached()) {
        gState.pendingMouseCode = kMouseLeftUpAfterHold;
        gState.holdPending = false;
      } else {
        const bool doubleClick = Since(gState.releaseTicks) < kDoubleClickMs || (event.clicks != 0 && event.clicks % 2 == 0);
        gState.pendingMouseCode = doubleClick ? kMouseDoubleClick : kMouseLeftUp;
        gState.holdPending = false;
        gState.releaseTicks = gTarget->Ticks();
      }
      break;
    case SDL_BUTTON_RIGHT:
      gState.pendingMouseCode = down ? kMouseRightDown : kMouseRightUp;
      break;
    case SDL_BUTTON_MIDDLE:
      gState.pendingMouseCode = down ? kMouseMiddleDown : kMouseMiddleUp;
      break;
    default:
      break;
  }
}

void HandleMouseWheel(const SDL_MouseWheelEvent& event) {
  if (!gState.focus) return;
  if (event.y > 0) gState.pendingMouseCode = kMouseWheelUp;
  if (event.y < 0) gState.pendingMouseCode = kMouseWheelDown;
}

// The stick direction scaled to a length of 100; the current character walks
// one step's distance along it. A released stick leaves one more step with
// direction (0, 0): the character walks to where it stands.
void StepDirectCharacterControl() {
  if (gTarget->IsCutsceneRunning()) return;
  TPoint& direction = gState.direction;
  if (direction.x == 0 && direction.y == 0 && !gState.directionStopPending) return;
  const double length = std::sqrt(static_cast<double>(direction.x) * direction.x +
                                  static_cast<double>(direction.y) * direction.y) /
                        100.0;
  if (length == 0.0) {
    direction = TPoint(0, 0);
  } else {
    direction.x = static_cast<int32_t>(std::trunc(direction.x / length));
    direction.y = static_cast<int32_t>(std::trunc(direction.y / length));
  }
  gState.directionStopPending = false;
  TPoint position;
  int32_t speed = 0;
  float size = 0.0f;
  if (!gTarget->GetCurrentCharacterMotion(position, speed, size)) return;
  const auto step = [&](int32_t from, int32_t d) {
    return static_cast<int32_t>(std::trunc(from + size * static_cast<float>(speed * d) * 0.02 / 30 / 100));
  };
  gTarget->WalkCurrentCharacterDirectly(TPoint(step(position.x, direction.x), step(position.y, direction.y)));
}

void Dispatch(int32_t code) { gTarget->MouseMoveHandler(code, gState.mousePosition); }

void EndProgram() {
  if (gTarget->IsVideoPlaying()) gTarget->StopVideo();
  gTarget->Shutdown();
}
}  // namespace

TMainLoopState& MainLoopState() { return gState; }

void SetMainLoopTarget(TMainLoopTarget* target) {
  gTarget = target;
  // The game's scripts may have set the focus setting before the loop starts.
  const bool pauseOnFocusLost = gState.pauseOnFocusLost;
  gState = TMainLoopState();
  gState.pauseOnFocusLost = pauseOnFocusLost;
  if (target) {
    gState.pressTicks = target->Ticks();
    gState.releaseTicks = gState.pressTicks;
    gState.frameTicks = gState.pressTicks;
  }
}

void HandleMainLoopEvent(const SDL_Event& event) {
  if (gTarget->OfferEventToDeveloperWindows(event)) return;
  if (gTarget->IsVideoPlaying() && gTarget->OfferEventToVideo(event)) return;
  switch (event.type) {
    case SDL_QUIT:
      gState.running = false;
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & kAltMask) != 0) gTarget->ToggleFullscreen();
      gTarget->KeyEventHandler(kKeyDown, std::u16string(), event.key.keysym.sym, event.key.keysym.mod,
                               event.key.repeat != 0);
      break;
    case SDL_KEYUP:
      gTarget->KeyEventHandler(kKeyUp, std::u16string(), event.key.keysym.sym, event.key.keysym.mod, false);
      break;
    case SDL_TEXTINPUT:
      gTarget->KeyEventHandler(kKeyText, FromUtf8(event.text.text), 0, 0, false);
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
        gTarget->OnControllerAxis(event.caxis.axis, event.caxis.value, event.caxis.which);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      gTarget->OnControllerButtonDown(event.cbutton, event.cbutton.which);
      break;
    case SDL_CONTROLLERBUTTONUP:
      gTarget->OnControllerButtonUp(event.cbutton, event.cbutton.which);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      gTarget->KeyEventHandler(kControllerAdded, std::u16string(), 0, gTarget->OpenController(event.cdevice.which),
                               false);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      gTarget->KeyEventHandler(kControllerRemoved, std::u16string(), 0, event.cdevice.which, false);
      gTarget->CloseController(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMAPPED:
      gTarget->KeyEventHandler(kControllerRemapped, std::u16string(), 0, event.cdevice.which, false);
      break;
    default:
      break;
  }
}

void MainLoopIteration() {
  if (!gState.running || !gTarget) return;
  gTarget->BeginIteration();
  SDL_ShowCursor(SDL_DISABLE);
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleMainLoopEvent(event);

  if (!gState.windowVisible) {
    SDL_WaitEvent(nullptr);
  } else {
    gState.frameTicks = gTarget->Ticks();
    const TSize game = gTarget->GameSize();
    gState.mousePosition.x = std::clamp(gState.mousePosition.x + gState.cursorDelta.x, 0, std::max(game.width, 0));
    gState.mousePosition.y = std::clamp(gState.mousePosition.y + gState.cursorDelta.y, 0, std::max(game.height, 0));
    StepDirectCharacterControl();

    Dispatch(kMouseMove);
    if (gState.holdPending && HoldTimeReached()) {
      gState.holdPending = false;
      Dispatch(kMouseHoldReached);
    }
    const bool discard = gTarget->TakeDiscardPendingMouseEvent();
    if (!discard && gState.pendingMouseCode != kMouseNone) Dispatch(gState.pendingMouseCode);
    gState.pendingMouseCode = kMouseNone;

    // Without the focus the engine update pauses for this frame only.
    TDeveloperToolsService& tools = *AppServices().devtools;
    const bool savedPause = pauseEngineUpdate;
    pauseEngineUpdate = savedPause || !gState.focus;
    tools.ProfilerBeginSample(kProfileGameControl, "MainLoop");
    gTarget->MainLoop();
    tools.ProfilerEndSample(kProfileGameControl);
    tools.ProfilerBeginSample(kProfilePaint, "Paint");
    gTarget->Paint();
    tools.ProfilerEndSample(kProfilePaint);
    pauseEngineUpdate = savedPause;

    gTarget->EndIteration();
    if (gTarget->IsQuitRequested()) gState.running = false;
    if ((gTarget->WindowFlags() & SDL_WINDOW_MINIMIZED) != 0) {
      gTarget->Delay(kMinimizedDelayMs);
    } else {
      const uint32_t period = gTarget->FramePeriodMs();
      const uint32_t taken = Since(gState.frameTicks);
      if (taken < period) gTarget->Delay(period - taken);
    }
  }
  if (!gState.running) EndProgram();
}
