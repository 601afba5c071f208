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

namespace {

// RGB bytes of a rectangle of `drawable`, top row first; empty when the
// server refuses the request (a refused request is an empty answer, not the
// end of the program).
std::vector<uint8_t> DrawablePicture(Display* display, Drawable drawable, int x, int y, int width, int height) {
  static bool refused = false;
  refused = false;
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    refused = true;
    return 0;
  });
  XImage* image = XGetImage(display, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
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
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      rgb.push_back(channel(pixel, image->red_mask));
      rgb.push_back(channel(pixel, image->green_mask));
      rgb.push_back(channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return rgb;
}

}  // namespace

std::vector<uint8_t> WindowPicture(SDL_Window* window, int32_t width, int32_t height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  XSync(display, False);  // the presentations sent so far have been put
  return DrawablePicture(display, info.info.x11.window, 0, 0, width, height);
}

std::vector<uint8_t> ScreenPicture(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // A connection of its own each time: the test's X server may have been
  // started after the last call, or ended.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  std::vector<uint8_t> rgb = DrawablePicture(display, DefaultRootWindow(display), x, y, width, height);
  XCloseDisplay(display);
  return rgb;
}
