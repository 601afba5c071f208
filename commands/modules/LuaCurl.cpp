/*
 * Gives Lua a `curl` table whose `new` makes a userdata around one libcurl easy handle. The option
 * and info tables supply both the constants scripts see and the rows that setopt and getinfo
 * search. While perform blocks, libcurl calls WriteBody, which gathers the body in the userdata or
 * passes each piece to the script's function. The `performing` flag keeps that function from
 * changing or closing the handle it is called from.
 */
#include "commands/modules/LuaCurl.h"

#include <curl/curl.h>
#include <lua.hpp>

#include <cstdint>
#include <new>
#include <string>

#include "foundation/ProcessWide.h"

namespace {

constexpr const char* kEasyMetatable = "Pellucine.CurlEasy";
// 64 shifted left by 20 is 67,108,864 bytes. The limit holds for a body gathered here, not for one
// handed to a write function.
constexpr size_t kMaxBody = size_t{64} << 20;
constexpr long kConnectTimeoutSeconds = 30;

// libcurl's process-wide set-up, once, undone at process end.
struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~TCurlGlobal() { curl_global_cleanup(); }
};

enum class EOptionKind { kText, kNumber, kList, kFunction };

struct TOptionRow {
  const char* name;
  CURLoption option;
  EOptionKind kind;
};

// The post data uses the copying option because CURLOPT_POSTFIELDS would keep a pointer into a Lua
// string, which may be collected before perform. libcurl copies the other text values itself.
constexpr TOptionRow kOptions[] = {
    {"OPT_URL", CURLOPT_URL, EOptionKind::kText},
    {"OPT_POSTFIELDS", CURLOPT_COPYPOSTFIELDS, EOptionKind::kText},
    {"OPT_USERAGENT", CURLOPT_USERAGENT, EOptionKind::kText},
    {"OPT_CUSTOMREQUEST", CURLOPT_CUSTOMREQUEST, EOptionKind::kText},
    {"OPT_REFERER", CURLOPT_REFERER, EOptionKind::kText},
    {"OPT_COOKIE", CURLOPT_COOKIE, EOptionKind::kText},
    {"OPT_USERPWD", CURLOPT_USERPWD, EOptionKind::kText},
    {"OPT_ACCEPT_ENCODING", CURLOPT_ACCEPT_ENCODING, EOptionKind::kText},
    {"OPT_POST", CURLOPT_POST, EOptionKind::kNumber},
    {"OPT_HTTPGET", CURLOPT_HTTPGET, EOptionKind::kNumber},
    {"OPT_NOBODY", CURLOPT_NOBODY, EOptionKind::kNumber},
    {"OPT_FOLLOWLOCATION", CURLOPT_FOLLOWLOCATION, EOptionKind::kNumber},
    {"OPT_MAXREDIRS", CURLOPT_MAXREDIRS, EOptionKind::kNumber},
    {"OPT_TIMEOUT", CURLOPT_TIMEOUT, EOptionKind::kNumber},
    {"OPT_TIMEOUT_MS", CURLOPT_TIMEOUT_MS, EOptionKind::kNumber},
    {"OPT_CONNECTTIMEOUT", CURLOPT_CONNECTTIMEOUT, EOptionKind::kNumber},
    {"OPT_SSL_VERIFYPEER", CURLOPT_SSL_VERIFYPEER, EOptionKind::kNumber},
    {"OPT_SSL_VERIFYHOST", CURLOPT_SSL_VERIFYHOST, EOptionKind::kNumber},
    {"OPT_HTTPHEADER", CURLOPT_HTTPHEADER, EOptionKind::kList},
    {"OPT_WRITEFUNCTION", CURLOPT_WRITEFUNCTION, EOptionKind::kFunction},
};

enum class EInfoKind { kNumber, kText, kSeconds };

struct TInfoRow {
  const char* name;
  CURLINFO info;
  EInfoKind kind;
};

constexpr TInfoRow kInfos[] = {
    {"INFO_RESPONSE_CODE", CURLINFO_RESPONSE_CODE, EInfoKind::kNumber},
    {"INFO_CONTENT_TYPE", CURLINFO_CONTENT_TYPE, EInfoKind::kText},
    {"INFO_EFFECTIVE_URL", CURLINFO_EFFECTIVE_URL, EInfoKind::kText},
    {"INFO_REDIRECT_URL", CURLINFO_REDIRECT_URL, EInfoKind::kText},
    {"INFO_TOTAL_TIME", CURLINFO_TOTAL_TIME, EInfoKind::kSeconds},
    {"INFO_SIZE_DOWNLOAD", CURLINFO_SIZE_DOWNLOAD_T, EInfoKind::kNumber},
};

// The userdata. Its uservalue table holds the write function at [1].
struct TCurlEasy {
  CURL* handle = nullptr;
  // libcurl keeps a pointer to this list and does not copy it, so it has to live as long as the
  // handle uses it.
  curl_slist* headers = nullptr;
  bool performing = false;
  bool hasWriter = false;
  // During perform:
  lua_State* L = nullptr;
  std::string body;
  // The reason WriteBody gave for ending the transfer; perform prefers it to libcurl's own text.
  std::string failure;
  char errorText[CURL_ERROR_SIZE] = {};

  // Both pointers are nulled, so a close by the script followed by `__gc` frees nothing twice. The
  // handle goes first because it still refers to the list.
  void Close() {
    if (handle) curl_easy_cleanup(handle);
    handle = nullptr;
    if (headers) curl_slist_free_all(headers);
    headers = nullptr;
  }
};

TCurlEasy& CheckEasy(lua_State* L) { return *static_cast<TCurlEasy*>(luaL_checkudata(L, 1, kEasyMetatable)); }

int Failure(lua_State* L, const char* message) {
  lua_pushnil(L);
  lua_pushstring(L, message);
  return 2;
}

// A usable handle, or the two failure values already pushed (result > 0).
int Refuse(lua_State* L, const TCurlEasy& easy) {
  if (easy.performing) return Failure(L, "curl handle is busy");
  if (!easy.handle) return Failure(L, "curl handle is closed");
  return 0;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  TCurlEasy& easy = *static_cast<TCurlEasy*>(user);
  const size_t bytes = size * count;
  if (!easy.hasWriter) {
    // With 67,108,000 bytes held, a piece of 864 just fits, while one of 1,000 ends the transfer.
    if (easy.body.size() + bytes > kMaxBody) {
      easy.failure = "the answer is larger than 64 MiB";
      // Any count other than `bytes` makes libcurl abort with a write error.
      return 0;
    }
    easy.body.append(data, bytes);
    return bytes;
  }
  // The script's function runs in a protected call: no Lua error may unwind
  // through libcurl.
  lua_State* L = easy.L;
  // Index 1 is the userdata, because EasyPerform cut the stack down to it. Every path below pops
  // what it pushed, so the next piece finds the same stack.
  lua_getuservalue(L, 1);
  lua_rawgeti(L, -1, 1);
  lua_remove(L, -2);
  lua_pushlstring(L, data, bytes);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    easy.failure = message ? message : "the write function failed";
    lua_pop(L, 1);
    return 0;
  }
  // Just the boolean false stops: a function that returns nothing yields nil here, and the
  // transfer goes on.
  const bool stop = lua_isboolean(L, -1) && !lua_toboolean(L, -1);
  lua_pop(L, 1);
  if (stop) {
    easy.failure = "the write function stopped the transfer";
    return 0;
  }
  return bytes;
}

int EasyNew(lua_State* L) {
  TProcessWide<TCurlGlobal>::Instance();
  void* block = lua_newuserdata(L, sizeof(TCurlEasy));
  // Lua owns the memory, so EasyGc must run the destructor by hand. The object is built before it
  // gets its metatable, so `__gc` cannot meet raw memory.
  auto* easy = new (block) TCurlEasy();
  luaL_setmetatable(L, kEasyMetatable);
  lua_createtable(L, 1, 0);
  lua_setuservalue(L, -2);
  easy->handle = curl_easy_init();
  if (!easy->handle) return Failure(L, "curl handle could not be made");
  curl_easy_setopt(easy->handle, CURLOPT_NOSIGNAL, 1L);
  // Redirects have a list of their own, so both are set. Neither has a row in kOptions, so setopt
  // cannot widen them.
  curl_easy_setopt(easy->handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy->handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy->handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // libcurl keeps this address; it stays valid because Lua does not move userdata blocks.
  curl_easy_setopt(easy->handle, CURLOPT_ERRORBUFFER, easy->errorText);
  return 1;
}

int EasySetopt(lua_State* L) {
  TCurlEasy& easy = CheckEasy(L);
  const lua_Integer option = luaL_checkinteger(L, 2);
  if (const int refused = Refuse(L, easy)) return refused;
  const TOptionRow* row = nullptr;
  for (const TOptionRow& candidate : kOptions) {
    if (candidate.option == option) row = &candidate;
  }
  if (!row) return luaL_argerror(L, 2, "unknown curl option");
  CURLcode code = CURLE_OK;
  switch (row->kind) {
    case EOptionKind::kText:
      code = curl_easy_setopt(easy.handle, row->option, luaL_checkstring(L, 3));
      break;
    case EOptionKind::kNumber: {
      // luaL_checkinteger would raise an error on a boolean, so true and false are turned into 1
      // and 0 first.
      const long value = lua_isboolean(L, 3) ? (lua_toboolean(L, 3) ? 1L : 0L)
                                              : static_cast<long>(luaL_checkinteger(L, 3));
      code = curl_easy_setopt(easy.handle, row->option, value);
      break;
    }
    case EOptionKind::kList: {
      luaL_checktype(L, 3, LUA_TTABLE);
      curl_slist* list = nullptr;
      const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, 3));
      for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, 3, i);
        const char* line = lua_tostring(L, -1);
        // Entries that are neither string nor number are skipped: {"A: 1", true, "B: 2"} gives two
        // header lines.
        if (line) {
          curl_slist* longer = curl_slist_append(list, line);
          // A failed append leaves the old list untouched, so the lines gathered so far must be
          // freed here.
          if (!longer) {
            curl_slist_free_all(list);
            lua_pop(L, 1);
            return Failure(L, "out of memory");
          }
          list = longer;
        }
        lua_pop(L, 1);
      }
      // The handle gets the new list before the old one is freed, so it is not left pointing at
      // freed lines. An empty table gives a null list, which takes the custom headers away.
      code = curl_easy_setopt(easy.handle, CURLOPT_HTTPHEADER, list);
      if (easy.headers) curl_slist_free_all(easy.headers);
      easy.headers = list;
      break;
    }
    case EOptionKind::kFunction: {
      const bool function = lua_isfunction(L, 3);
      // Nil removes the writer, and perform gathers the body again; any other type raises a Lua
      // error.
      if (!function && !lua_isnil(L, 3)) luaL_checktype(L, 3, LUA_TFUNCTION);
      lua_getuservalue(L, 1);
      lua_pushvalue(L, 3);
      // The uservalue keeps the function alive as long as the handle, without a registry reference
      // that would have to be released.
      lua_rawseti(L, -2, 1);
      lua_pop(L, 1);
      easy.hasWriter = function;
      break;
    }
  }
  if (code != CURLE_OK) return Failure(L, curl_easy_strerror(code));
  lua_pushboolean(L, 1);
  return 1;
}

int EasyPerform(lua_State* L) {
  TCurlEasy& easy = CheckEasy(L);
  if (const int refused = Refuse(L, easy)) return refused;
  lua_settop(L, 1);
  easy.L = L;
  easy.body.clear();
  easy.failure.clear();
  // Emptied so that a text from an earlier transfer cannot be reported for this one.
  easy.errorText[0] = '\0';
  curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &easy);
  easy.performing = true;
  const CURLcode code = curl_easy_perform(easy.handle);
  easy.performing = false;
  easy.L = nullptr;
  if (code != CURLE_OK) {
    // The most specific reason wins: a script function that returned false is reported as such and
    // not as libcurl's general write error.
    std::string message = !easy.failure.empty() ? easy.failure
                          : easy.errorText[0]   ? std::string(easy.errorText)
                                                : std::string(curl_easy_strerror(code));
    easy.body.clear();
    easy.body.shrink_to_fit();
    return Failure(L, message.c_str());
  }
  if (easy.hasWriter) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushlstring(L, easy.body.data(), easy.body.size());
  easy.body.clear();
  // The userdata may wait long for the collector, so the buffer, up to 64 MiB, is given up at
  // once.
  easy.body.shrink_to_fit();
  return 1;
}

int EasyGetinfo(lua_State* L) {
  TCurlEasy& easy = CheckEasy(L);
  const lua_Integer info = luaL_checkinteger(L, 2);
  // A busy handle is not refused, so a write function can ask for the response code in
  // mid-transfer.
  if (!easy.handle) return Failure(L, "curl handle is closed");
  for (const TInfoRow& row : kInfos) {
    if (row.info != info) continue;
    switch (row.kind) {
      case EInfoKind::kNumber: {
        curl_off_t value = 0;
        CURLcode code = CURLE_OK;
        // libcurl writes a long for this info but a curl_off_t for the download size; the pointer
        // passed must match, as the call cannot check its type.
        if (row.info == CURLINFO_RESPONSE_CODE) {
          long number = 0;
          code = curl_easy_getinfo(easy.handle, row.info, &number);
          value = number;
        } else {
          code = curl_easy_getinfo(easy.handle, row.info, &value);
        }
        if (code != CURLE_OK) return Failure(L, curl_easy_strerror(code));
        lua_pushinteger(L, static_cast<lua_Integer>(value));
        return 1;
      }
      case EInfoKind::kSeconds: {
        double value = 0;
        const CURLcode code = curl_easy_getinfo(easy.handle, row.info, &value);
        if (code != CURLE_OK) return Failure(L, curl_easy_strerror(code));
        lua_pushnumber(L, value);
        return 1;
      }
      case EInfoKind::kText: {
        const char* value = nullptr;
        const CURLcode code = curl_easy_getinfo(easy.handle, row.info, &value);
        if (code != CURLE_OK) return Failure(L, curl_easy_strerror(code));
        // libcurl gives null when, for example, the answer had no content type; the script gets a
        // single nil without a message.
        if (value) {
          lua_pushstring(L, value);
        } else {
          lua_pushnil(L);
        }
        return 1;
      }
    }
  }
  return luaL_argerror(L, 2, "unknown curl info");
}

int EasyClose(lua_State* L) {
  TCurlEasy& easy = CheckEasy(L);
  // Only a running transfer is refused; closing an already closed handle answers true.
  if (easy.performing) return Failure(L, "curl handle is busy");
  easy.Close();
  lua_pushboolean(L, 1);
  return 1;
}

int EasyGc(lua_State* L) {
  // Tests instead of checking, so a foreign argument is ignored and raises no error.
  auto* easy = static_cast<TCurlEasy*>(luaL_testudata(L, 1, kEasyMetatable));
  if (easy && !easy->performing) {
    easy->Close();
    easy->~TCurlEasy();
  }
  return 0;
}

const luaL_Reg kEasyMethods[] = {
    {"setopt", EasySetopt}, {"perform", EasyPerform}, {"getinfo", EasyGetinfo}, {"close", EasyClose}, {nullptr, nullptr},
};

}  // namespace

int OpenLuaCurl(lua_State* L) {
  // False when the metatable is already registered; a second opening then reuses it. It is on the
  // stack either way, hence the common pop.
  if (luaL_newmetatable(L, kEasyMetatable)) {
    lua_newtable(L);
    luaL_setfuncs(L, kEasyMethods, 0);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, EasyGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, EasyNew);
  lua_setfield(L, -2, "new");
  for (const TOptionRow& row : kOptions) {
    lua_pushinteger(L, row.option);
    lua_setfield(L, -2, row.name);
  }
  for (const TInfoRow& row : kInfos) {
    lua_pushinteger(L, row.info);
    lua_setfield(L, -2, row.name);
  }
  lua_setglobal(L, "curl");
  return 0;
}
