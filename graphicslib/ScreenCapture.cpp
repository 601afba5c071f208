// Reading the displayed picture back, and switching the game window between
// windowed and full-screen display.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "foundation/Services.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/MainWindow.h"
#include "graphicslib/texture/TextureEntry.h"

namespace {

SDL_Window* Window() { return MainWindow(); }

}  // namespace

// The pointer leads into the chosen block, so the next read into that block overwrites its pixels.
// On null, width and height keep the caller's values.
const uint8_t* TGraphicsInterface::ReadPixels(int32_t& width, int32_t& height, bool primary) {
  ForeignDraw();  // a frame still on the back buffer reads what the render target would hold
  TPixelBlock& block = primary ? mCapture : mSecondaryCapture;
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  const TRect& viewport = Current().viewport;
  // The block was sized for this viewport by ConfigureSurface; anything else
  // would write past it.
  if (block.bytes.empty() || !backend ||
      size_t(std::max(viewport.width, 0)) * size_t(std::max(viewport.height, 0)) * 3 > block.bytes.size())
    return nullptr;
  backend->ReadPixels(viewport.x, viewport.y, viewport.width, viewport.height, block.bytes.data());
  width = viewport.width;
  height = viewport.height;
  // Three bytes a pixel without row padding: 640 by 480 gives 921600.
  block.used = width * height * 3;
  return block.bytes.data();
}

// A plain capture does nothing while a picture is held, whereas a capture with hold replaces the
// held one. When nothing is held, the old picture is unloaded first, so a failed read does not
// leave it behind.
void TGraphicsInterface::CaptureScreen(bool hold) {
  if (!mCaptureHeld)
    mScreenPicture.Unload();
  else if (!hold)
    return;
  int32_t width = 0;
  int32_t height = 0;
  if (const uint8_t* pixels = ReadPixels(width, height, true)) {
    mScreenPicture.rgb.assign(pixels, pixels + size_t(width) * size_t(height) * 3);
    mScreenPicture.width = width;
    mScreenPicture.height = height;
  }
  if (hold) mCaptureHeld = true;
}

// Without force a held picture survives; force drops both the picture and the hold.
void TGraphicsInterface::ReleaseScreenCapture(bool force) {
  if (!mCaptureHeld || force) mScreenPicture.Unload();
  if (force) mCaptureHeld = false;
}

bool TGraphicsInterface::CaptureScreenToSprite(TPictureIO& picture) {
  int32_t width = 0;
  int32_t height = 0;
  // Reads into the secondary block, which leaves the pixels of the primary capture alone.
  const uint8_t* pixels = ReadPixels(width, height, false);
  if (!pixels) return false;
  auto fill = GetServices().rendererHooks.fillCapturedPicture;
  // The hook gets the rows bottom first, as they were read; an empty hook counts as failure.
  return fill && fill(picture, pixels, width, height);
}

bool TGraphicsInterface::CaptureScreenToTexture(TTextureEntry*& entry) {
  FlushPending();
  if (mRowBuffer.empty()) return false;
  int32_t width = 0;
  int32_t height = 0;
  if (!ReadPixels(width, height, false)) return false;
  uint8_t* pixels = mSecondaryCapture.bytes.data();
  const size_t row = size_t(width) * 3;
  if (row > mRowBuffer.size()) return false;
  // Turns the picture top row first, in place, with mRowBuffer holding one row during each swap.
  // With height 5, rows 0 and 4 then 1 and 3 change places, and row 2 stays.
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* a = pixels + size_t(i) * row;
    uint8_t* b = pixels + size_t(height - 1 - i) * row;
    std::memcpy(mRowBuffer.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, mRowBuffer.data(), row);
  }
  return mTextureMemory.CreateTexture(entry, pixels, width, height, 3, int32_t(row), false);
}

bool TGraphicsInterface::IsFullscreen() const {
  SDL_Window* window = Window();
  if (!window) return false;
  const uint32_t flags = SDL_GetWindowFlags(window);
  return (flags & SDL_WINDOW_FULLSCREEN) != 0 ||
         (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void TGraphicsInterface::ToggleFullscreen() {
  FlushPending();
  SDL_Window* window = Window();
  if (!window) return;
  if (!IsFullscreen()) {
    SDL_DisplayMode mode{};
    // SDL takes the full-screen mode from the window's size unless a mode was set, so the window
    // first grows to display 0's current size. If that query fails, the switch goes ahead at the
    // present size.
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) SDL_SetWindowSize(window, mode.w, mode.h);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    return;
  }
  SDL_SetWindowFullscreen(window, 0);
  // Still full screen means SDL did not switch, so the windowed size is not applied.
  if (IsFullscreen()) return;
  SDL_SetWindowSize(window, mWindowSize.width, mWindowSize.height);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool TGraphicsInterface::SetWindowSize(int32_t width, int32_t height) {
  FlushPending();
  // In full screen the request is dropped, though reported as done: mWindowSize keeps the size
  // that ToggleFullscreen restores.
  if (IsFullscreen()) return true;
  mWindowSize = TSize(width, height);
  if (SDL_Window* window = Window()) {
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  return true;
}
