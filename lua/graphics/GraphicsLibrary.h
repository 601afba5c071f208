// The scripts' `graphics` table and the engine libraries opened with it.
//
// OpenGraphicsLibrary, the second step of the script start: in
// network-file mode first the redirection of game files
// (lua/objects/GameFileAccess.h); then GraphicsFunctionTable (1024 chains
// of the one-at-a-time hash) filled from the registration rows, the globals
// `sha1` and `md5`, the metatable "Pellucine.TGraphics" with the same rows
// over the empty global table `graphics`, then `system`, `steam` and
// `galaxy` (lua/system/SystemLibrary.h) and the global `setDelay`.
//
// Reading a field of `graphics` serves the functions by name (string keys
// only); writing one sets the properties ("matrix1", "textMatrix",
// "fontShader", "fontShaderIndizes", "clipboard", "font"), which live in
// TGraphicsProperties for the whole process. The drawing functions draw
// through the graphics interface (graphicslib/GraphicsInterface.h) and are
// meant for the frame's draw hooks (addDrawFunc; game/FramePaint.h).
//
// Main thread, on the global Lua state, once per state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

inline constexpr const char* kGraphicsMetatableName = "Pellucine.TGraphics";

// The properties scripts write (never saved).
struct TGraphicsProperties {
  // Nine numbers: a column-major 2D transform multiplied into every view.
  std::vector<float> matrix1;
  // Nine numbers: drawn text positions are kept inside the render area.
  std::vector<float> textMatrix;
  // 1-based script shader of TrueType text; 0: the built-in one.
  int32_t fontShader = 0;
  std::vector<int32_t> fontShaderIndizes;
};
TGraphicsProperties& GraphicsProperties();

void OpenGraphicsLibrary(lua_State* L);

// matrix1 when it holds nine numbers; false otherwise (the Lua host's
// GetGraphicsMatrix).
bool GetGraphicsMatrix(float (&matrix)[9]);

// The drawing and font functions of the table (GraphicsDrawing.cpp).
int DrawFontFunction(lua_State* L);
int DrawBoxFunction(lua_State* L);
int DrawGradientFunction(lua_State* L);
int DrawLineFunction(lua_State* L);
int PerformLinebreaksFunction(lua_State* L);
int FontDimensionFunction(lua_State* L);
int FontLineHeightFunction(lua_State* L);
int FontColorFunction(lua_State* L);
// The draw functions of the frame and the render hooks (GraphicsHooks.cpp).
int AddDrawFuncFunction(lua_State* L);
int RemoveDrawFuncFunction(lua_State* L);
int LightmapCallbackFunction(lua_State* L);
int RegisterRenderHookFunction(lua_State* L);
