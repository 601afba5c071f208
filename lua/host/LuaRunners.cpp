#include "lua/host/LuaRunners.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/ShortBytes.h"
#include "foundation/TextConvert.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/services/ArgVariant.h"

namespace {

// The profiler sample of one run (category 2 on the main thread), only
// while the profiler records. `tools` null: none installed, nothing to ask.
class TLuaSample {
 public:
  explicit TLuaSample(std::string_view name, TDeveloperToolsService* tools = GetServices().developerTools)
      : mTools(tools && tools->IsProfilerRecording() ? tools : nullptr) {
    if (mTools) mTools->ProfilerBeginSample(kCategory, name);
  }
  ~TLuaSample() {
    if (mTools) mTools->ProfilerEndSample(kCategory);
  }
  TLuaSample(const TLuaSample&) = delete;
  TLuaSample& operator=(const TLuaSample&) = delete;

 private:
  static constexpr int32_t kCategory = 2;
  TDeveloperToolsService* mTools;
};

// lua_pcall for the runners: once control is back from Lua, the installed
// developer tools' Lua profiler stops timing (`tools` null: none installed).
int CallIntoLua(lua_State* L, int arguments, int results, int handler, TDeveloperToolsService* tools) {
  const int status = lua_pcall(L, arguments, results, handler);
  if (tools) tools->LuaProfilerPause();
  return status;
}
int CallIntoLua(lua_State* L, int arguments, int results, int handler) {
  return CallIntoLua(L, arguments, results, handler, GetServices().developerTools);
}

// What the runners keep with a state: the interned names of the functions
// called lately and the draw lists' chunks. The record names the state they
// belong to and is emptied when that state closes (by the finalizer of a
// sentinel kept in its registry), so a later state at the same address
// starts afresh.
struct TKeptName {
  int reference = 0;
  uint8_t length = 0;
  char text[40] = {};
};
// What a list of draw functions held when it last ran (by the list's
// address): the text of each entry whose chunk is kept, compared without
// entering Lua, and a registry table of those chunks by position (entry i's
// at i + 1). A record in use by a run belongs to that run alone: another
// list never takes it over, and the same list run again from one of its
// entries runs by the texts (so a failure is named by the text kept for it).
struct TKeptDrawList {
  const void* list = nullptr;
  int table = LUA_NOREF;
  int running = 0;
  std::vector<std::string> texts;
};
struct TKeptState {
  lua_State* state = nullptr;
  std::array<TKeptName, 64> names{};
  // The bytes' address and length of the name pushed last and its slot, so
  // that a hook called again and again is found without hashing its name
  // (its bytes are still compared). The first length is one no kept name
  // has.
  const char* lastName = nullptr;
  size_t lastLength = sizeof(TKeptName::text) + 1;
  size_t lastSlot = 0;
  std::array<TKeptDrawList, 8> drawLists{};
  size_t nextDrawList = 0;
};
TKeptState& KeptState() { return TProcessWide<TKeptState>::Instance(); }

int ForgetKeptState(lua_State* /*L*/) {
  KeptState() = TKeptState();
  return 0;
}

[[gnu::noinline]] void StartKeptState(lua_State* L, TKeptState& kept) {
  lua_newuserdata(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, ForgetKeptState);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  static_cast<void>(luaL_ref(L, LUA_REGISTRYINDEX));
  kept = TKeptState();
  kept.state = L;
}

// The record of this state, started on first use in it.
TKeptState& KeptStateOf(lua_State* L) {
  TKeptState& kept = KeptState();
  if (kept.state != L) StartKeptState(L, kept);
  return kept;
}

// The slot of a name of 1 to 40 bytes among the kept names.
size_t KeptNameSlot(std::string_view name) {
  const size_t hash = name.size() * 31 + static_cast<uint8_t>(name.front()) * 7 + static_cast<uint8_t>(name.back());
  return hash % std::tuple_size_v<decltype(TKeptState::names)>;
}

// Pushes the message handler; its stack index.
int PushHandler(lua_State* L) {
  lua_pushcfunction(L, LuaMessageHandler);
  return lua_gettop(L);
}

// At most this many arguments and results in one call.
constexpr size_t kMaxCallValues = 100000;

// Whether the kept entry holds the name.
[[gnu::always_inline]] inline bool HoldsName(const TKeptName& entry, std::string_view name) {
  return entry.length == name.size() && SameBytes(entry.text, name.data(), name.size());
}

// A function's name as a Lua string, found by its hash or interned and kept
// (below); it becomes the last name.
[[gnu::noinline]] void PushNewName(lua_State* L, std::string_view name) {
  if (name.empty() || name.size() > sizeof(TKeptName::text)) {
    lua_pushlstring(L, name.data(), name.size());
    return;
  }
  TKeptState& kept = KeptStateOf(L);
  const size_t slot = KeptNameSlot(name);
  TKeptName& entry = kept.names[slot];
  kept.lastName = name.data();
  kept.lastLength = name.size();
  kept.lastSlot = slot;
  if (HoldsName(entry, name)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.reference);
    return;
  }
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -1);
  if (entry.reference != 0) {
    lua_rawseti(L, LUA_REGISTRYINDEX, entry.reference);
  } else {
    entry.reference = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  entry.length = static_cast<uint8_t>(name.size());
  std::memcpy(entry.text, name.data(), name.size());
}

// Pushes a function's name as a Lua string. A name of up to 40 bytes is kept
// as its interned string in the registry (one slot per name hash, taken over
// by the next name of that hash), so a hook called every frame is not hashed
// by Lua again on every call; the last name is found by its address.
[[gnu::always_inline]] inline void PushName(lua_State* L, std::string_view name) {
  const TKeptState& kept = KeptState();
  if (kept.state == L && name.data() == kept.lastName && name.size() == kept.lastLength) {
    const TKeptName& entry = kept.names[kept.lastSlot];
    if (HoldsName(entry, name)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, entry.reference);
      return;
    }
  }
  PushNewName(L, name);
}

// The error value on top as a wide text (empty when it is no text).
std::u16string TopErrorText(lua_State* L) {
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  return text ? FromUtf8(std::string_view(text, length)) : std::u16string();
}

void LogStringFailure(lua_State* L, std::string_view source) {
  if (gLogLevel.load(std::memory_order_relaxed) < 0) return;
  LogMessage(0, u"Failed to run string in Lua: %s", TopErrorText(L).c_str());
  LogMessage(0, u"String content: %s", FromUtf8(source).c_str());
}

// Load and run of a file; the statuses tell the seam which step failed.
struct TFileRun {
  int load = LUA_OK;
  int run = LUA_OK;
};

std::string SystemPath(const std::u16string& path) {
  std::string utf8 = ToUtf8(path);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

bool RunFile(lua_State* L, const std::u16string& path, TFileRun& run) {
  const int handler = PushHandler(L);
  run.load = luaL_loadfilex(L, SystemPath(path).c_str(), nullptr);
  if (run.load != LUA_OK) {
    PEL_LOG_ERROR(u"Failed to load and run file '%s' in Lua: %s", path.c_str(), TopErrorText(L).c_str());
    lua_pop(L, 1);
    return false;
  }
  run.run = CallIntoLua(L, 0, 0, handler);
  if (run.run != LUA_OK) {
    PEL_LOG_ERROR(u"Failed to load and run file '%s' in Lua: %s", path.c_str(), TopErrorText(L).c_str());
    lua_pop(L, 1);
  }
  lua_remove(L, handler);
  return run.run == LUA_OK;
}

bool PushArgument(lua_State* L, const TArgVariant& argument) {
  switch (argument.GetType()) {
    case TArgVariant::kBool:
      lua_pushboolean(L, argument.GetBool());
      return true;
    case TArgVariant::kInt:
      lua_pushinteger(L, argument.GetInt());
      return true;
    case TArgVariant::kFloat:
      lua_pushnumber(L, static_cast<double>(argument.GetFloat()));
      return true;
    case TArgVariant::kPoint:
      PushLuaPoint(L, argument.GetPoint());
      return true;
    case TArgVariant::kRect:
      PushLuaRect(L, argument.GetRect());
      return true;
    case TArgVariant::kString:
    case TArgVariant::kPath: {
      const std::string text =
          ToUtf8(argument.GetType() == TArgVariant::kString ? argument.GetString() : argument.GetPath());
      lua_pushlstring(L, text.data(), text.size());
      return true;
    }
    case TArgVariant::kObject:
      PushObjectUserdata(L, argument.GetObject().Get());
      return true;
    case TArgVariant::kIntList:
      PushLuaIntList(L, argument.GetIntList());
      return true;
    case TArgVariant::kFloatList:
      PushLuaFloatList(L, argument.GetFloatList());
      return true;
    case TArgVariant::kStringList:
      PushLuaStringList(L, argument.GetStringList());
      return true;
    default:
      return false;
  }
}

// Who is called: a global by name, or a registry function (whose messages
// carry no name).
struct TCallee {
  std::string_view name;
  const int32_t* reference = nullptr;

  std::u16string Subject() const {
    return reference ? std::u16string(u"Function") : u"Function '" + FromUtf8(name) + u"'";
  }
};

void LogWrongResult(const TCallee& callee, const char16_t* what, size_t position, bool several) {
  if (gLogLevel.load(std::memory_order_relaxed) < 0) return;
  std::u16string line = callee.Subject() + u" must return " + what;
  if (several) line += u" as " + FromUtf8(std::to_string(position)) + u". return value";
  LogMessage(0, u"%s", line.c_str());
}

// A point or rect result table. One with a metatable is read in a
// protected call: its __index may raise, and no Lua error may leave the
// caller.
template <typename T, bool (*Read)(lua_State*, int, T&)>
int ReadShapeProtected(lua_State* L) {
  lua_pushboolean(L, Read(L, 1, *static_cast<T*>(lua_touserdata(L, 2))));
  return 1;
}

template <typename T, bool (*Read)(lua_State*, int, T&)>
bool ReadShapeResult(lua_State* L, int index, T& value) {
  if (!lua_istable(L, index)) return false;
  if (!lua_getmetatable(L, index)) return Read(L, index, value);
  lua_pop(L, 1);
  lua_pushcfunction(L, (ReadShapeProtected<T, Read>));
  lua_pushvalue(L, index);
  lua_pushlightuserdata(L, &value);
  const bool read = lua_pcall(L, 2, 1, 0) == LUA_OK && lua_toboolean(L, -1);
  lua_pop(L, 1);
  return read;
}

// Result `position` (1-based) from the stack index `index` by its preset
// type; false when the call result becomes false.
bool StoreResult(lua_State* L, int index, TArgVariant& result, const TCallee& callee, size_t position, bool several) {
  switch (result.GetType()) {
    case TArgVariant::kBool:
      if (lua_isboolean(L, index)) {
        result.SetBool(lua_toboolean(L, index) != 0);
        return true;
      }
      LogWrongResult(callee, u"a boolean value", position, several);
      return false;
    case TArgVariant::kInt:
    case TArgVariant::kFloat: {
      int number = 0;
      const lua_Number value = lua_tonumberx(L, index, &number);
      if (!number) {
        LogWrongResult(callee, u"a number value", position, several);
        return false;
      }
      if (result.GetType() == TArgVariant::kFloat) {
        result.SetFloat(value);
      } else {
        int exact = 0;
        const lua_Integer integer = lua_tointegerx(L, index, &exact);
        result.SetInt(exact ? static_cast<int32_t>(integer) : 0);
      }
      return true;
    }
    case TArgVariant::kPoint: {
      TPoint point;
      if (ReadShapeResult<TPoint, ReadLuaPoint>(L, index, point)) {
        result.SetPoint(point);
      } else {
        LogWrongResult(callee, u"a table (with x,y values)", position, several);
      }
      return true;
    }
    case TArgVariant::kRect: {
      TRect rect;
      if (ReadShapeResult<TRect, ReadLuaRect>(L, index, rect)) {
        result.SetRect(rect);
      } else {
        LogWrongResult(callee, u"a table (with x,y,width,height values)", position, several);
      }
      return true;
    }
    case TArgVariant::kString:
    case TArgVariant::kPath: {
      const int type = lua_type(L, index);
      if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        LogWrongResult(callee, u"a string value", position, several);
        return false;
      }
      size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      const std::u16string wide = FromUtf8(std::string_view(text, length));
      if (result.GetType() == TArgVariant::kString) {
        result.SetString(wide);
      } else {
        result.SetPath(wide);
      }
      return true;
    }
    case TArgVariant::kObject: {
      TPelObjRef object;
      if (ReadLuaObject(L, index, object)) {
        result.SetObjectPtr(object);
      } else {
        LogWrongResult(callee, u"a pellucine object", position, several);
      }
      return true;
    }
    default:
      return false;
  }
}

// Pushes the message handler, then the function; how many values lie below
// the function (the handler, and for a global the globals table). A global
// is read raw: a script that guards its globals with an erroring __index (a
// "strict" module) must not raise outside a protected call. The globals
// table stays below the function until the end.
[[gnu::always_inline]] inline int PushCallee(lua_State* L, const TCallee& callee) {
  lua_pushcfunction(L, LuaMessageHandler);
  if (callee.reference) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, *callee.reference);
    return 1;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  PushName(L, callee.name);
  lua_rawget(L, -2);
  return 2;
}

// The callers' failure lines, out of their way.
[[gnu::cold, gnu::noinline]] void LogTooManyValues(const TCallee& callee) {
  PEL_LOG_ERROR(u"%s: too many arguments or results for one call", callee.Subject().c_str());
}

[[gnu::cold, gnu::noinline]] void LogRefusedArgument(const TCallee& callee, size_t position, TArgVariant::EType type) {
  PEL_LOG_ERROR(u"%s is not called: its argument %d (type %d) cannot be passed to Lua", callee.Subject().c_str(),
                static_cast<int>(position + 1), static_cast<int>(type));
}

[[gnu::cold, gnu::noinline]] void LogCallFailure(lua_State* L, const TCallee& callee) {
  if (callee.reference) {
    PEL_LOG_ERROR(u"Failed to execute ref hook function: %s", TopErrorText(L).c_str());
  } else {
    PEL_LOG_ERROR(u"Failed to execute hook function '%s': %s", FromUtf8(callee.name).c_str(), TopErrorText(L).c_str());
  }
}

// Inlined into both callers: hooks call it many times a frame. The values
// pushed are counted rather than the stack's height asked for: the stack
// goes back by what this call pushed. Without installed developer tools
// nothing is asked of the neutral ones (they record nothing).
[[gnu::always_inline]] inline bool Call(const TCallee& callee, std::span<const TArgVariant> arguments,
                                        std::span<TArgVariant> results) {
  lua_State* L = GetLuaState();
  if (!L) return false;
  const size_t argumentCount = arguments.size();
  const size_t resultCount = results.size();
  if (std::max(argumentCount, resultCount) > kMaxCallValues ||
      !lua_checkstack(L, static_cast<int>(argumentCount + resultCount) + 8)) {
    LogTooManyValues(callee);
    return false;
  }
  TDeveloperToolsService* const tools = GetServices().developerTools;
  const TLuaSample sample(callee.reference ? std::string_view() : callee.name, tools);
  const int below = PushCallee(L, callee);
  for (const TArgVariant& argument : arguments) {
    // Numbers and objects, the hooks' common arguments, without the
    // general path.
    if (argument.GetType() == TArgVariant::kFloat) {
      lua_pushnumber(L, static_cast<double>(argument.GetFloat()));
    } else if (argument.GetType() == TArgVariant::kObject) {
      PushObjectUserdata(L, argument.GetObject().Get());
    } else if (!PushArgument(L, argument)) {
      const auto position = static_cast<size_t>(&argument - arguments.data());
      LogRefusedArgument(callee, position, argument.GetType());
      lua_pop(L, below + 1 + static_cast<int>(position));
      return false;
    }
  }
  const int pushed = static_cast<int>(argumentCount);
  const int count = static_cast<int>(resultCount);
  if (CallIntoLua(L, pushed, count, -(pushed + 1 + below), tools) != LUA_OK) {
    LogCallFailure(L, callee);
    lua_pop(L, below + 1);
    return false;
  }
  bool answered = true;
  int index = -count;
  for (TArgVariant& result : results) {
    // Numbers, the hooks' common results, without the general path.
    if (result.GetType() == TArgVariant::kFloat) {
      int number;
      const lua_Number value = lua_tonumberx(L, index, &number);
      if (number) {
        result.SetFloat(value);
        ++index;
        continue;
      }
    }
    if (!StoreResult(L, lua_absindex(L, index), result, callee, static_cast<size_t>(index + count + 1), count > 1))
      answered = false;
    ++index;
  }
  if (tools) tools->SetActiveHookName("");
  lua_pop(L, count + below);
  return answered;
}

}  // namespace

bool RunLuaString(std::string_view source) {
  lua_State* L = GetLuaState();
  if (!L || !lua_checkstack(L, 8)) return false;
  const int handler = PushHandler(L);
  const TLuaSample sample("");
  const std::string text(source);
  int status = luaL_loadstring(L, text.c_str());
  if (status == LUA_OK) status = CallIntoLua(L, 0, LUA_MULTRET, handler);
  if (status != LUA_OK) {
    LogStringFailure(L, source);
    lua_pop(L, 1);
  }
  lua_remove(L, handler);
  return status == LUA_OK;
}

bool RunLuaStringNamed(std::string_view source, std::string_view chunkName) {
  lua_State* L = GetLuaState();
  if (!L || !lua_checkstack(L, 8)) return false;
  if (chunkName.empty()) {
    const std::string text(source);
    int status = luaL_loadstring(L, text.c_str());
    if (status == LUA_OK) status = CallIntoLua(L, 0, LUA_MULTRET, 0);
    if (status != LUA_OK) {
      LogStringFailure(L, source);
      lua_pop(L, 1);
    }
    return status == LUA_OK;
  }
  const TLuaSample sample(chunkName);
  const int handler = PushHandler(L);
  const std::string name(chunkName);
  int status = luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), nullptr);
  if (status == LUA_OK) status = CallIntoLua(L, 0, 0, handler);
  if (status != LUA_OK) {
    LogStringFailure(L, source);
    lua_pop(L, 1);
  }
  lua_remove(L, handler);
  return status == LUA_OK;
}

namespace {

// The compiled chunks of the draw functions, by their text, in a registry
// table of the state under the address of this key.
constexpr char kCompiledChunksKey = 0;
// Pushes the registry table under the address `key`, made on first use; its
// index.
int PushKeptTable(lua_State* L, const void* key) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
  }
  return lua_gettop(L);
}

// Pushes the state's table of compiled draw functions; its index.
int PushCompiledChunks(lua_State* L) { return PushKeptTable(L, &kCompiledChunksKey); }

// Runs the text at `text`, the top of the stack or just below its compiled
// function, compiling it from the chunks at `chunks` when the function is not
// there: under itself as its chunk name the first time. The stack above
// `text` is left to the caller.
bool RunCompiledChunk(lua_State* L, int handler, int chunks, int text, TDeveloperToolsService* tools) {
  size_t length = 0;
  const char* source = lua_tolstring(L, text, &length);
  const TLuaSample sample(std::string_view(source, length), tools);
  int status = LUA_OK;
  if (lua_gettop(L) == text) {
    lua_pushvalue(L, text);
    if (lua_rawget(L, chunks) != LUA_TFUNCTION) {
      lua_pop(L, 1);
      status = luaL_loadbufferx(L, source, length, source, nullptr);
      if (status == LUA_OK) {
        lua_pushvalue(L, text);
        lua_pushvalue(L, -2);
        lua_rawset(L, chunks);
      }
    }
  }
  if (status == LUA_OK) status = CallIntoLua(L, 0, 0, handler, tools);
  if (status != LUA_OK) {
    LogStringFailure(L, std::string_view(source, length));
    lua_pop(L, 1);
  }
  return status == LUA_OK;
}

// The record of the list, made on first use with an empty table; null when
// the list's record or every record is in use by a run.
TKeptDrawList* FindKeptDrawList(lua_State* L, const void* list) {
  TKeptState& kept = KeptStateOf(L);
  for (TKeptDrawList& record : kept.drawLists)
    if (record.list == list) return record.running > 0 ? nullptr : &record;
  for (size_t tried = 0; tried < kept.drawLists.size(); ++tried) {
    TKeptDrawList& record = kept.drawLists[kept.nextDrawList];
    kept.nextDrawList = (kept.nextDrawList + 1) % kept.drawLists.size();
    if (record.running > 0) continue;
    lua_newtable(L);
    if (record.table == LUA_NOREF) {
      record.table = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
      lua_rawseti(L, LUA_REGISTRYINDEX, record.table);
    }
    record.list = list;
    record.texts.clear();
    return &record;
  }
  return nullptr;
}

// Marks a record in use for the length of its run.
class TDrawListRun {
 public:
  explicit TDrawListRun(TKeptDrawList& record) : mRecord(record) { ++mRecord.running; }
  ~TDrawListRun() { --mRecord.running; }
  TDrawListRun(const TDrawListRun&) = delete;
  TDrawListRun& operator=(const TDrawListRun&) = delete;

 private:
  TKeptDrawList& mRecord;
};

// Pushes the compiled function of the text from the chunks at `chunks`,
// compiled under itself as its chunk name the first time, and sets `kept`
// to the text; a text that does not compile is logged and nothing stays
// pushed (false).
bool PushDrawChunk(lua_State* L, int chunks, const std::string& entry, std::string& kept) {
  lua_pushlstring(L, entry.data(), entry.size());
  const int text = lua_gettop(L);
  size_t length = 0;
  const char* source = lua_tolstring(L, text, &length);
  lua_pushvalue(L, text);
  if (lua_rawget(L, chunks) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    if (luaL_loadbufferx(L, source, length, source, nullptr) != LUA_OK) {
      LogStringFailure(L, std::string_view(source, length));
      lua_settop(L, text - 1);
      return false;
    }
    lua_pushvalue(L, text);
    lua_pushvalue(L, -2);
    lua_rawset(L, chunks);
  }
  kept.assign(source, length);
  lua_remove(L, text);
  return true;
}

}  // namespace

bool RunLuaStringCached(std::string_view source) {
  lua_State* L = GetLuaState();
  if (!L || !lua_checkstack(L, 8)) return false;
  const int handler = PushHandler(L);
  const int chunks = PushCompiledChunks(L);
  lua_pushlstring(L, source.data(), source.size());
  const bool ran = RunCompiledChunk(L, handler, chunks, chunks + 1, GetServices().developerTools);
  lua_settop(L, handler - 1);
  return ran;
}

void RunLuaStringsCached(const std::vector<std::string>& list) {
  lua_State* L = GetLuaState();
  if (!L || list.empty() || !lua_checkstack(L, 8)) return;
  TDeveloperToolsService* const tools = GetServices().developerTools;
  const int handler = PushHandler(L);
  const int chunks = PushCompiledChunks(L);
  TKeptDrawList* record = FindKeptDrawList(L, &list);
  if (!record) {
    // The list runs again from one of its entries, or every record is in
    // use: each entry by its text.
    for (size_t i = 0; i < list.size(); ++i) {
      lua_pushlstring(L, list[i].data(), list[i].size());
      static_cast<void>(RunCompiledChunk(L, handler, chunks, chunks + 1, tools));
      lua_settop(L, chunks);
    }
    lua_settop(L, handler - 1);
    return;
  }
  const TDrawListRun running(*record);
  lua_rawgeti(L, LUA_REGISTRYINDEX, record->table);
  const int kept = lua_gettop(L);
  // An entry may change the list, whose length is read again after every
  // entry: its text is read before anything of Lua runs.
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& entry = list[i];
    const TLuaSample sample(entry, tools);
    const auto slot = static_cast<lua_Integer>(i + 1);
    bool found = i < record->texts.size() && record->texts[i] == entry;
    if (found && lua_rawgeti(L, kept, slot) != LUA_TFUNCTION) {
      lua_settop(L, kept);
      found = false;
    }
    if (!found) {
      // Kept for the next frame: the chunk by position, its text beside it.
      if (record->texts.size() <= i) record->texts.resize(i + 1);
      found = PushDrawChunk(L, chunks, entry, record->texts[i]);
      if (found) {
        lua_pushvalue(L, -1);
        lua_rawseti(L, kept, slot);
      }
    }
    if (found && CallIntoLua(L, 0, 0, handler, tools) != LUA_OK) {
      LogStringFailure(L, record->texts[i]);
      lua_settop(L, kept);
    }
  }
  lua_settop(L, handler - 1);
}

bool RunLuaStringWithResult(std::string_view source, std::string_view chunkName) {
  lua_State* L = GetLuaState();
  if (!L || !lua_checkstack(L, 8)) return false;
  const TLuaSample sample(chunkName);
  const int handler = PushHandler(L);
  const std::string name(chunkName);
  int status = luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), nullptr);
  if (status == LUA_OK) status = CallIntoLua(L, 0, 1, handler);
  // The handler goes from below the one value.
  lua_remove(L, handler);
  if (status != LUA_OK) {
    LogStringFailure(L, source);
    lua_pop(L, 1);
  }
  return status == LUA_OK;
}

bool RunLuaFile(const std::u16string& path) {
  lua_State* L = GetLuaState();
  if (!L || !lua_checkstack(L, 8)) return false;
  TFileRun run;
  return RunFile(L, path, run);
}

bool RunLuaFileUtf8(const char* path) {
  lua_State* L = GetLuaState();
  if (!L || !path || !lua_checkstack(L, 8)) return false;
  std::string system(path);
  std::replace(system.begin(), system.end(), '\\', '/');
  int status = luaL_loadfilex(L, system.c_str(), nullptr);
  if (status == LUA_OK) status = CallIntoLua(L, 0, LUA_MULTRET, 0);
  if (status != LUA_OK) {
    PEL_LOG_ERROR(u"Failed to load and run file '%s' in Lua: %s", FromUtf8(path).c_str(), TopErrorText(L).c_str());
    lua_pop(L, 1);
    return false;
  }
  return true;
}

TResult<void> RunLuaFileChecked(const std::u16string& path) {
  lua_State* L = GetLuaState();
  if (!L) return TError(EErrorCode::Unsupported, u"There is no Lua state to run the file.");
  const int base = lua_gettop(L);
  TFileRun run;
  const bool ran = RunFile(L, path, run);
  lua_settop(L, base);
  if (ran) return {};
  if (run.load == LUA_ERRFILE) return TError(EErrorCode::NotFound, u"Cannot open the Lua file " + path + u".");
  if (run.load == LUA_ERRSYNTAX)
    return TError(EErrorCode::BadFormat, u"The Lua file " + path + u" does not compile: correct it.");
  return TError(EErrorCode::Internal, u"Running the Lua file " + path + u" raised an error (see the log).");
}

bool RunLuaReference(int32_t reference, int32_t argumentCount) {
  lua_State* L = GetLuaState();
  if (!L || !lua_checkstack(L, 8)) return false;
  const int count = std::clamp(argumentCount, 0, lua_gettop(L));
  const int below = lua_gettop(L) - count;
  PushHandler(L);
  if (count > 0) lua_insert(L, below + 1);
  const int handler = below + 1;
  const TLuaSample sample("");
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  lua_insert(L, handler + 1);
  if (CallIntoLua(L, count, LUA_MULTRET, handler) != LUA_OK) {
    PEL_LOG_ERROR(u"Failed to run reference in Lua: %s", TopErrorText(L).c_str());
    lua_pop(L, 1);
  }
  lua_remove(L, handler);
  if (lua_gettop(L) <= below) return true;
  const bool value = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}

bool CallLuaFunction(std::string_view name, std::span<const TArgVariant> arguments, std::span<TArgVariant> results) {
  return Call(TCallee{name, nullptr}, arguments, results);
}

bool CallLuaFunctionRef(int32_t reference, std::span<const TArgVariant> arguments, std::span<TArgVariant> results) {
  return Call(TCallee{std::string_view(), &reference}, arguments, results);
}

bool CallLuaFunctionWithObject(std::string_view name, const TPelObjRef& object) {
  TArgVariant argument;
  argument.SetObjectPtr(object);
  return CallLuaFunction(name, std::span<const TArgVariant>(&argument, 1), std::span<TArgVariant>());
}

std::u16string ShortenScriptText(const std::u16string& text) {
  std::u16string shortened = text.substr(0, std::min<size_t>(text.size(), 120));
  for (size_t at = shortened.find(u"\\n"); at != std::u16string::npos; at = shortened.find(u"\\n", at + 1))
    shortened.replace(at, 2, u" ");
  return shortened;
}

void PushArgVariant(lua_State* L, const TArgVariant& value) {
  if (value.IsTypedButEmpty()) return;
  switch (value.GetType()) {
    case TArgVariant::kFloat:
      lua_pushnumber(L, value.GetDouble());
      return;
    case TArgVariant::kSprite:
      PushLuaSprite(L, value.GetSprite());
      return;
    case TArgVariant::kText:
      PushLuaText(L, value.GetText());
      return;
    case TArgVariant::kPointList:
      PushLuaPointList(L, value.GetPointList());
      return;
    case TArgVariant::kRectList:
      PushLuaRectList(L, value.GetRectList());
      return;
    case TArgVariant::kPathList:
      PushLuaStringList(L, value.GetPathList());
      return;
    case TArgVariant::kSpriteList:
      PushLuaSpriteList(L, value.GetSpriteList());
      return;
    case TArgVariant::kObjectList:
      PushLuaObjectList(L, value.GetObjectList());
      return;
    case TArgVariant::kTextList:
      PushLuaTextList(L, value.GetTextList());
      return;
    case TArgVariant::kBoolList:
      PushLuaBoolList(L, value.GetBoolList());
      return;
    default:
      static_cast<void>(PushArgument(L, value));
      return;
  }
}
