// The main loop's target in the player program: the game control, the game
// window and the renderer.
//
// Sound (with the movie player), the Lua host, the developer tools and the
// stick control of the current character are reached through the installed
// service seams (their neutral forms answer as a player without them). The
// mouse is mapped through the renderer's letterboxed viewport; a resized
// window gives the back end and the renderer their new surface.
#pragma once

#include <functional>

#include "app/MainLoopIteration.h"

class THGameControl;
class TGraphicsInterface;

// One frame of the player. The game's frames and a playing video's end and
// present themselves; until the game shows a scene (the loading screen) the
// player's own frame goes round the game control's paint and presents it.
void PaintPlayerFrame(THGameControl& control, TGraphicsInterface& renderer);

class TPlayerLoopTarget : public TMainLoopTarget {
 public:
  // `shutdown` ends the player (ShutdownPlayer and SDL_Quit).
  TPlayerLoopTarget(THGameControl& control, SDL_Window* window, std::function<void()> paint,
                    std::function<void()> shutdown);

  // The per-frame step of every font (the font manager's glyph-texture
  // check), run at the start of each iteration; none until it is set.
  void SetFontFrameStep(std::function<void()> step) { mFontFrameStep = std::move(step); }

  void BeginIteration() override;
  bool OfferEventToDeveloperWindows(const SDL_Event& event) override;
  bool IsVideoPlaying() override;
  bool OfferEventToVideo(const SDL_Event& event) override;
  void OnVideoEvent(const SDL_Event& event) override;
  void StopVideo() override;

  void KeyEventHandler(int32_t kind, const std::u16string& text, int32_t keyCode, int32_t modifiers,
                       bool repeat) override;
  void MouseMoveHandler(int32_t code, TPoint position) override;
  void OnControllerAxis(int32_t axis, int32_t value, int32_t instance) override;
  void OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance) override;
  void OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance) override;
  int32_t OpenController(int32_t deviceIndex) override;
  void CloseController(int32_t instance) override;

  TSize GameSize() override;
  // The renderer's viewport in window coordinates (the renderer works in
  // drawable pixels, which a high-DPI window has more of); the whole window
  // while no renderer exists.
  TRect Viewport() override;
  void WarpMouse(TPoint windowPoint) override;
  void ToggleFullscreen() override;
  void WindowResized() override;
  void WindowExposed() override;
  uint32_t WindowFlags() override;
  // One refresh of the window's display (kDefaultFramePeriodMs when SDL
  // does not know its rate); read when the window opens and on a resize.
  uint32_t FramePeriodMs() override { return mFramePeriodMs; }
  void PauseAllSounds() override;
  void ResumeAllSounds() override;
  // The game control's long-press time (GameHoldTime).
  int32_t HoldTime() override;

  bool IsCutsceneRunning() override;
  bool GetCurrentCharacterMotion(TPoint& position, int32_t& speed, float& size) override;
  void WalkCurrentCharacterDirectly(TPoint target) override;
  bool TakeDiscardPendingMouseEvent() override;
  void MainLoop(bool pauseEngineUpdate) override;
  void Paint() override { mPaint(); }
  void EndIteration() override;
  bool IsQuitRequested() override;
  void Shutdown() override { mShutdown(); }

 private:
  TSize WindowSize() const;
  void ReadFramePeriod();

  THGameControl& mControl;
  SDL_Window* mWindow;
  std::function<void()> mPaint;
  std::function<void()> mShutdown;
  std::function<void()> mFontFrameStep;
  uint32_t mFramePeriodMs = kDefaultFramePeriodMs;
};
