#include "lua/host/internal/PreloadedModules.h"

#include <lua.hpp>

#include <cstring>

#include "lua/host/internal/EmbeddedLuaTexts.h"

// The LuaSocket cores, from its static archives. Their header (luasocket.h)
// includes a compat.h that Debian does not install, so they are declared
// here.
extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace {

// One preloaded module: a native opener, or a stored text (by its path in
// the program's texts; none for an empty text) loaded under `chunkName`.
struct TPreloadRow {
  const char* module;
  lua_CFunction opener;
  const char* textPath;
  const char* chunkName;
};

constexpr TPreloadRow kPreloadRows[] = {
    {"socket.core", luaopen_socket_core, nullptr, nullptr},
    {"mime.core", luaopen_mime_core, nullptr, nullptr},
    {"socket", nullptr, "socket.lua", "socket.lua"},
    {"socket.ftp", nullptr, "socket/ftp.lua", "socket/ftp.lua"},
    {"socket.http", nullptr, "socket/http.lua", "socket/http.lua"},
    {"socket.smtp", nullptr, "socket/smtp.lua", "socket/smtp.lua"},
    {"socket.tp", nullptr, "socket/tp.lua", "socket/tp.lua"},
    {"socket.url", nullptr, "socket/url.lua", "socket/url.lua"},
    // socket.http and socket.smtp of LuaSocket 3.1 require it.
    {"socket.headers", nullptr, "socket/headers.lua", "socket/headers.lua"},
    {"ltn12", nullptr, "ltn12.lua", "socket/ltn12.lua"},
    {"mime", nullptr, "mime.lua", "socket/mime.lua"},
    {"mobdebug", nullptr, nullptr, "mobdebug.lua"},
};

const TEmbeddedLuaText* FindText(const char* path) {
  for (size_t i = 0; i < kEmbeddedLuaTextCount; ++i)
    if (std::strcmp(kEmbeddedLuaTexts[i].path, path) == 0) return &kEmbeddedLuaTexts[i];
  return nullptr;
}

// The loader of a stored text; `require` passes the module name and the
// loader datum, which go on to the chunk. The text is loaded by its byte
// count (some texts hold NUL bytes) and as text only.
int LoadStoredText(lua_State* L) {
  const auto* row = static_cast<const TPreloadRow*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int arguments = lua_gettop(L);
  const char* bytes = "";
  size_t size = 0;
  if (row->textPath) {
    const TEmbeddedLuaText* text = FindText(row->textPath);
    if (!text) return luaL_error(L, "module '%s': its text %s is not in the program", row->module, row->textPath);
    bytes = reinterpret_cast<const char*>(text->bytes);
    size = text->size;
  }
  if (luaL_loadbufferx(L, bytes, size, row->chunkName, "t") != LUA_OK) return lua_error(L);
  lua_insert(L, 1);
  lua_call(L, arguments, 1);
  return 1;
}

}  // namespace

void PreloadSocketModules(lua_State* L) {
  lua_getglobal(L, LUA_LOADLIBNAME);
  lua_getfield(L, -1, "preload");
  for (const TPreloadRow& row : kPreloadRows) {
    if (row.opener) {
      lua_pushcfunction(L, row.opener);
    } else {
      lua_pushlightuserdata(L, const_cast<TPreloadRow*>(&row));
      lua_pushcclosure(L, LoadStoredText, 1);
    }
    lua_setfield(L, -2, row.module);
  }
  lua_pop(L, 2);
}
