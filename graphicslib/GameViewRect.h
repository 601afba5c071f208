// GameViewRect: the rectangle of the main window, in window pixels, that
// shows the game picture (the renderer's viewport inside its drawable
// surface, scaled to the window's size where the two differ, as on a
// high-density display). The mouse handling maps window positions into game
// coordinates through it; scripts read it and place the cursor with it.
//
// Main thread only.
#pragma once

#include "foundation/Geometry.h"

struct SDL_Window;
class TGraphicsInterface;

// Without a renderer the whole window (nothing without a window either).
TRect GameViewRect(SDL_Window* window, const TGraphicsInterface* renderer);
// Of the main window and the installed renderer.
TRect GameViewRect();
