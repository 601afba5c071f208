// The game window that the OpenGL back end presents into and the screen
// capture reads: one process-wide record (TProcessWide<TMainWindow>), set
// by the player's back-end chain once the window exists and emptied before
// the window closes. Main thread only.
#pragma once

#include "foundation/ProcessWide.h"

struct SDL_Window;

struct TMainWindow {
  SDL_Window* window = nullptr;
};

// The window, or null while none is set.
inline SDL_Window* MainWindow() {
  const TMainWindow* main = TProcessWide<TMainWindow>::Get();
  return main ? main->window : nullptr;
}
inline void SetMainWindow(SDL_Window* window) { TProcessWide<TMainWindow>::Instance().window = window; }
