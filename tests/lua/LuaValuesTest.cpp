/*
 * Checks the functions that carry points, rectangles, texts, sprites, lists and object references
 * between Lua tables and C++ values. For reading, a script builds the global t, a reader takes it
 * from the stack, and the C++ value is compared. For pushing, the value left on the stack becomes
 * the global v, and a second script turns it into text. The stack height is checked again after
 * several reads, because a reader must leave the stack as it found it. The last test joins
 * polygons and needs no Lua state.
 */
#include "lua/host/LuaValues.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/Services.h"
#include "foundation/Sprite.h"
#include "scene/services/ScriptCommandService.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

// Every object path names the door.
class TDoorPaths final : public TScriptCommandService {
 public:
  explicit TDoorPaths(const TPelObjRef& door) : mDoor(door) {}
  // Answers one exact text and leaves object untouched for any other, so ObjectLists has both a
  // path that resolves and one that fails.
  bool ResolveObjectPath(const std::u16string& path, TPelObjRef& object, bool) override {
    if (path != u"Objects[Door]") return false;
    object = mDoor;
    return true;
  }

 private:
  TPelObjRef mDoor;
};

class LuaValuesTest : public ::testing::Test {
 protected:
  // Runs `code`, which sets the global `t`, and leaves `t` on top of an
  // otherwise empty stack.
  void Table(const std::string& code) {
    // With the stack emptied first, t lands at index 1, so tests can name it as 1 or as -1.
    lua_settop(L(), 0);
    // A failing ASSERT leaves only this helper, not the test that called it, so later failures in
    // the same test may just follow from this one.
    ASSERT_EQ(lua.Run(code), "");
    lua_getglobal(L(), "t");
    ASSERT_EQ(lua_gettop(L()), 1);
  }
  lua_State* L() { return lua.L(); }
  // What a pusher left on top, as the Lua text the script below makes of
  // the global `v`.
  std::string Shown(const std::string& show) {
    // lua_setglobal pops the pushed value, which brings the stack back to its height before the
    // push.
    lua_setglobal(L(), "v");
    return lua.Out("out = " + show);
  }

  // Declared before lua, which takes the address of the game; members are destroyed in reverse
  // order, so the Lua state closes while the database still exists.
  TTestWorld world;
  lua_test::TLuaScope lua{&world.Game()};
};

TEST_F(LuaValuesTest, PointsRectsAndTexts) {
  TPoint point;
  // Fractions are cut toward zero: -1.9 gives -1, where rounding down would give -2.
  Table("t = {x = 1.9, y = -1.9}");
  EXPECT_TRUE(ReadLuaPoint(L(), 1, point));
  EXPECT_EQ(point, TPoint(1, -1));
  // A coordinate may be a numeral string, and a negative stack index works as well.
  Table("t = {x = '12', y = 3}");
  EXPECT_TRUE(ReadLuaPoint(L(), -1, point));
  EXPECT_EQ(point, TPoint(12, 3));
  // Without y the read fails, but x is already written: it changes from 12 to 1. A caller must not
  // use the point after a false result.
  Table("t = {x = 1}");
  EXPECT_FALSE(ReadLuaPoint(L(), 1, point));
  EXPECT_EQ(point.x, 1);
  Table("t = {x = 1e300, y = 0/0}");  // saturated; NaN reads 0
  EXPECT_TRUE(ReadLuaPoint(L(), 1, point));
  EXPECT_EQ(point, TPoint(INT32_MAX, 0));
  EXPECT_EQ(lua_gettop(L()), 1);

  TRect rect;
  Table("t = {x = 1, y = 2, width = 3, height = 4}");
  EXPECT_TRUE(ReadLuaRect(L(), 1, rect));
  EXPECT_EQ(rect.height, 4);
  Table("t = {x = 1, y = 2, width = 3}");
  EXPECT_FALSE(ReadLuaRect(L(), 1, rect));
  // Coordinates are pushed as Lua integers; as floats the text would start with 5.06.0 instead of
  // 56.
  PushLuaRect(L(), TRect(5, 6, 7, 8));
  EXPECT_EQ(Shown("v.x .. v.y .. v.width .. v.height .. math.type(v.x)"), "5678integer");

  TextLanguageEntry text;
  // The sound key is required even when there is no sound; the next table gives it as an empty
  // string, which leaves speechPath unset. A missing language reads as -1.
  Table("t = {text = 'Hello'}");
  EXPECT_FALSE(ReadLuaText(L(), 1, text));
  Table("t = {text = 'Hello', sound = ''}");
  EXPECT_TRUE(ReadLuaText(L(), 1, text));
  EXPECT_STREQ(text.text.CStr(), "Hello");
  EXPECT_FALSE(text.speechPath.IsSet());
  EXPECT_EQ(text.languageId, -1);
  // A number is accepted as text and becomes "7", and the language 3.7 is cut to 3.
  Table("t = {text = 7, sound = 'a.ogg', language = 3.7}");
  EXPECT_TRUE(ReadLuaText(L(), 1, text));
  EXPECT_STREQ(text.text.CStr(), "7");
  EXPECT_EQ(text.languageId, 3);
  // Unset texts are pushed as empty strings; with nil the concatenation in the script would raise
  // an error.
  PushLuaText(L(), TextLanguageEntry{});
  EXPECT_EQ(Shown("'[' .. v.text .. '|' .. v.sound .. '|' .. v.language .. ']'"), "[||-1]");
  EXPECT_EQ(lua_gettop(L()), 1);

  // A value that is no table raises Lua's indexing error in the script.
  lua_settop(L(), 0);
  // The reader runs inside a C function under lua_pcall, because an error raised outside a
  // protected call would end in Lua's panic handler and abort the test program.
  lua_pushcfunction(L(), [](lua_State* state) {
    TPoint p;
    lua_pushinteger(state, 5);
    ReadLuaPoint(state, -1, p);
    return 0;
  });
  EXPECT_NE(lua_pcall(L(), 0, 0, 0), LUA_OK);
  EXPECT_NE(std::string(lua_tostring(L(), -1)).find("attempt to index a number value"), std::string::npos);
}

TEST_F(LuaValuesTest, Sprites) {
  TSprite sprite;
  // Set beforehand so that the read below can show whether the old colour survives.
  sprite.SetColorKey(0x123456);
  // Only path is required. Position falls back to (0, 0), and transparency and pause to -1.
  Table("t = {path = 'a'}");
  EXPECT_TRUE(ReadLuaSprite(L(), 1, sprite));
  EXPECT_STREQ(sprite.GetPathUtf8().CStr(), "a");
  EXPECT_EQ(sprite.GetPosition(), TPoint(0, 0));
  EXPECT_EQ(sprite.GetTransparency(), -1);
  EXPECT_EQ(sprite.GetTransparentColor(), 0x123456);  // kept: the mode is no colour key
  EXPECT_EQ(sprite.GetPause(), -1);

  // With transparency 1 the colour is taken over. The pause is stored in 16 bits, so 70000 wraps
  // to 70000 - 65536 = 4464.
  Table("t = {path = 'b/c.png', position = {x = 3, y = 4}, transparency = 1, transpcolor = 255, pause = 70000}");
  EXPECT_TRUE(ReadLuaSprite(L(), 1, sprite));
  EXPECT_EQ(sprite.GetPosition(), TPoint(3, 4));
  EXPECT_EQ(sprite.GetTransparency(), 1);
  EXPECT_EQ(sprite.GetTransparentColor(), 255);
  EXPECT_EQ(sprite.GetPause(), static_cast<int16_t>(70000));
  // Unlike a coordinate, a transparency with a fraction is not cut: 1.5 reads as 0, not 1.
  Table("t = {path = 'x', transparency = 1.5}");
  EXPECT_TRUE(ReadLuaSprite(L(), 1, sprite));
  EXPECT_EQ(sprite.GetTransparency(), 0);

  // A table without path fails, and the sprite keeps the path "x" of the read before.
  Table("t = {position = {x = 9, y = 9}}");
  EXPECT_FALSE(ReadLuaSprite(L(), 1, sprite));
  EXPECT_STREQ(sprite.GetPathUtf8().CStr(), "x");
  EXPECT_EQ(lua_gettop(L()), 1);

  TSprite pushed(u"a\\b.png");
  // Setting the key also selects transparency 1, as the pushed table shows. The colour reaches Lua
  // unsigned, as 4294967295 and not -1. The backslash in the path comes out as a slash.
  pushed.SetColorKey(0xFFFFFFFF);
  pushed.SetPosition(TPoint(1, 2));
  PushLuaSprite(L(), pushed);
  EXPECT_EQ(Shown("v.path .. ' ' .. v.position.x .. ',' .. v.position.y .. ' ' .. v.transparency .. ' ' .. "
                  "v.transpcolor .. ' ' .. v.pause"),
            "a/b.png 1,2 1 4294967295 -1");
}

TEST_F(LuaValuesTest, ListsEndAtTheFirstNil) {
  TIntList ints;
  // Reading stops at the nil in position 3 and still succeeds, so the 4 behind it is not seen.
  Table("t = {1, 2, nil, 4}");
  EXPECT_TRUE(ReadLuaIntList(L(), 1, ints));
  EXPECT_EQ(ints, (TIntList{1, 2}));
  ints.clear();
  // List elements are stricter than point coordinates: the numeral string '2' is refused, and the
  // 1 before it stays in the list.
  Table("t = {1, '2'}");
  EXPECT_FALSE(ReadLuaIntList(L(), 1, ints));
  EXPECT_EQ(ints, (TIntList{1}));

  TStringList strings;
  Table("t = {'a', 1}");
  EXPECT_FALSE(ReadLuaStringList(L(), 1, strings));
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_STREQ(strings[0].CStr(), "a");

  // Float lists read raw; a huge __len reserves only a bounded amount.
  TFloatList floats;
  // Raw reading finds nil at position 3 and ends there. Through __index it would get 9 at every
  // further position and not end.
  Table("t = setmetatable({0.5, 2}, {__len = function() return 1 << 60 end, __index = function() return 9 end})");
  EXPECT_TRUE(ReadLuaFloatList(L(), 1, floats));
  EXPECT_EQ(floats, (TFloatList{0.5f, 2.0f}));
  EXPECT_LE(floats.capacity(), 1u << 16);
  // The other readers honour __index.
  ints.clear();
  // The function answers 10 and 20 and then nil for position 3, which ends the list.
  Table("t = setmetatable({}, {__index = function(_, i) if i < 3 then return i * 10 end end})");
  EXPECT_TRUE(ReadLuaIntList(L(), 1, ints));
  EXPECT_EQ(ints, (TIntList{10, 20}));

  TBoolList bools;
  Table("t = {true, false, true}");
  EXPECT_TRUE(ReadLuaBoolList(L(), 1, bools));
  EXPECT_EQ(bools.GetBitCount(), 3u);
  Table("t = {true, 0}");
  EXPECT_FALSE(ReadLuaBoolList(L(), 1, bools));  // the true before the 0 stays appended

  TPointList points;
  Table("t = {{x = 1, y = 2}, {x = 3, y = 4}}");
  EXPECT_TRUE(ReadLuaPointList(L(), 1, points));
  EXPECT_EQ(points, (TPointList{TPoint(1, 2), TPoint(3, 4)}));
  // An element that is no table makes the list reader return false, whereas ReadLuaPoint on such a
  // value raises an error.
  Table("t = {{x = 1, y = 2}, 5}");
  EXPECT_FALSE(ReadLuaPointList(L(), 1, points));
  TRectList rects;
  // The second rectangle lacks y, width and height; the complete first one stays in the list.
  Table("t = {{x = 1, y = 2, width = 3, height = 4}, {x = 1}}");
  EXPECT_FALSE(ReadLuaRectList(L(), 1, rects));
  EXPECT_EQ(rects.size(), 1u);
  TTextLanguageList texts;
  Table("t = {{text = 'a', sound = 'b', language = 2}}");
  EXPECT_TRUE(ReadLuaTextList(L(), 1, texts));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0].speechPath.CStr(), "b");
  TSpriteList sprites;
  Table("t = {{path = 'a'}, {path = 'b'}, 'c'}");
  EXPECT_FALSE(ReadLuaSpriteList(L(), 1, sprites));
  EXPECT_EQ(sprites.size(), 2u);
  EXPECT_EQ(lua_gettop(L()), 1);

  PushLuaIntList(L(), TIntList{3, 4});
  EXPECT_EQ(Shown("#v .. ':' .. v[1] .. ',' .. v[2]"), "2:3,4");
  PushLuaFloatList(L(), TFloatList{0.5f});
  EXPECT_EQ(Shown("v[1]"), "0.5");
  // The unset string arrives as an empty string, not as nil, so it does not cut the Lua list
  // short.
  PushLuaStringList(L(), TStringList{TCompactString(), TCompactString("s")});
  EXPECT_EQ(Shown("'[' .. v[1] .. v[2] .. ']'"), "[s]");
  // Four entries: the three of the first read and the true of the failed one, since the reader
  // appends without clearing.
  PushLuaBoolList(L(), bools);
  EXPECT_EQ(Shown("tostring(v[1]) .. tostring(v[2]) .. #v"), "truefalse4");
  // Entry 2 still comes from the first read, so the failed second read did not clear the list.
  PushLuaPointList(L(), points);
  EXPECT_EQ(Shown("v[2].x .. v[2].y"), "34");
  PushLuaRectList(L(), rects);
  EXPECT_EQ(Shown("v[1].width"), "3");
  PushLuaTextList(L(), texts);
  EXPECT_EQ(Shown("v[1].text .. v[1].language"), "a2");
  PushLuaSpriteList(L(), sprites);
  EXPECT_EQ(Shown("v[2].path"), "b");
}

TEST_F(LuaValuesTest, ObjectLists) {
  TDoorPaths paths(world.door);
  // Lets the object readers resolve path texts. The paths object is declared first and so outlives
  // this scope.
  TServicesScope services([&paths](TServices& s) { s.scriptCommands = &paths; });
  PushPellucineObject(world.door);
  lua_setglobal(L(), "door");
  PushPellucineObject(world.lamp);
  lua_setglobal(L(), "lamp");
  PushPellucineObject(world.Game().GetEmptyObject());
  lua_setglobal(L(), "none");

  TPellucineObjectList list;
  // Object lists differ from the other lists: the nil does not end them, and the empty object is
  // skipped. Five positions thus give door, lamp and door again, with the duplicate kept.
  Table("t = {door, nil, lamp, none, 'Objects[Door]'}");
  EXPECT_TRUE(ReadLuaObjectList(L(), 1, list));
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.At(0), world.door.Get());
  EXPECT_EQ(list.At(1), world.lamp.Get());
  EXPECT_EQ(list.At(2), world.door.Get());
  // A number, a path that does not resolve and a plain table each fail the read without raising an
  // error.
  for (const char* failing : {"t = {42}", "t = {door, 'Objects[Lamp]'}", "t = {door, {}}"}) {
    SCOPED_TRACE(failing);
    TPellucineObjectList partial;
    Table(failing);
    EXPECT_FALSE(ReadLuaObjectList(L(), 1, partial));
    EXPECT_EQ(lua_gettop(L()), 1);
  }

  TPelObjRef object;
  lua_getglobal(L(), "lamp");
  EXPECT_TRUE(ReadLuaObject(L(), -1, object));
  EXPECT_EQ(object, world.lamp);
  lua_pushinteger(L(), 1);
  EXPECT_FALSE(ReadLuaObject(L(), -1, object));

  // With the table type registered, the list carries its metatable.
  luaL_newmetatable(L(), kTableMetatableName);
  // luaL_newmetatable also leaves the new table on the stack; the registry keeps it after this
  // pop.
  lua_pop(L(), 1);
  // rawequal shows that the list holds the very userdata stored in the globals, not new ones for
  // the same objects.
  PushLuaObjectList(L(), list);
  EXPECT_EQ(Shown("#v .. tostring(rawequal(v[1], door)) .. tostring(rawequal(v[2], lamp)) .. "
                  "tostring(getmetatable(v) == debug.getregistry()['Pellucine.TPellucineTable'])"),
            "3truetruetrue");
}

TEST(JoinPolygons, TheDividingPointSeparatesTheNonEmptyPolygons) {
  TPolygonList polygons;
  polygons.AddCopy(TPointList{});
  polygons.AddCopy(TPointList{TPoint(1, 1), TPoint(2, 2)});
  polygons.AddCopy(TPointList{});
  polygons.AddCopy(TPointList{TPoint(3, 3)});
  // The old point (9, 9) must disappear: the output is replaced, not appended to.
  TPointList joined{TPoint(9, 9)};
  JoinPolygons(polygons, joined);
  EXPECT_EQ(joined, (TPointList{TPoint(1, 1), TPoint(2, 2), TPoint(-10000, -10000), TPoint(3, 3)}));
  // No polygons at all leave an empty result, without a dividing point.
  JoinPolygons(TPolygonList(), joined);
  EXPECT_TRUE(joined.empty());
}

}  // namespace
