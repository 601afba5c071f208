// What the frame paint of the master control (TMasterControl::PaintFrame,
// game/FramePaint.cpp) draws besides the game's own layers: the script draw
// hooks of its three stages, and the placement of the action text.
//
// The draw hooks are one process-wide object (TProcessWide<TDrawHooks>):
// per stage (-1 before the scene, 0 after the scene, 1 after the
// interfaces) a list of Lua source strings, run every frame as their own
// chunk, and a list of script delegates (one script reference each, held by
// the list). The script bindings fill them; the paint only reads them.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Geometry.h"

struct TScriptObject;

struct TDrawHooks {
  static constexpr int32_t kStages = 3;
  std::array<std::vector<std::string>, kStages> lua;
  std::array<std::vector<TScriptObject*>, kStages> delegates;
};

// The installed hooks (an empty set until scripts add some).
TDrawHooks& DrawHooks();
// Adds or removes a Lua string of a stage (-1, 0 or 1); false for another
// stage, and on removal for a string the stage does not hold.
bool AddDrawFunc(int32_t stage, const std::string& code);
bool RemoveDrawFunc(int32_t stage, const std::string& code);

// Empties every stage, dropping the delegates' references.
void ClearDrawHooks();

// Runs the stage's Lua strings, then calls its delegates, each with a
// reference of its own for the call.
void RunDrawHooks(int32_t stage);

// The action-text modes (GameDrawActionText).
enum EActionTextMode : int32_t {
  kActionTextOff = 0,
  kActionTextAtCursor = 1,
  kActionTextInRect = 2,
};

// Where an action text of `size` starts: at the cursor point (kept inside
// the game's width and height, with the `overhang` its letters' outline
// reaches past the measured width kept free at the right edge), centred in
// the rectangle's width at its top, or at (0, 0) in any other mode.
TPoint PlaceActionText(int32_t mode, TSize size, int32_t overhang, TPoint atCursor, const TRect& rect, TSize game);
