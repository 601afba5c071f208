// The input state of the player's main loop that the game reads and sets:
// the mouse codes handed to the game's mouse handler, the pending mouse code
// and position, the stopwatches of the clicks, the stick's cursor delta and
// direction, and the focus pause (the scripts' setting and the engine pause
// it saved).
//
// One process-wide object, TProcessWide<TMainLoopState>: the main loop
// (app/MainLoopIteration.h) installs its own for its lifetime; until one
// runs, the state is one made on first use, where the scripts' focus
// setting waits. Main thread only.
#pragma once

#include <cstdint>

#include "foundation/Geometry.h"
#include "foundation/ProcessWide.h"

// The codes handed to the mouse handler; 0 is "nothing pending". Code 7 is
// not produced by the iteration.
enum MouseCode : int32_t {
  kMouseNone = 0,
  kMouseMove = 1,
  kMouseDoubleClick = 2,
  kMouseLeftDown = 3,
  kMouseLeftUp = 4,
  kMouseLeftUpAfterHold = 5,
  kMouseHoldReached = 6,
  kMouseRightDown = 8,
  kMouseRightUp = 9,
  kMouseMiddleDown = 10,
  kMouseMiddleUp = 11,
  kMouseWheelUp = 12,
  kMouseWheelDown = 13,
};

struct TMainLoopState {
  bool running = true;
  bool windowVisible = true;
  bool focus = true;
  int32_t pendingMouseCode = kMouseNone;
  TPoint mousePosition;
  bool holdPending = false;
  uint32_t pressTicks = 0;
  uint32_t releaseTicks = 0;
  uint32_t frameTicks = 0;
  TPoint cursorDelta;
  TPoint direction;
  bool directionStopPending = false;
  bool pauseOnFocusLost = true;
  bool savedEnginePause = false;
  // The frame times scripts read (system.lastFrameTime, frameTime): the
  // last frame's work in ms, and the average over the last window of just
  // over 500 ms (RecordFrameTime).
  uint32_t lastFrameMs = 0;
  uint32_t averageFrameMs = 0;
  uint32_t windowMs = 0;
  uint32_t windowFrames = 0;
};

// Adds one frame's duration; a window that passes 500 ms becomes the
// average and starts again.
inline void RecordFrameTime(TMainLoopState& state, uint32_t ms) {
  state.lastFrameMs = ms;
  state.windowMs += ms;
  ++state.windowFrames;
  if (state.windowMs > 500) {
    state.averageFrameMs = state.windowMs / state.windowFrames;
    state.windowMs = 0;
    state.windowFrames = 0;
  }
}

// Process-wide pauses that scripts set: the engine's own per-frame work, and
// the Lua main-loop handlers only. One object, TProcessWide<TEnginePause>
// (made on first use); the main loop's state does not carry them, since a
// loop that starts keeps the pauses set before it.
struct TEnginePause {
  bool engineUpdate = false;
  bool mainLoops = false;
};
inline TEnginePause& EnginePause() { return TProcessWide<TEnginePause>::Instance(); }

// The installed state (made on first use).
inline TMainLoopState& MainLoopState() { return TProcessWide<TMainLoopState>::Instance(); }
