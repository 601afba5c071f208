/*
 * Forwards what the player's main loop asks for to the game control, the SDL window, the graphics
 * objects and the application services, keeping little state of its own. An iteration is bracketed
 * by BeginIteration and EndIteration, with events, queries and the engine update in between.
 * Services and graphics objects are looked up at the moment of use, not stored, and the code copes
 * with a null window or absent renderer in the places that test for it. A window resize is the one
 * longer path: it carries the new pixel size through back end, renderer and game control in that
 * order.
 */
#include "app/PlayerLoopTarget.h"

#include <utility>

#include "game/GameControl.h"
#include "game/GameInput.h"
#include "game/services/AppServices.h"
#include "database/FieldIds.h"
#include "graphicslib/GameViewRect.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"

namespace {
// SDL's desktop fullscreen value contains the plain fullscreen bit plus one more, so a test
// against this mask must be "not 0"; comparing for equality would miss plain fullscreen.
constexpr uint32_t kFullscreenFlags = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;
}  // namespace

void PaintPlayerFrame(THGameControl& control, TGraphicsInterface& renderer) {
  // A self-painting video presents each of its pictures: a frame of ours
  // round it would present the picture a second time.
  if (control.IsGameShown() || control.IsVideoPlaying()) {
    control.Paint();
    return;
  }
  // With neither a shown game nor a video, the paint needs a frame opened and closed around it
  // here.
  renderer.BeginFrame(true, 0);
  control.Paint();
  renderer.EndFrame(true, false);
}

TPlayerLoopTarget::TPlayerLoopTarget(THGameControl& control, SDL_Window* window, std::function<void()> paint,
                                     std::function<void()> shutdown)
    : mControl(control), mWindow(window), mPaint(std::move(paint)), mShutdown(std::move(shutdown)) {
  // Read at once so that the period is set before the first resize, the other place that reads it.
  ReadFramePeriod();
}

int32_t TPlayerLoopTarget::HoldTime() { return mControl.GetHoldTime(); }

void TPlayerLoopTarget::ReadFramePeriod() {
  SDL_DisplayMode mode = {};
  // The order matters: the window is tested before SDL gets it, and the rate, which SDL reports as
  // 0 when unknown, is tested before it becomes a divisor.
  const bool known = mWindow && SDL_GetWindowDisplayMode(mWindow, &mode) == 0 && mode.refresh_rate > 0;
  // Whole milliseconds, rounded down: 60 Hz gives 16, 144 Hz gives 6.
  mFramePeriodMs = known ? static_cast<uint32_t>(1000 / mode.refresh_rate) : kDefaultFramePeriodMs;
}

void TPlayerLoopTarget::BeginIteration() {
  const TAppServices services = AppServices();
  services.lua->ClearStack();
  services.devtools->UpdateDeveloperInput();
  // The font step is optional and is skipped while unset.
  if (mFontFrameStep) mFontFrameStep();
}

bool TPlayerLoopTarget::OfferEventToDeveloperWindows(const SDL_Event& event) {
  return AppServices().devtools->OfferEvent(event);
}

bool TPlayerLoopTarget::IsVideoPlaying() { return mControl.IsVideoPlaying(); }

bool TPlayerLoopTarget::OfferEventToVideo(const SDL_Event& event) { return mControl.HandleVideoEvent(event); }

void TPlayerLoopTarget::OnVideoEvent(const SDL_Event& event) { mControl.OfferEventLeftByVideo(event); }

void TPlayerLoopTarget::StopVideo() { mControl.StopVideo(); }

void TPlayerLoopTarget::KeyEventHandler(int32_t kind, const std::u16string& text, int32_t keyCode, int32_t modifiers,
                                        bool repeat) {
  mControl.KeyEventHandler(kind, text, keyCode, modifiers, repeat);
}

void TPlayerLoopTarget::MouseMoveHandler(int32_t code, TPoint position) { mControl.MouseMoveHandler(code, position); }

void TPlayerLoopTarget::OnControllerAxis(int32_t axis, int32_t value, int32_t instance) {
  mControl.OnControllerAxis(axis, value, instance);
}

void TPlayerLoopTarget::OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance) {
  mControl.OnControllerButtonDown(event, instance);
}

void TPlayerLoopTarget::OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance) {
  mControl.OnControllerButtonUp(event, instance);
}

// Opening takes a device index but closing takes an instance number; SDL counts the two
// separately, so they must not be interchanged.
int32_t TPlayerLoopTarget::OpenController(int32_t deviceIndex) {
  return mControl.GetGameController()->AddController(deviceIndex);
}

void TPlayerLoopTarget::CloseController(int32_t instance) { mControl.GetGameController()->RemoveController(instance); }

TSize TPlayerLoopTarget::GameSize() {
  TSize size;
  mControl.GetResolution(size.width, size.height);
  return size;
}

// Measured in window coordinates, which on a high-density display can be fewer than the drawable
// pixels; without a window the size stays as TSize's default.
TSize TPlayerLoopTarget::WindowSize() const {
  TSize size;
  if (mWindow) SDL_GetWindowSize(mWindow, &size.width, &size.height);
  return size;
}

TRect TPlayerLoopTarget::Viewport() { return GameViewRect(mWindow, GetGraphicsInterface()); }

void TPlayerLoopTarget::WarpMouse(TPoint windowPoint) {
  if (mWindow) SDL_WarpMouseInWindow(mWindow, windowPoint.x, windowPoint.y);
}

void TPlayerLoopTarget::ToggleFullscreen() {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->ToggleFullscreen();
}

// The drawable size (in pixels) is the new surface: the back end takes it,
// the renderer fits the game resolution into it again (the letterbox), and
// the game control follows the resolution.
void TPlayerLoopTarget::WindowResized() {
  if (!mWindow) return;
  ReadFramePeriod();  // the window may have moved to another display
  TSize surface = WindowSize();
  // Replaces the window size with pixels: a 1280x720 window may have a 2560x1440 surface.
  SDL_GL_GetDrawableSize(mWindow, &surface.width, &surface.height);
  const bool fullscreen = (WindowFlags() & kFullscreenFlags) != 0;
  if (TGraphicsSubSystem* backEnd = GetGraphicsSubSystem()) backEnd->SetSize(surface.width, surface.height, fullscreen);
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
    const TPoint* resolution = mControl.GetGameObject().GetPoint(fid::GameWindowResolution);
    // Without a resolution field in the game object, the control's resolution from before
    // UpdateResolution is used.
    TSize render = resolution ? TSize(resolution->x, resolution->y) : GameSize();
    TRect viewport = renderer->GetViewport();
    renderer->ConfigureSurface(surface, render, viewport);
  }
  mControl.UpdateResolution();
}

void TPlayerLoopTarget::WindowExposed() {
  if (TGraphicsSubSystem* backEnd = GetGraphicsSubSystem()) backEnd->ShownFrameLost();
}

// Without a window no flag is set, so callers see it as not fullscreen.
uint32_t TPlayerLoopTarget::WindowFlags() { return mWindow ? SDL_GetWindowFlags(mWindow) : 0; }

void TPlayerLoopTarget::PauseAllSounds() { AppServices().sound->PauseAllSounds(); }

void TPlayerLoopTarget::ResumeAllSounds() { AppServices().sound->ResumeAllSounds(); }

bool TPlayerLoopTarget::IsCutsceneRunning() { return AppServices().actions->IsCutsceneRunning(); }

bool TPlayerLoopTarget::GetCurrentCharacterMotion(TPoint& position, int32_t& speed, float& size) {
  return AppServices().actions->GetCurrentCharacterMotion(position, speed, size);
}

void TPlayerLoopTarget::WalkCurrentCharacterDirectly(TPoint target) {
  AppServices().actions->WalkCurrentCharacterDirectly(target);
}

bool TPlayerLoopTarget::TakeDiscardPendingMouseEvent() { return mControl.TakeDiscardPendingMouseEvent(); }

void TPlayerLoopTarget::MainLoop(bool pauseEngineUpdate) {
  // Must stay a named local: it then lives until MainLoop has returned, whereas an unnamed
  // temporary would end before the call.
  const TGameInput::TFramePause framePause(mControl.GetInput(), pauseEngineUpdate);
  mControl.MainLoop();
}

// The bus voices are updated, the developer link flushes and the profiler
// ends its frame, then the main loop's share of the voices is swept.
void TPlayerLoopTarget::EndIteration() {
  const TAppServices services = AppServices();
  services.sound->UpdateBuses();
  services.devtools->EndFrame();
  services.sound->SweepVoices();
}

// Only reports the request; nothing is shut down here.
bool TPlayerLoopTarget::IsQuitRequested() { return mControl.IsQuitRequested(); }
