#include "commands/modules/LuaModules.h"

#include <lua.hpp>

#include "commands/modules/LuaCurl.h"

// The C openers of Debian's static Lua 5.3 module archives.
extern "C" {
int luaopen_lfs(lua_State* L);
int luaopen_rex_pcre2(lua_State* L);
}

void OpenScriptModules(lua_State* L) {
  OpenLuaCurl(L);
  // Its table stays on the stack until the script start empties it.
  luaopen_rex_pcre2(L);
  luaopen_lfs(L);
}
