// The main loop's target in the player program: the game control, the game
// window and the graphics back end.
//
// What does not exist yet answers as a player without it would: no developer
// windows or video playback take events, no character is under stick
// control. Sound and the Lua host are reached through the installed service
// seams.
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
