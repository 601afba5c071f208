// Engine values as Lua values, as scripts see them. Values without a Lua
// type of their own cross as plain tables with fixed keys:
//
//   point    {x = , y = }
//   rect     {x = , y = , width = , height = }
//   text     {text = , sound = (the speech file), language = (-1: none)}
//   sprite   {path = ("/" separated), position = point, transparency = mode,
//             transpcolor = colour, pause = }
//   list     the entries at 1, 2, 3 ... in list order
//   objects  an array of object values with the metatable
//            "Pellucine.TPellucineTable"
//
// Readers take the table by a stack index (a relative index is made
// absolute first, so pushing keeps it valid), pop what they push and answer
// false for a missing or mistyped key or entry without logging: the caller
// decides what that means. A failing reader may have written part of its
// target; a failing list reader keeps what it appended. Numbers read as
// Lua converts them (a numeric string counts) and are truncated toward zero
// to 32 bits, saturating at the ends of the range (NaN reads 0). Reading a
// field of a value that is no table raises Lua's indexing error in the
// running script; list readers refuse such entries instead.
//
// Main thread; each pusher adds exactly one value.
#pragma once

#include <cstdint>
#include <string>

#include "database/FieldValue.h"
#include "foundation/Geometry.h"

struct lua_State;
class TPelObjRef;
class TPellucineObjectList;
class TSprite;

inline constexpr const char* kTableMetatableName = "Pellucine.TPellucineTable";

// The number as an engine integer: truncated toward zero, saturated.
int32_t LuaNumberToInt32(double number);

// A script path argument (the standard argument error for no string): a
// leading "pelpath:" removed, then normalised.
std::u16string CheckScriptPath(lua_State* L, int index);

bool ReadLuaPoint(lua_State* L, int index, TPoint& point);
bool ReadLuaRect(lua_State* L, int index, TRect& rect);
// "sound", then "text" must be present; "language" a number, else -1.
bool ReadLuaText(lua_State* L, int index, TextLanguageEntry& text);
// The sprite table into a sprite: "path" is required (absent: false and the
// sprite unchanged); "position" (0, 0) when it is no table; "transparency"
// (its exact integer value, 0 for a fraction), "transpcolor" and "pause"
// -1 when they are no numbers. The colour is stored only for a colour key.
bool ReadLuaSprite(lua_State* L, int index, TSprite& sprite);

// Lists end at the first nil entry.
bool ReadLuaIntList(lua_State* L, int index, TIntList& list);
// Raw reads; the table's length (its __len honoured) only reserves room.
bool ReadLuaFloatList(lua_State* L, int index, TFloatList& list);
bool ReadLuaStringList(lua_State* L, int index, TStringList& list);
bool ReadLuaBoolList(lua_State* L, int index, TBoolList& list);
bool ReadLuaPointList(lua_State* L, int index, TPointList& list);
bool ReadLuaRectList(lua_State* L, int index, TRectList& list);
bool ReadLuaTextList(lua_State* L, int index, TTextLanguageList& list);
bool ReadLuaSpriteList(lua_State* L, int index, TSpriteList& list);
// Entries 1 to the raw length: object values, or texts resolved as object
// paths (through the script-command seam); nil holes are skipped, empty
// objects not appended, any other entry fails.
bool ReadLuaObjectList(lua_State* L, int index, TPellucineObjectList& list);
// The object of an object value; false for any other value.
bool ReadLuaObject(lua_State* L, int index, TPelObjRef& object);

void PushLuaPoint(lua_State* L, const TPoint& point);
void PushLuaRect(lua_State* L, const TRect& rect);
void PushLuaText(lua_State* L, const TextLanguageEntry& text);
void PushLuaSprite(lua_State* L, const TSprite& sprite);
void PushLuaIntList(lua_State* L, const TIntList& list);
void PushLuaFloatList(lua_State* L, const TFloatList& list);
void PushLuaStringList(lua_State* L, const TStringList& list);
void PushLuaBoolList(lua_State* L, const TBoolList& list);
void PushLuaPointList(lua_State* L, const TPointList& list);
void PushLuaRectList(lua_State* L, const TRectList& list);
void PushLuaTextList(lua_State* L, const TTextLanguageList& list);
void PushLuaSpriteList(lua_State* L, const TSpriteList& list);
// The object values of the list in a table with the table metatable (when
// the table type is registered).
void PushLuaObjectList(lua_State* L, const TPellucineObjectList& list);
// The object value of the handle's object on the global Lua state (the
// database's empty object for a null handle).
void PushPellucineObject(const TPelObjRef& object);

// The polygons as one point list, the non-empty ones separated by the
// dividing point (-10000, -10000); empty polygons add nothing.
void JoinPolygons(const TPolygonList& polygons, TPointList& points);
