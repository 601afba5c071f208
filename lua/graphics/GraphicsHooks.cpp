// The frame's script draw functions (three layers of Lua source, run by the
// frame paint of the game control; game/FramePaint.h), the light-map
// callback of the scenes, and registerRenderHook's fixed refusal.
#include <lua.hpp>

#include <algorithm>
#include <string>

#include "database/ObjRef.h"
#include "game/FramePaint.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/scene/SceneLightMap.h"

namespace {

std::string CheckCode(lua_State* L, int index) {
  size_t length = 0;
  const char* code = luaL_checklstring(L, index, &length);
  return std::string(code, length);
}

}  // namespace

// Once per layer: a text already in the layer is not added again; a layer
// other than -1, 0 or 1 is ignored.
int AddDrawFuncFunction(lua_State* L) {
  const std::string code = CheckCode(L, 1);
  const auto layer = static_cast<int32_t>(luaL_optinteger(L, 2, 0));
  if (layer < -1 || layer > 1) return 0;
  const std::vector<std::string>& list = DrawHooks().lua[static_cast<size_t>(layer + 1)];
  if (std::find(list.begin(), list.end(), code) == list.end()) static_cast<void>(AddDrawFunc(layer, code));
  return 0;
}

// Every entry of the text, from layers 1, 0 and -1.
int RemoveDrawFuncFunction(lua_State* L) {
  const std::string code = CheckCode(L, 1);
  for (int32_t layer : {1, 0, -1}) {
    while (RemoveDrawFunc(layer, code)) {
    }
  }
  return 0;
}

int LightmapCallbackFunction(lua_State* L) {
  SetLightmapCallback(CheckCode(L, 1));
  return 0;
}

int RegisterRenderHookFunction(lua_State* L) {
  CheckObjectArg(L, 1, true);
  luaL_checkstring(L, 1);
  return luaL_error(L, "registerRenderHook: object type not supported, supports button, object");
}
