/*
 * Converts the renderer's viewport from surface pixels to window pixels, scaling each axis on its
 * own, and falls back to the whole window or the unscaled viewport when an input is absent or the
 * surface has no size.
 */
#include "graphicslib/GameViewRect.h"

#include <SDL.h>

#include <cstdint>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/MainWindow.h"

namespace {

int32_t Scaled(int32_t value, int32_t to, int32_t from) {
  // The product is taken in 64 bits so it cannot overflow before the truncating division: 101
  // scaled from 1600 to 800 gives 50.
  return static_cast<int32_t>(static_cast<int64_t>(value) * to / from);
}

}  // namespace

TRect GameViewRect(SDL_Window* window, const TGraphicsInterface* renderer) {
  TSize size;
  if (window) SDL_GetWindowSize(window, &size.width, &size.height);
  if (!renderer) return TRect(0, 0, size.width, size.height);
  const TRect& viewport = renderer->GetViewport();
  const int32_t surfaceWidth = renderer->GetSurfaceWidth();
  const int32_t surfaceHeight = renderer->GetSurfaceHeight();
  if (!window || surfaceWidth <= 0 || surfaceHeight <= 0) return viewport;
  if (surfaceWidth == size.width && surfaceHeight == size.height) return viewport;
  return TRect(Scaled(viewport.x, size.width, surfaceWidth), Scaled(viewport.y, size.height, surfaceHeight),
               Scaled(viewport.width, size.width, surfaceWidth), Scaled(viewport.height, size.height, surfaceHeight));
}

TRect GameViewRect() { return GameViewRect(MainWindow(), GetGraphicsInterface()); }
