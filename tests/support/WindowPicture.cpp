#include "tests/support/WindowPicture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

TShownWindow::TShownWindow(SDL_Window* window) : mWindow(window) {
  if (mWindow) SDL_ShowWindow(mWindow);
}

TShownWindow::~TShownWindow() {
  if (mWindow) SDL_HideWindow(mWindow);
}

std::vector<uint8_t> WindowPicture(SDL_Window* window, int32_t width, int32_t height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  XSync(display, False);  // the presentations sent so far have been put
  // A refused request is an empty answer, not the end of the program.
  static bool refused = false;
  refused = false;
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    refused = true;
    return 0;
  });
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!image || refused) {
    if (image) XDestroyImage(image);
    return {};
  }
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    return mask == 0 ? uint8_t(0) : uint8_t((pixel & mask) >> std::countr_zero(mask));
  };
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(width) * size_t(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb.push_back(channel(pixel, image->red_mask));
      rgb.push_back(channel(pixel, image->green_mask));
      rgb.push_back(channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return rgb;
}
