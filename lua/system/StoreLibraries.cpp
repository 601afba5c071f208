// The scripts' `steam` and `galaxy` tables over the store clients the
// script-shell seam hands out (game/ScriptStoreClients.h). Every function
// asks for the interface it needs first and returns nothing without it, so
// scripts run unchanged without a store client.
#include <lua.hpp>

#include <algorithm>
#include <string>
#include <string_view>

#include "game/ScriptStoreClients.h"
#include "game/services/ScriptShellService.h"
#include "lua/system/SystemLibrary.h"

namespace {

// Null covers both a missing client and a client without its controller interface, so the callers
// need a single test. The client is asked for afresh on each call and never kept.
TScriptSteamClient* SteamWithController() {
  TScriptSteamClient* steam = ScriptShell().SteamClient();
  return steam && steam->HasControllerInterface() ? steam : nullptr;
}

// A handle uses up to 64 bits, while a Lua number held as a double is exact only up to 2^53.
// Decimal text keeps every digit, and ParseHandleText turns it back into the same value.
void PushHandle(lua_State* L, uint64_t handle) { lua_pushstring(L, std::to_string(handle).c_str()); }

// Raises a Lua error for anything but a string or a number. Copying by length keeps zero bytes
// inside the name.
std::string CheckName(lua_State* L, int index) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, index, &length);
  return std::string(name, length);
}

// There is no range check: the cast keeps the low 32 bits, so 4294967297 arrives as 1.
int32_t CheckInt32(lua_State* L, int index) { return static_cast<int32_t>(luaL_checkinteger(L, index)); }

// Leaves one new table on the stack. The caller must already have limited `count` to what `values`
// holds; 0 gives an empty table.
void PushIntegerArray(lua_State* L, const int32_t* values, int32_t count) {
  lua_createtable(L, count, 0);
  for (int32_t i = 0; i < count; ++i) {
    lua_pushinteger(L, values[i]);
    // lua_rawseti pops the number, so the table is on top again for the next round. C index 0
    // becomes Lua index 1.
    lua_rawseti(L, -2, i + 1);
  }
}

// Needs the apps interface, not the controller one, so it makes its own test instead of using
// SteamWithController.
int SteamGameLanguage(lua_State* L) {
  TScriptSteamClient* steam = ScriptShell().SteamClient();
  if (!steam || !steam->HasAppsInterface()) return 0;
  lua_pushstring(L, steam->GetCurrentGameLanguage().c_str());
  return 1;
}

int GetControllers(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  uint64_t handles[kSteamMaxControllers] = {};
  // The reported count is held between 0 and the size of `handles`. A result of -1 gives an empty
  // table, and a larger result than the array has room for can't make the loop read past its end.
  const int32_t count = std::max(0, std::min(steam->GetConnectedControllers(handles), kSteamMaxControllers));
  lua_createtable(L, count, 0);
  for (int32_t i = 0; i < count; ++i) {
    PushHandle(L, handles[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int StringForActionOrigin(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  // The argument is checked only once a client is there. Without one, even a call with a wrong
  // argument returns nothing and raises no error.
  lua_pushstring(L, steam->GetStringForActionOrigin(CheckInt32(L, 1)).c_str());
  return 1;
}

int GlyphForActionOrigin(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  lua_pushstring(L, steam->GetGlyphForActionOrigin(CheckInt32(L, 1)).c_str());
  return 1;
}

// Controller, action set and action (handle texts) to an array of origins.
using TOriginsCall = int32_t (TScriptSteamClient::*)(uint64_t, uint64_t, uint64_t, int32_t*);
// The digital and analog functions differ only in the member function passed as `call`; the client
// test, the parsing and the limiting of the count are shared here. C++ doesn't fix the order in
// which the three handle arguments are read, so with several bad ones it is open which the Lua
// error names.
int PushActionOrigins(lua_State* L, TOriginsCall call) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  int32_t origins[kSteamMaxActionOrigins] = {};
  const int32_t count =
      (steam->*call)(ParseHandleText(L, 1), ParseHandleText(L, 2), ParseHandleText(L, 3), origins);
  // The same limits as in GetControllers: a negative count becomes an empty array, and one above
  // the array's size stops at its last element.
  PushIntegerArray(L, origins, count < 0 ? 0 : (count < kSteamMaxActionOrigins ? count : kSteamMaxActionOrigins));
  return 1;
}

int DigitalActionOrigins(lua_State* L) { return PushActionOrigins(L, &TScriptSteamClient::GetDigitalActionOrigins); }
int AnalogActionOrigins(lua_State* L) { return PushActionOrigins(L, &TScriptSteamClient::GetAnalogActionOrigins); }

int CurrentActionSet(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  PushHandle(L, steam->GetCurrentActionSet(ParseHandleText(L, 1)));
  return 1;
}

int DigitalActionHandle(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  // The name goes in as text and the handle comes back as text, ready to be passed to the
  // functions that read handles with ParseHandleText.
  PushHandle(L, steam->GetDigitalActionHandle(CheckName(L, 1)));
  return 1;
}

int AnalogActionHandle(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  PushHandle(L, steam->GetAnalogActionHandle(CheckName(L, 1)));
  return 1;
}

int ActionSetHandle(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  PushHandle(L, steam->GetActionSetHandle(CheckName(L, 1)));
  return 1;
}

// Scripts get no result in either case, so they can't tell from the call whether a client was
// there.
int ActivateActionSet(lua_State* L) {
  if (TScriptSteamClient* steam = SteamWithController())
    steam->ActivateActionSet(ParseHandleText(L, 1), ParseHandleText(L, 2));
  return 0;
}

int GamepadIndexForController(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  lua_pushinteger(L, steam->GetGamepadIndexForController(ParseHandleText(L, 1)));
  return 1;
}

// The one handle handed to Lua as an integer.
int ControllerForGamepadIndex(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  lua_pushinteger(L, static_cast<lua_Integer>(steam->GetControllerForGamepadIndex(CheckInt32(L, 1))));
  return 1;
}

int AnalogActionData(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  // Scripts receive four separate values, not a table, so the order of the pushes is part of the
  // interface: x, y, active, mode. The returned count must match the number of pushes.
  const TSteamAnalogActionData data = steam->GetAnalogActionData(ParseHandleText(L, 1), ParseHandleText(L, 2));
  lua_pushnumber(L, data.x);
  lua_pushnumber(L, data.y);
  lua_pushboolean(L, data.active);
  lua_pushinteger(L, data.mode);
  return 4;
}

int DigitalActionData(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  const TSteamDigitalActionData data = steam->GetDigitalActionData(ParseHandleText(L, 1), ParseHandleText(L, 2));
  lua_pushboolean(L, data.state);
  lua_pushboolean(L, data.active);
  return 2;
}

// Acceleration x, y, z, then rotational velocity x, y, z.
int MotionData(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  const TSteamMotionData data = steam->GetMotionData(ParseHandleText(L, 1));
  for (float value : data.acceleration) lua_pushnumber(L, value);
  for (float value : data.velocity) lua_pushnumber(L, value);
  return 6;
}

int BindingPanel(lua_State* L) {
  TScriptSteamClient* steam = SteamWithController();
  if (!steam) return 0;
  lua_pushboolean(L, steam->ShowBindingPanel(ParseHandleText(L, 1)));
  return 1;
}

// The table is read twice: luaL_setfuncs copies it into the metatable, and SteamIndex searches it
// by name on each read. The null row ends both walks and must stay last.
const luaL_Reg kSteamFunctions[] = {
    {"getCurrentGameLanguage", SteamGameLanguage},
    {"getControllers", GetControllers},
    {"getStringForActionOrigin", StringForActionOrigin},
    {"getGlyphForActionOrigin", GlyphForActionOrigin},
    {"getDigitalActionOrigins", DigitalActionOrigins},
    {"getAnalogActionOrigins", AnalogActionOrigins},
    {"getCurrentActionSet", CurrentActionSet},
    {"getDigitalActionHandle", DigitalActionHandle},
    {"getAnalogActionHandle", AnalogActionHandle},
    {"getActionSetHandle", ActionSetHandle},
    {"activateActionSet", ActivateActionSet},
    {"getGamepadIndexForController", GamepadIndexForController},
    {"getControllerForGamepadIndex", ControllerForGamepadIndex},
    {"getAnalogActionData", AnalogActionData},
    {"getDigitalActionData", DigitalActionData},
    {"getMotionData", MotionData},
    {"showBindingPanel", BindingPanel},
    {nullptr, nullptr},
};

// Runs for reads on `steam` because the global table itself stays empty. A function name is
// answered even without a client, as the function makes that test when called; `userID` is fetched
// at each read and is nil without the user interface. Unknown keys give nil.
int SteamIndex(lua_State* L) {
  // Tested before lua_tolstring, which would otherwise turn a number key into a string in place.
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  const std::string_view name(key, length);
  for (const luaL_Reg* row = kSteamFunctions; row->name; ++row) {
    if (name == row->name) {
      lua_pushcfunction(L, row->func);
      return 1;
    }
  }
  if (name == "userID") {
    TScriptSteamClient* steam = ScriptShell().SteamClient();
    if (!steam || !steam->HasUserInterface()) return 0;
    PushHandle(L, steam->GetSteamID());
    return 1;
  }
  return 0;
}

// As `__newindex` it swallows assignments. The `steam` table therefore stays empty, and a script
// can't hide one of its functions by a plain assignment.
int DoNothing(lua_State*) { return 0; }

int GalaxyGameLanguage(lua_State* L) {
  TScriptGalaxyClient* galaxy = ScriptShell().GalaxyClient();
  if (!galaxy || !galaxy->HasAppsInterface()) return 0;
  lua_pushstring(L, galaxy->GetCurrentGameLanguage().c_str());
  return 1;
}

// An empty table with the metatable `metatable` (on the stack) as global
// `name`; the metatable is popped.
void SetLibraryGlobal(lua_State* L, const char* name) {
  lua_newtable(L);
  // Swaps the two, so that the metatable lies on top, where lua_setmetatable takes it from. The
  // new table is then left for lua_setglobal to pop, and the stack ends one lower than on entry.
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_setglobal(L, name);
}

}  // namespace

// Builds the number digit by digit: "120" goes through 1 and 12 to 120. A single other character,
// a sign or a space included, makes the whole result 0, as does empty text. Values past 64 bits
// wrap round, so "18446744073709551616" (2^64) gives 0.
uint64_t ParseHandleText(std::string_view text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10u + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// luaL_checklstring also accepts a Lua number and converts it to text first; other types raise a
// Lua error.
uint64_t ParseHandleText(lua_State* L, int index) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, index, &length);
  return ParseHandleText(std::string_view(text, length));
}

void OpenStoreClientLibraries(lua_State* L) {
  // Leaves the metatable on the stack even when the registry already has one under this name, so
  // opening the libraries again refills the same table.
  luaL_newmetatable(L, kSteamMetatableName);
  luaL_setfuncs(L, kSteamFunctions, 0);
  lua_pushcfunction(L, SteamIndex);
  // Each lua_setfield pops its value, which brings the metatable back to the top; -2 is its place
  // while the next value lies above it.
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, DoNothing);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, DoNothing);
  lua_setfield(L, -2, "__gc");
  SetLibraryGlobal(L, "steam");

  luaL_newmetatable(L, kGalaxyMetatableName);
  lua_pushcfunction(L, GalaxyGameLanguage);
  lua_setfield(L, -2, "getCurrentGameLanguage");
  // The metatable serves as its own `__index`, which is enough here because `galaxy` has no
  // computed values such as `userID`. Without a `__newindex`, assignments by scripts are stored in
  // the `galaxy` table itself.
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  SetLibraryGlobal(L, "galaxy");
}
