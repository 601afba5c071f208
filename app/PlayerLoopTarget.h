// The main loop's target in the player program: the game control, the game
// window and the graphics back end.
//
// Sound, the Lua host, the developer windows and the stick control of the
// current character are reached through the installed service seams (their
// neutral forms answer as a player without them). Video playback and game
// controllers belong to the shell itself and do not exist yet: no video
// takes events, no controller opens.
#pragma once

#include <functional>

#include "app/MainLoopIteration.h"

class THGameControl;

class TPlayerLoopTarget : public TMainLoopTarget {
public:
  // `shutdown` ends the player (ShutdownPlayer and SDL_Quit).
  TPlayerLoopTarget(THGameControl &control, SDL_Window *window,
                    int32_t holdTime, std::function<void()> paint,
                    std::function<void()> shutdown);

  void BeginIteration() override;
  bool OfferEventToDeveloperWindows(const SDL_Event& event) override;
  bool IsCutsceneRunning() override;
  bool GetCurrentCharacterMotion(TPoint& position, int32_t& speed, float& size) override;
  void WalkCurrentCharacterDirectly(TPoint target) override;
  void MouseMoveHandler(int32_t code, TPoint position) override;
  TSize GameSize() override;
  TRect Viewport() override;
  void WarpMouse(TPoint windowPoint) override;
  void ToggleFullscreen() override;
  void WindowResized() override;
  uint32_t WindowFlags() override;
  void PauseAllSounds() override;
  void ResumeAllSounds() override;
  void EndIteration() override;
  int32_t HoldTime() override { return mHoldTime; }
  bool TakeDiscardPendingMouseEvent() override;
  void MainLoop() override;
  void Paint() override { mPaint(); }
  bool IsQuitRequested() override;
  void Shutdown() override { mShutdown(); }

private:
  THGameControl &mControl;
  SDL_Window *mWindow;
  int32_t mHoldTime;
  std::function<void()> mPaint;
  std::function<void()> mShutdown;
};
