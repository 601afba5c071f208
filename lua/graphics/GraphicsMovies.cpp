// Movies for scripts: the userdata "Pellucine.TMovie" that owns one TMovie
// of the sound interface (sound/Movie.h), made by `movieOpen` and drawn by
// the script itself, usually from a draw function every frame; movies
// played on a scene object (`playObjectMovie`, owned by the object's entity,
// scene/object/ObjectMovies.h); and the list of every open movie.
//
// A finished movie (after `finish` or collection) leaves the userdata
// empty: its methods then do nothing and return nothing, its fields read
// nil. A movie that cannot be opened stays a movie whose `draw` is false.
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/TableIndex.h"
#include "foundation/TextConvert.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/object/ObjectMovies.h"
#include "sound/Movie.h"
#include "sound/SoundInterface.h"

namespace {

TMovie** MovieSlot(lua_State* L, int index) {
  return static_cast<TMovie**>(luaL_checkudata(L, index, kMovieMetatableName));
}

// The movie of the userdata at 1; null once finished.
TMovie* MovieArg(lua_State* L) { return *MovieSlot(L, 1); }

void FinishMovie(lua_State* L) {
  TMovie** slot = MovieSlot(L, 1);
  std::unique_ptr<TMovie> movie(*slot);
  *slot = nullptr;
  if (movie) movie->Close();
}

float OptFloat(lua_State* L, int index, lua_Number fallback) {
  return static_cast<float>(luaL_optnumber(L, index, fallback));
}

int DrawMovie(lua_State* L) {
  TMovie* movie = MovieArg(L);
  if (!movie) return 0;
  const float x = OptFloat(L, 2, 0.0), y = OptFloat(L, 3, 0.0);
  const float width = OptFloat(L, 4, -1.0), height = OptFloat(L, 5, -1.0);
  lua_pushboolean(L, movie->Draw(x, y, width, height));
  return 1;
}

// `finish` and `__gc`.
int FinishMovieMethod(lua_State* L) {
  FinishMovie(L);
  return 0;
}

int SeekMovie(lua_State* L) {
  TMovie* movie = MovieArg(L);
  if (movie) movie->Seek(static_cast<float>(luaL_checknumber(L, 2)));
  return 0;
}

int GetMovieDuration(lua_State* L) {
  TMovie* movie = MovieArg(L);
  if (!movie) return 0;
  lua_pushnumber(L, movie->GetDuration());
  return 1;
}

int GetMovieTime(lua_State* L) {
  TMovie* movie = MovieArg(L);
  if (!movie) return 0;
  lua_pushnumber(L, movie->GetTime());
  return 1;
}

// Pause and resume answer their top argument, the movie itself for a
// method call.
template <void (TMovie::*kOperation)()>
int PlaybackMethod(lua_State* L) {
  TMovie* movie = MovieArg(L);
  if (!movie) return 0;
  (movie->*kOperation)();
  return 1;
}

int MovieIndex(lua_State* L);
int MovieNewIndex(lua_State* L);

const luaL_Reg kMovieMethods[] = {
    {"draw", DrawMovie},
    {"finish", FinishMovieMethod},
    {"seek", SeekMovie},
    {"getDuration", GetMovieDuration},
    {"getTime", GetMovieTime},
    {"pause", PlaybackMethod<&TMovie::Pause>},
    {"resume", PlaybackMethod<&TMovie::Resume>},
    {"__index", MovieIndex},
    {"__newindex", MovieNewIndex},
    {"__gc", FinishMovieMethod},
    {nullptr, nullptr},
};

int MovieIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string_view key = lua_tostring(L, 2);
  if (PushMethodRow(L, kMovieMethods, key)) return 1;
  const TMovie* movie = MovieArg(L);
  if (!movie) return 0;
  if (key == "width") {
    lua_pushinteger(L, movie->GetWidth());
  } else if (key == "height") {
    lua_pushinteger(L, movie->GetHeight());
  } else {
    return 0;
  }
  return 1;
}

// A colour channel at `key` of the table: its integer, anything else 0.
uint8_t ColourChannel(lua_State* L, int table, lua_Integer key) {
  lua_rawgeti(L, table, key);
  int isInteger = 0;
  const lua_Integer value = lua_tointegerx(L, -1, &isInteger);
  lua_pop(L, 1);
  return isInteger ? static_cast<uint8_t>(value) : 0;
}

int MovieNewIndex(lua_State* L) {
  TMovie* movie = MovieArg(L);
  if (!movie || lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string_view key = lua_tostring(L, 2);
  if (key == "loop" && lua_type(L, 3) == LUA_TBOOLEAN) {
    movie->SetLoop(lua_toboolean(L, 3) != 0);
  } else if (key == "blend" && lua_type(L, 3) == LUA_TNUMBER) {
    // Truncated: 1.7 is additive. Modes the player does not know keep the
    // one it has.
    const int32_t mode = LuaNumberToInt32(lua_tonumber(L, 3));
    if (mode >= 0 && mode <= 2) movie->SetBlendMode(mode);
  } else if (key == "color" && lua_type(L, 3) == LUA_TTABLE) {
    movie->SetColor(ColourChannel(L, 3, 1), ColourChannel(L, 3, 2), ColourChannel(L, 3, 3), ColourChannel(L, 3, 4));
  }
  return 0;
}

// Where the script stands, through debug.traceback; empty when the debug
// table or its function is gone or fails.
std::u16string ScriptCallStack(lua_State* L) {
  const int top = lua_gettop(L);
  std::u16string stack;
  if (lua_getglobal(L, "debug") == LUA_TTABLE && lua_getfield(L, -1, "traceback") == LUA_TFUNCTION &&
      lua_pcall(L, 0, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    stack = FromUtf8(std::string_view(text, length));
  }
  lua_settop(L, top);
  return stack;
}

void PushString(lua_State* L, const char* key, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setfield(L, -2, key);
}

}  // namespace

void RegisterMovieMetatable(lua_State* L) {
  luaL_newmetatable(L, kMovieMetatableName);
  luaL_setfuncs(L, kMovieMethods, 0);
  lua_pop(L, 1);
}

TMovie* CheckMovieArg(lua_State* L, int index) { return *MovieSlot(L, index); }

int MovieOpenFunction(lua_State* L) {
  // The movie exists before the path is read: a missing path raises with
  // the userdata on the stack, and its collection closes the movie.
  auto** slot = static_cast<TMovie**>(lua_newuserdata(L, sizeof(TMovie*)));
  *slot = nullptr;
  luaL_setmetatable(L, kMovieMetatableName);
  *slot = SoundInterface().CreateMovie().release();
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  TMovie* movie = *slot;
  if (!movie) return 1;
  // A movie that cannot be opened stays (the player said why): its draw
  // answers false.
  OpenGameMovie(*movie, GetPellucine(), FromUtf8(std::string_view(path, length)));
  movie->callStack = ScriptCallStack(L);
  return 1;
}

int PlayObjectMovieFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  if (object.GetIdLink().tableIndex != eObjects) return 0;
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  const bool blend = lua_toboolean(L, 2) != 0;
  const auto scale = static_cast<float>(luaL_checknumber(L, 3));
  TPoint offset(0, 0);
  if (lua_istable(L, 4)) {
    lua_getfield(L, 4, "x");
    offset.x = LuaNumberToInt32(lua_tonumberx(L, -1, nullptr));
    lua_getfield(L, 4, "y");
    offset.y = LuaNumberToInt32(lua_tonumberx(L, -1, nullptr));
    lua_pop(L, 2);
  }
  const bool loop = lua_toboolean(L, 5) != 0;
  TMovie* movie = StartObjectMovie(object, FromUtf8(std::string_view(path, length)), blend, scale, offset, loop);
  if (movie && lua_type(L, 6) == LUA_TFUNCTION) {
    lua_pushvalue(L, 6);
    movie->endCallbackLuaReference = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return 0;
}

int OpenedVideosFunction(lua_State* L) {
  // The texts are taken before anything is pushed: an allocation may run
  // the collector, which finishes movies nothing holds and so changes the
  // list (and deletes what it pointed at).
  struct TOpenedVideo {
    std::string video, file, callstack;
  };
  std::vector<TOpenedVideo> videos;
  for (const TMovie* movie : MovieOpenList())
    videos.push_back({ToUtf8(movie->moviePath), ToUtf8(movie->openedFile), ToUtf8(movie->callStack)});
  lua_createtable(L, static_cast<int>(videos.size()), 0);
  lua_Integer index = 0;
  for (const TOpenedVideo& video : videos) {
    lua_createtable(L, 0, 3);
    PushString(L, "video", video.video);
    PushString(L, "file", video.file);
    PushString(L, "callstack", video.callstack);
    lua_rawseti(L, -2, ++index);
  }
  return 1;
}
