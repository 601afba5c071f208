// The graphics back ends of the player and the fall-back chain of the device
// initialisation: Direct3D 11 falls to Direct3D 9, then to OpenGL on a window
// created again with SDL_WINDOW_OPENGL. The Direct3D back ends are modules
// that may be absent: an empty maker stands for a module that does not load.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "game/StartupSettings.h"
#include "foundation/Geometry.h"
#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsSubSystem.h"

enum class BackEndKind { DX11, DX9, GL };

using BackEndMaker = std::function<std::unique_ptr<TGraphicsSubSystem>()>;

struct TBackEndMakers {
  BackEndMaker dx11;  // empty: the module is absent
  BackEndMaker dx9;
  BackEndMaker gl;    // empty: the OpenGL back end of this build
  // The size of a window's drawable surface in pixels; empty: SDL's
  // (tests stand in for a high-density display, where it exceeds the size
  // in screen units).
  std::function<TSize(SDL_Window*)> pixelSize;
};

// The makers in use are the process-wide TBackEndMakers
// (TProcessWide<TBackEndMakers>::Instance()); the default, made on first use,
// has no Direct3D modules. Tests install stub back ends with a
// TProcessWideScope<TBackEndMakers>.

// The back end of the device setting, installed in TProcessWide<TGraphicsSubSystem>,
// with the choice's log lines. Metal falls to the automatic choice, so a
// back end always exists.
BackEndKind ChooseBackEnd(GraphicsDevice device);

// The one game window and its OpenGL context.
struct TGameWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext glContext = nullptr;
  uint32_t flags = 0;  // the stored creation flags; the OpenGL re-creation adds SDL_WINDOW_OPENGL only for itself
  std::string title;   // UTF-8
  TSize size;
};

// Creates the window (with the failure line of the player) and, for the
// OpenGL back end, its context. Tells the services record about the window.
[[nodiscard]] bool OpenGameWindow(TGameWindow& window, uint32_t flags, BackEndKind kind);
// Destroys the context and the window.
void CloseGameWindow(TGameWindow& window);

// The window's size in pixels: what the renderer draws into, larger than
// its size in screen units on a high-density display.
TSize WindowPixelSize(SDL_Window* window);

// Initialises the device through `initRenderer`, handed the window's size in
// pixels, walking the chain from a Direct3D 11 back end; a Direct3D 9 or
// OpenGL back end chosen at start-up gets no fall-back. `kind` ends as the
// back end in use.
[[nodiscard]] bool InitDeviceWithFallback(TGameWindow& window, BackEndKind& kind,
                                          const std::function<bool(TSize surface)>& initRenderer);
