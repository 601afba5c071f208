#include "app/PlayerLoopTarget.h"

#include <utility>

#include "app/GameControl.h"
#include "app/services/AppServices.h"
#include "foundation/Log.h"
#include "graphicslib/GraphicsSubSystem.h"

TPlayerLoopTarget::TPlayerLoopTarget(THGameControl &control, SDL_Window *window,
                                     int32_t holdTime,
                                     std::function<void()> paint,
                                     std::function<void()> shutdown)
    : mControl(control), mWindow(window), mHoldTime(holdTime),
      mPaint(std::move(paint)), mShutdown(std::move(shutdown)) {}

void TPlayerLoopTarget::BeginIteration() { AppServices().lua->ClearStack(); }

bool TPlayerLoopTarget::OfferEventToDeveloperWindows(const SDL_Event& event) {
  return AppServices().devtools->OfferEvent(event);
}

bool TPlayerLoopTarget::IsCutsceneRunning() { return AppServices().actions->IsCutsceneRunning(); }

bool TPlayerLoopTarget::GetCurrentCharacterMotion(TPoint& position, int32_t& speed, float& size) {
  return AppServices().actions->GetCurrentCharacterMotion(position, speed, size);
}

void TPlayerLoopTarget::WalkCurrentCharacterDirectly(TPoint target) {
  AppServices().actions->WalkCurrentCharacterDirectly(target);
}

void TPlayerLoopTarget::PauseAllSounds() { AppServices().sound->PauseAll(); }

void TPlayerLoopTarget::ResumeAllSounds() { AppServices().sound->ResumeAll(); }

void TPlayerLoopTarget::EndIteration() {
  TSoundInterface *sound = AppServices().sound;
  sound->UpdateVoices();
  sound->RetireFinishedVoices();
}

// The game control keeps the position and hovers on every move; the click
// codes go to its click operation, the reached hold time to its holding one.
void TPlayerLoopTarget::MouseMoveHandler(int32_t code, TPoint position) {
  mControl.GetMousePosition() = position;
  switch (code) {
  case kMouseMove:
    mControl.Hover(position);
    return;
  case kMouseHoldReached:
    mControl.Holding();
    break;
  default:
    mControl.Click(code);
    break;
  }
  if (gLogLevel > 1)
    LogMessage(2, u"Mouse event %d at (%d, %d)", code, position.x, position.y);
}

TSize TPlayerLoopTarget::GameSize() {
  TSize size;
  mControl.GetResolution(size.width, size.height);
  return size;
}

// The game fills the whole window.
TRect TPlayerLoopTarget::Viewport() {
  int width = 0, height = 0;
  if (mWindow)
    SDL_GetWindowSize(mWindow, &width, &height);
  return TRect(0, 0, width, height);
}

void TPlayerLoopTarget::WarpMouse(TPoint windowPoint) {
  if (mWindow)
    SDL_WarpMouseInWindow(mWindow, windowPoint.x, windowPoint.y);
}

void TPlayerLoopTarget::ToggleFullscreen() {
  if (!mWindow)
    return;
  const bool fullscreen =
      (WindowFlags() &
       (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
  SDL_SetWindowFullscreen(mWindow,
                          fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void TPlayerLoopTarget::WindowResized() {
  if (!mWindow)
    return;
  int width = 0, height = 0;
  SDL_GetWindowSize(mWindow, &width, &height);
  SDL_GL_GetDrawableSize(mWindow, &width, &height);
  const bool fullscreen =
      (WindowFlags() &
       (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
  if (TGraphicsSubSystem *backEnd = GetGraphicsSubSystem())
    backEnd->SetSize(width, height, fullscreen);
  mControl.UpdateResolution();
}

uint32_t TPlayerLoopTarget::WindowFlags() {
  return mWindow ? SDL_GetWindowFlags(mWindow) : 0;
}

bool TPlayerLoopTarget::TakeDiscardPendingMouseEvent() {
  return mControl.TakeDiscardPendingMouseEvent();
}

void TPlayerLoopTarget::MainLoop() { mControl.MainLoop(); }

bool TPlayerLoopTarget::IsQuitRequested() { return mControl.IsQuitRequested(); }
