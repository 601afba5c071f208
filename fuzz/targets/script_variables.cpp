// The scripts' globals as a savegame brings them back: the input describes
// objects of the ScriptVariables table, one a line, fields apart by tabs:
//   key type, value type, global flag (1/0), item line numbers (blank
//   apart), name, value text
// (at most 64 lines). They are made in a small game and restored into the
// Lua state, which holds a table, a table with a metatable and a function
// to merge into; the state is then saved and restored again. Nothing may
// crash, hang, leak or leave the stack unbalanced.
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/LuaTarget.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaState.h"
#include "lua/objects/LuaSavegame.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

constexpr size_t kMaxLines = 64;

std::vector<std::string_view> Split(std::string_view text, char separator, size_t limit) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < limit) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

int32_t Number(std::string_view text) {
  int32_t value = 0;
  bool negative = false;
  for (size_t i = 0; i < text.size() && i < 9; ++i) {
    if (i == 0 && text[i] == '-') {
      negative = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

// Every global the script start did not make goes, so inputs stay apart.
void ClearGlobals(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) {
      size_t length = 0;
      const char* name = lua_tolstring(L, -1, &length);
      std::string key(name, length);
      if (!IsBuiltinGlobal(FromUtf8(key))) names.push_back(std::move(key));
    }
  }
  for (const std::string& name : names) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

void Prepare(lua_State* L) {
  static const char kSetUp[] =
      "t = {1, 2, x = 'a'} strict = setmetatable({}, {__index = function() error('no') end, "
      "__newindex = function() error('no') end}) f = function() return 1 end n = 3";
  if (luaL_loadbufferx(L, kSetUp, sizeof(kSetUp) - 1, "=setup", "t") == LUA_OK) {
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  TPellucineGame& game = fuzz::StartLuaState();
  lua_State* L = GetLuaState();
  TTable* table = game.GetTableByIndex(eScriptVariables);
  table->ResetIfSavegameTable();
  Prepare(L);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = Split(input, '\n', kMaxLines);
  std::vector<TPelObjRef> variables;
  std::vector<std::vector<std::string_view>> fields;
  for (std::string_view line : lines) {
    fields.push_back(Split(line, '\t', 6));
    variables.push_back(game.CreateObject(eScriptVariables, TPelObjRef(), -1, false));
  }
  for (size_t i = 0; i < variables.size(); ++i) {
    const std::vector<std::string_view>& f = fields[i];
    TPelObjRef& v = variables[i];
    v.SetInt(fid::ScriptVariableKeyType, Number(f[0]), ENotifyMode::Never);
    if (f.size() > 1) v.SetInt(fid::ScriptVariableValueType, Number(f[1]), ENotifyMode::Never);
    if (f.size() > 2) v.SetBool(fid::ScriptVariableIsGlobalVar, !f[2].empty() && f[2][0] == '1', ENotifyMode::Never);
    if (f.size() > 3) {
      for (std::string_view item : Split(f[3], ' ', kMaxLines)) {
        if (item.empty()) continue;
        const int32_t at = Number(item);
        if (at >= 0 && static_cast<size_t>(at) < variables.size()) {
          TPellucineObjectList items;
          v.GetLinks(fid::ScriptVariableItems, false, items);
          items.Add(variables[static_cast<size_t>(at)].Get());
          v.SetLinks(fid::ScriptVariableItems, items, false);
        }
      }
    }
    if (f.size() > 4) v.SetName(TCompactString(f[4].data(), f[4].data() + f[4].size()));
    if (f.size() > 5) v.SetString(fid::ScriptVariableValue, FromUtf8(f[5]), ENotifyMode::Never);
  }

  const int top = lua_gettop(L);
  RestoreLuaState(game);
  SaveLuaState(game);
  RestoreLuaState(game);
  fuzz::Check(lua_gettop(L) == 0 || lua_gettop(L) == top, "the stack is emptied");

  variables.clear();
  table->ResetIfSavegameTable();
  ClearGlobals(L);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
