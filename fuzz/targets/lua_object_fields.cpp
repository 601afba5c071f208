// Names and values that scripts hand object values: the input's first line
// is a key, the rest a value. The key is read and written (as a number, the
// value text, a point table and an object value) on the objects of a small
// game, given to setValue with every field id of the object's table, and the
// value text becomes a list-table name and a curve position. Lua errors are
// caught; nothing may crash, leak or leave the stack unbalanced.
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/LuaTarget.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

struct TInput {
  const char* key;
  size_t keyLength;
  const char* value;
  size_t valueLength;
};

// Runs `step` on the state in a protected call; the stack is left as found.
void Protected(lua_State* L, lua_CFunction step, TInput* input) {
  const int top = lua_gettop(L);
  lua_pushcfunction(L, step);
  lua_pushlightuserdata(L, input);
  (void)lua_pcall(L, 1, 0, 0);
  lua_settop(L, top);
}

TInput& Input(lua_State* L) { return *static_cast<TInput*>(lua_touserdata(L, 1)); }

// obj[key], in its own protected call.
int Index(lua_State* L) {
  lua_gettable(L, 1);
  return 0;
}

int ReadAndWrite(lua_State* L) {
  TInput& in = Input(L);
  for (const char* global : {"game", "scene", "door", "value", "curve", "emptyObject", "Scenes"}) {
    lua_pushcfunction(L, Index);
    lua_getglobal(L, global);
    lua_pushlstring(L, in.key, in.keyLength);
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
  }
  return 0;
}

// obj[key] = value through the metamethod, in its own protected call.
int Assign(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

int WriteShapes(lua_State* L) {
  TInput& in = Input(L);
  for (const char* global : {"scene", "door", "value", "curve"}) {
    for (int shape = 0; shape < 4; ++shape) {
      lua_pushcfunction(L, Assign);
      lua_getglobal(L, global);
      lua_pushlstring(L, in.key, in.keyLength);
      if (shape == 0) lua_pushnumber(L, lua_Number(in.valueLength) * 1.5 - 7.0);
      if (shape == 1) lua_pushlstring(L, in.value, in.valueLength);
      if (shape == 2) {
        lua_createtable(L, 0, 2);
        lua_pushlstring(L, in.value, in.valueLength);
        lua_setfield(L, -2, "x");
        lua_pushinteger(L, static_cast<lua_Integer>(in.keyLength));
        lua_setfield(L, -2, "y");
      }
      if (shape == 3) lua_getglobal(L, "door");
      if (lua_pcall(L, 3, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  }
  return 0;
}

// setValue with field ids taken from the key's bytes (a Lua error is a C++
// exception here, dear enough to keep their number small per input), the
// value text as the value (link texts among them).
int SetValues(lua_State* L) {
  TInput& in = Input(L);
  uint32_t seed = 2166136261u;
  for (size_t i = 0; i < in.keyLength; ++i) seed = (seed ^ static_cast<uint8_t>(in.key[i])) * 16777619u;
  for (int n = 0; n < 4; ++n) {
    const int32_t field = 101 + static_cast<int32_t>((seed >> (n * 8)) % 809u);
    lua_getglobal(L, n % 2 ? "value" : "door");
    lua_getfield(L, -1, "setValue");
    lua_insert(L, -2);
    lua_pushinteger(L, field);
    lua_pushlstring(L, in.value, in.valueLength);
    if (lua_pcall(L, 3, 0, 0) != LUA_OK) lua_pop(L, 1);
  }
  return 0;
}

int ListsAndCurves(lua_State* L) {
  TInput& in = Input(L);
  lua_getglobal(L, "scene");
  lua_getfield(L, -1, "getLinks");
  lua_insert(L, -2);
  lua_pushinteger(L, fid::SceneObjects);
  lua_call(L, 2, 1);
  lua_pushlstring(L, in.key, in.keyLength);
  lua_gettable(L, -2);
  lua_pop(L, 2);
  for (const char* method : {"curveAt", "curveDerivate", "curveDirection"}) {
    lua_getglobal(L, "curve");
    lua_getfield(L, -1, method);
    lua_insert(L, -2);
    lua_pushlstring(L, in.value, in.valueLength);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) lua_pop(L, 1);
    lua_pop(L, 1);
  }
  return 0;
}

void SetGlobal(lua_State* L, const char* name, const TPelObjRef& object) {
  PushObjectUserdata(L, object);
  lua_setglobal(L, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  TPellucineGame& game = fuzz::StartLuaState();
  lua_State* L = GetLuaState();
  // A fresh scene per input: writes of one input never reach the next.
  TPelObjRef scene = game.CreateObject(eScenes, game.GetGame(), fid::GameSceneLinks, false);
  scene.SetName(u"scene");
  TPelObjRef door = game.CreateObject(eObjects, scene, fid::SceneObjects, false);
  door.SetName(u"door");
  TPelObjRef value = game.CreateObject(eValues, scene, fid::SceneValues, false);
  TPelObjRef curve = game.CreateObject(eCurves, scene, fid::SceneCurves, false);
  curve.SetPointList(fid::CurvePoints, {TPoint(0, 0), TPoint(40, 0), TPoint(40, 40), TPoint(0, 40)},
                     ENotifyMode::Never);
  SetGlobal(L, "scene", scene);
  SetGlobal(L, "door", door);
  SetGlobal(L, "value", value);
  SetGlobal(L, "curve", curve);

  const char* text = reinterpret_cast<const char*>(data);
  const void* newline = std::memchr(text, '\n', size);
  const size_t keyLength = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) : size;
  TInput input{text, keyLength, newline ? text + keyLength + 1 : text + size, newline ? size - keyLength - 1 : 0};
  const int top = lua_gettop(L);
  Protected(L, ReadAndWrite, &input);
  Protected(L, WriteShapes, &input);
  Protected(L, SetValues, &input);
  Protected(L, ListsAndCurves, &input);
  fuzz::Check(lua_gettop(L) == top, "the stack is balanced");

  for (const char* global : {"scene", "door", "value", "curve"}) {
    lua_pushnil(L);
    lua_setglobal(L, global);
  }
  TPelObjRef gone = scene;
  gone.DeleteObject();
  // As when another game is loaded: kept lists and curves go.
  ReleaseObjectListRefs(TLink(), -1);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
