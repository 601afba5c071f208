// Test helpers: what the X server shows of an SDL window, the picture its
// last presentation left there (a frame drawn but not presented, or left
// out, does not show); and what the screen of $DISPLAY shows, as a person
// looking at it sees it. The X11 headers stay in WindowPicture.cpp: their
// macros would change the meaning of names in the files that include this.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// Shows the window while it lives (a hidden one has no picture), then hides
// it again.
class TShownWindow {
 public:
  explicit TShownWindow(SDL_Window* window);
  ~TShownWindow();
  TShownWindow(const TShownWindow&) = delete;
  TShownWindow& operator=(const TShownWindow&) = delete;

 private:
  SDL_Window* mWindow;
};

// RGB bytes, top row first; empty when the window is not an X11 one or the
// picture cannot be had.
std::vector<uint8_t> WindowPicture(SDL_Window* window, int32_t width, int32_t height);

// RGB bytes of the rectangle (x, y, width, height) of the X screen named by
// $DISPLAY, top row first; empty when there is no such screen or the
// rectangle does not lie inside it. Read in the calling process, in a few
// milliseconds: a test can look as often as the screen may change.
std::vector<uint8_t> ScreenPicture(int x, int y, int width, int height);
