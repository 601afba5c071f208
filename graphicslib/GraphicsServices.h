// What the renderer needs from the layers above it (the shell, the Lua host),
// gathered in one record that those layers fill at start-up. Every slot may
// stay empty: an empty slot means "nothing to call" and the renderer goes on
// without it.
//
// Main thread only.
#pragma once

#include <SDL2/SDL.h>

#include <memory>

class TSamplerPicture;

struct TGraphicsServices {
  // The one game window the shell created; the OpenGL back end presents
  // into it. Null before the shell opened it (Present then does nothing).
  SDL_Window* mainWindow = nullptr;

  // Makes the picture a shader sampler shows (the picture layer's picture
  // class). Empty: samplers show frame buffers only.
  std::unique_ptr<TSamplerPicture> (*newSamplerPicture)() = nullptr;
};

// The installed record (never null; all slots empty until installed).
TGraphicsServices& GraphicsServices();
// Replaces the whole record at once.
void InstallGraphicsServices(const TGraphicsServices& services);
