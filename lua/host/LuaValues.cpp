/*
 * Converts engine values to Lua values and back, mostly with a reader and a pusher for the same
 * kind of value. The field helpers fetch one key and leave the stack at its old height.
 * Single-value readers chain them, and most list readers take their entries through ReadEntries,
 * which stops at the first nil. Pushers create a table and fill it while it stays just below the
 * value being stored. Object lists have their own loops, because holes, object paths and null
 * entries need separate handling, and the object pushers also fetch the database's empty object
 * through GetPellucine.
 */
#include "lua/host/LuaValues.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "foundation/CompactString.h"
#include "foundation/Geometry.h"
#include "foundation/PathText.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/services/ScriptCommandService.h"

namespace {

// A float list's length hint reserves at most this many entries: a table's
// __len may answer anything.
constexpr lua_Integer kMaxReserveHint = 1 << 16;

// Pushes field `key` of the table; true when it is not nil (then it stays
// pushed), false with nothing left pushed.
bool PushPresent(lua_State* L, int table, const char* key) {
  if (lua_getfield(L, table, key) != LUA_TNIL) return true;
  lua_pop(L, 1);
  return false;
}

// An absent key leaves `value` untouched. A key that is present counts as read whatever it holds:
// a value Lua cannot convert, such as true or a table, gives 0 and still answers true.
bool ReadIntField(lua_State* L, int table, const char* key, int32_t& value) {
  if (!PushPresent(L, table, key)) return false;
  value = LuaNumberToInt32(lua_tonumberx(L, -1, nullptr));
  lua_pop(L, 1);
  return true;
}

// lua_tolstring may turn a number into a string, but only in the pushed copy, so the script's
// table keeps its number. A value that is neither string nor number clears the target and still
// answers true. The bytes belong to Lua, so they are used before the pop.
bool ReadStringField(lua_State* L, int table, const char* key, TCompactString& value) {
  if (!PushPresent(L, table, key)) return false;
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  if (text && length > 0) {
    value.SetRange(text, text + length);
  } else {
    value.Clear();
  }
  lua_pop(L, 1);
  return true;
}

// No length goes along with CStr, so the text reaches Lua only up to its first NUL byte.
void PushText(lua_State* L, const TCompactString& text) { lua_pushstring(L, text.CStr()); }

// Reads entries 1, 2, ... (through `get`) until the first nil; `take`
// converts the entry on top and appends it, false to fail.
template <typename Take>
bool ReadEntries(lua_State* L, int index, bool raw, Take take) {
  const int table = lua_absindex(L, index);
  for (lua_Integer i = 1;; ++i) {
    // lua_geti honours an __index metamethod, which may run script code or raise; lua_rawgeti sees
    // only what the table itself stores.
    const int type = raw ? lua_rawgeti(L, table, i) : lua_geti(L, table, i);
    if (type == LUA_TNIL) {
      lua_pop(L, 1);
      return true;
    }
    // `take` must leave the stack as it found it, because the pop below removes exactly one value,
    // on failure as on success.
    const bool taken = take(type);
    lua_pop(L, 1);
    if (!taken) return false;
  }
}

// A table entry read by one of the table readers; anything else fails.
template <typename T, typename Reader>
bool ReadTableEntries(lua_State* L, int index, std::vector<T>& list, Reader reader) {
  // Each entry is read into a fresh T and appended only after its reader succeeds, so nothing of a
  // failed entry reaches the list.
  return ReadEntries(L, index, false, [&](int type) {
    if (type != LUA_TTABLE) return false;
    T value{};
    if (!reader(L, -1, value)) return false;
    list.push_back(std::move(value));
    return true;
  });
}

// `push` must add exactly one value; the store pops it and leaves the table on top for the next
// round. The size is just a hint to Lua, clamped because lua_createtable takes an int. The new
// table has no metatable, so raw and plain stores have the same effect here.
template <typename List, typename Push>
void PushEntries(lua_State* L, const List& list, bool raw, Push push) {
  lua_createtable(L, static_cast<int>(std::min<size_t>(list.size(), INT32_MAX)), 0);
  lua_Integer i = 1;
  for (const auto& entry : list) {
    push(entry);
    if (raw) {
      lua_rawseti(L, -2, i++);
    } else {
      lua_seti(L, -2, i++);
    }
  }
}

}  // namespace

int32_t LuaNumberToInt32(double number) { return pel_geometry::SaturateToInt32(number); }

std::u16string CheckScriptPath(lua_State* L, int index) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, index, &length);
  std::u16string path = FromUtf8(std::string_view(text, length));
  constexpr std::u16string_view kScheme = u"pelpath:";
  // One prefix is removed, and the comparison is case-sensitive: "pelpath:a/b" becomes "a/b",
  // while "PelPath:a/b" goes into NormalizePath whole.
  if (path.starts_with(kScheme)) path.erase(0, kScheme.size());
  NormalizePath(path);
  return path;
}

bool ReadLuaPoint(lua_State* L, int index, TPoint& point) {
  // Reading stops at the first absent key: {x = 3} stores 3 in point.x, answers false and leaves
  // point.y as it was.
  const int table = lua_absindex(L, index);
  return ReadIntField(L, table, "x", point.x) && ReadIntField(L, table, "y", point.y);
}

bool ReadLuaRect(lua_State* L, int index, TRect& rect) {
  const int table = lua_absindex(L, index);
  return ReadIntField(L, table, "x", rect.x) && ReadIntField(L, table, "y", rect.y) &&
         ReadIntField(L, table, "width", rect.width) && ReadIntField(L, table, "height", rect.height);
}

bool ReadLuaText(lua_State* L, int index, TextLanguageEntry& text) {
  const int table = lua_absindex(L, index);
  if (!ReadStringField(L, table, "sound", text.speechPath) || !ReadStringField(L, table, "text", text.text))
    return false;
  lua_getfield(L, table, "language");
  // The type itself is tested, so language = "2" gives -1, whereas x = "2" in a point reads as 2.
  text.languageId = lua_type(L, -1) == LUA_TNUMBER ? LuaNumberToInt32(lua_tonumber(L, -1)) : -1;
  lua_pop(L, 1);
  return true;
}

bool ReadLuaSprite(lua_State* L, int index, TSprite& sprite) {
  const int table = lua_absindex(L, index);
  TCompactString path;
  // The path goes into a local first, so a table without one returns before the sprite is touched.
  // After that every setter runs, so absent keys reset a reused sprite to the defaults and do not
  // keep its old values.
  if (!ReadStringField(L, table, "path", path)) return false;
  sprite.SetPath(path);

  TPoint position;
  // The answer of ReadLuaPoint is ignored: {x = 3} sets x and leaves y at its default, while {y =
  // 5} changes nothing, since x is read first.
  if (lua_getfield(L, table, "position") == LUA_TTABLE) ReadLuaPoint(L, -1, position);
  lua_pop(L, 1);
  sprite.SetPosition(position);

  int32_t mode = -1;
  if (lua_getfield(L, table, "transparency") == LUA_TNUMBER) {
    // A float converts only when it is whole: 2.0 gives 2 and 2.5 gives 0. The clamp comes before
    // the narrowing, so 4294967296 becomes 2147483647 and not 0.
    const lua_Integer exact = lua_tointegerx(L, -1, nullptr);
    mode = static_cast<int32_t>(std::clamp<lua_Integer>(exact, INT32_MIN, INT32_MAX));
  }
  lua_pop(L, 1);
  int32_t color = -1;
  if (lua_getfield(L, table, "transpcolor") == LUA_TNUMBER) color = LuaNumberToInt32(lua_tonumber(L, -1));
  lua_pop(L, 1);
  sprite.SetTransparency(mode, static_cast<uint32_t>(color));

  int32_t pause = -1;
  if (lua_getfield(L, table, "pause") == LUA_TNUMBER) pause = LuaNumberToInt32(lua_tonumber(L, -1));
  lua_pop(L, 1);
  sprite.SetPause(static_cast<int16_t>(pause));
  return true;
}

bool ReadLuaIntList(lua_State* L, int index, TIntList& list) {
  return ReadEntries(L, index, false, [&](int type) {
    // Numeric strings are refused here, although the fields of a point accept them. A fraction is
    // allowed: 2.9 is appended as 2.
    if (type != LUA_TNUMBER) return false;
    list.push_back(LuaNumberToInt32(lua_tonumber(L, -1)));
    return true;
  });
}

bool ReadLuaFloatList(lua_State* L, int index, TFloatList& list) {
  const int table = lua_absindex(L, index);
  // lua_len may call a __len metamethod, whose answer can have any type. One with no integer value
  // leaves `exact` at 0, and nothing is reserved.
  lua_len(L, table);
  int exact = 0;
  const lua_Integer length = lua_tointegerx(L, -1, &exact);
  lua_pop(L, 1);
  // A length of 1000000 reserves 65536 entries; the vector grows beyond that only as entries are
  // really read.
  if (exact && length > 0 && static_cast<size_t>(length) > list.capacity())
    list.reserve(static_cast<size_t>(std::min(length, kMaxReserveHint)));
  return ReadEntries(L, table, true, [&](int type) {
    if (type != LUA_TNUMBER) return false;
    list.push_back(static_cast<float>(lua_tonumber(L, -1)));
    return true;
  });
}

bool ReadLuaStringList(lua_State* L, int index, TStringList& list) {
  return ReadEntries(L, index, false, [&](int type) {
    // The test also refuses numbers, which lua_tolstring would otherwise convert. An empty string
    // is still appended, so list positions keep matching the table's.
    if (type != LUA_TSTRING) return false;
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    TCompactString value;
    if (length > 0) value.SetRange(text, text + length);
    list.push_back(std::move(value));
    return true;
  });
}

bool ReadLuaBoolList(lua_State* L, int index, TBoolList& list) {
  return ReadEntries(L, index, false, [&](int type) {
    // Lua's truthiness does not apply: an entry of 0, 1 or "true" fails the list.
    if (type != LUA_TBOOLEAN) return false;
    list.Push(lua_toboolean(L, -1) != 0);
    return true;
  });
}

bool ReadLuaPointList(lua_State* L, int index, TPointList& list) {
  return ReadTableEntries(L, index, list, ReadLuaPoint);
}
bool ReadLuaRectList(lua_State* L, int index, TRectList& list) { return ReadTableEntries(L, index, list, ReadLuaRect); }
bool ReadLuaTextList(lua_State* L, int index, TTextLanguageList& list) {
  return ReadTableEntries(L, index, list, ReadLuaText);
}
bool ReadLuaSpriteList(lua_State* L, int index, TSpriteList& list) {
  return ReadTableEntries(L, index, list, ReadLuaSprite);
}

bool ReadLuaObject(lua_State* L, int index, TPelObjRef& object) {
  // `object` is assigned only on success, so a failed read leaves the caller's handle as it was.
  TPellucineObject* held = ToObjectUserdata(L, index);
  if (!held) return false;
  object = TPelObjRef::FromPointer(held);
  return true;
}

bool ReadLuaObjectList(lua_State* L, int index, TPellucineObjectList& list) {
  const int table = lua_absindex(L, index);
  // The length is taken once, without __len. For a table with holes Lua may report any border, so
  // entries behind a hole are reached only if that length covers them.
  const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, table));
  for (lua_Integer i = 1; i <= count; ++i) {
    const int type = lua_rawgeti(L, table, i);
    TPelObjRef object;
    bool read = true;
    if (type == LUA_TSTRING) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      read = ScriptCommands().ResolveObjectPath(FromUtf8(std::string_view(text, length)), object, false);
    } else if (type != LUA_TNIL) {
      read = ReadLuaObject(L, -1, object);
    }
    // The entry is popped before the result is tested, so a failure leaves the stack balanced.
    lua_pop(L, 1);
    if (!read) return false;
    // A nil entry arrives with the handle still in its default state and is dropped by the same
    // test as an empty object.
    if (object.Get() && !object.IsEmpty()) list.Add(object.Get());
  }
  return true;
}

void PushLuaPoint(lua_State* L, const TPoint& point) {
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, point.x);
  lua_setfield(L, -2, "x");
  lua_pushinteger(L, point.y);
  lua_setfield(L, -2, "y");
}

void PushLuaRect(lua_State* L, const TRect& rect) {
  lua_createtable(L, 0, 4);
  lua_pushinteger(L, rect.x);
  lua_setfield(L, -2, "x");
  lua_pushinteger(L, rect.y);
  lua_setfield(L, -2, "y");
  lua_pushinteger(L, rect.width);
  lua_setfield(L, -2, "width");
  lua_pushinteger(L, rect.height);
  lua_setfield(L, -2, "height");
}

void PushLuaText(lua_State* L, const TextLanguageEntry& text) {
  lua_createtable(L, 0, 3);
  PushText(L, text.text);
  lua_setfield(L, -2, "text");
  PushText(L, text.speechPath);
  lua_setfield(L, -2, "sound");
  lua_pushinteger(L, text.languageId);
  lua_setfield(L, -2, "language");
}

void PushLuaSprite(lua_State* L, const TSprite& sprite) {
  lua_createtable(L, 0, 5);
  // The separators are changed in a copy, so the sprite keeps its own path.
  std::u16string path = sprite.GetPath();
  std::replace(path.begin(), path.end(), u'\\', u'/');
  const std::string utf8 = ToUtf8(path);
  lua_pushlstring(L, utf8.data(), utf8.size());
  lua_setfield(L, -2, "path");
  PushLuaPoint(L, sprite.GetPosition());
  lua_setfield(L, -2, "position");
  lua_pushinteger(L, sprite.GetTransparency());
  lua_setfield(L, -2, "transparency");
  // Going through uint32_t keeps the colour non-negative in Lua: with all bits set it is pushed as
  // 4294967295, not -1.
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint32_t>(sprite.GetTransparentColor())));
  lua_setfield(L, -2, "transpcolor");
  lua_pushinteger(L, sprite.GetPause());
  lua_setfield(L, -2, "pause");
}

void PushLuaIntList(lua_State* L, const TIntList& list) {
  PushEntries(L, list, false, [L](int32_t value) { lua_pushinteger(L, value); });
}
void PushLuaFloatList(lua_State* L, const TFloatList& list) {
  PushEntries(L, list, true, [L](float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); });
}
void PushLuaStringList(lua_State* L, const TStringList& list) {
  PushEntries(L, list, false, [L](const TCompactString& value) { PushText(L, value); });
}
void PushLuaBoolList(lua_State* L, const TBoolList& list) {
  const uint64_t count = list.GetBitCount();
  lua_createtable(L, static_cast<int>(std::min<uint64_t>(count, INT32_MAX)), 0);
  // Bits count from 0 and Lua entries from 1, so bit 0 becomes entry 1.
  for (uint64_t i = 0; i < count; ++i) {
    lua_pushboolean(L, list.Get(i));
    lua_seti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}
void PushLuaPointList(lua_State* L, const TPointList& list) {
  PushEntries(L, list, false, [L](const TPoint& value) { PushLuaPoint(L, value); });
}
void PushLuaRectList(lua_State* L, const TRectList& list) {
  PushEntries(L, list, false, [L](const TRect& value) { PushLuaRect(L, value); });
}
void PushLuaTextList(lua_State* L, const TTextLanguageList& list) {
  PushEntries(L, list, false, [L](const TextLanguageEntry& value) { PushLuaText(L, value); });
}
void PushLuaSpriteList(lua_State* L, const TSpriteList& list) {
  PushEntries(L, list, false, [L](const TSprite& value) { PushLuaSprite(L, value); });
}

void PushLuaObjectList(lua_State* L, const TPellucineObjectList& list) {
  const TPellucine* database = GetPellucine();
  TPellucineObject* empty = database ? database->GetEmptyObjectPointer() : nullptr;
  lua_createtable(L, static_cast<int>(std::min<size_t>(list.Size(), INT32_MAX)), 0);
  luaL_getmetatable(L, kTableMetatableName);
  // For an unregistered type luaL_getmetatable pushes nil, which must be popped so that the new
  // table is on top again for the stores below.
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
  } else {
    lua_pop(L, 1);
  }
  // Null entries (an object list may keep them in place) are skipped.
  lua_Integer position = 0;
  for (TPellucineObject* object : list) {
    if (!object) continue;
    PushObjectUserdata(L, object, empty);
    // The raw store bypasses any __newindex of the metatable set above. `position` advances only
    // for stored objects, so A, null, B becomes A at 1 and B at 2, without a hole.
    lua_rawseti(L, -2, ++position);
  }
}

void PushPellucineObject(const TPelObjRef& object) {
  // The value lands on the global state's stack. With no state open nothing is pushed, so the
  // caller must not count on a new value then.
  lua_State* L = GetLuaState();
  if (!L) return;
  const TPellucine* database = GetPellucine();
  PushObjectUserdata(L, object.Get(), database ? database->GetEmptyObjectPointer() : nullptr);
}

void JoinPolygons(const TPolygonList& polygons, TPointList& points) {
  points.clear();
  points.reserve(20);
  bool first = true;
  for (size_t i = 0; i < polygons.GetCount(); ++i) {
    const TPointList* polygon = polygons.Get(i);
    if (!polygon || polygon->empty()) continue;
    // The separator goes in front of each non-empty polygon but the first, so none leads or
    // trails: {A, B}, {}, {C} gives A, B, separator, C.
    if (!first) points.push_back(kPolygonSeparator);
    first = false;
    points.insert(points.end(), polygon->begin(), polygon->end());
  }
}
