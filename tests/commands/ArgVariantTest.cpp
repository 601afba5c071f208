/*
 * Drives TArgVariant through its setters, getters, conversions and copies, and checks what each
 * leaves as type tag and content. The fixture sets up a test world, the services and a running Lua
 * state, and names the world's database to the script host so that object paths can be resolved.
 * Values bound for scripts go through Pushed, which hands them to Lua and has a script turn them
 * into text. Several tests reuse one variant on purpose, so that a setter also has to replace the
 * content of another type.
 */
#include "scene/services/ArgVariant.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "commands/CommandServices.h"
#include "commands/framework/ObjectPaths.h"
#include "database/PellucineObject.h"
#include "foundation/Services.h"
#include "foundation/Sprite.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaStartHooks.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

// The variants over the test world, with the real object paths and the Lua
// host for PushToLua.
class ArgVariantTest : public ::testing::Test {
 protected:
  ArgVariantTest() {
    // The type registrations have to be in the hooks before Start, and the database is set before
    // a test converts its first path.
    FillLuaTypeRegistrations(lua.Hooks());
    lua.Start();
    SetScriptHostDatabase(&world.Game());
  }
  // The body runs before the members are destroyed, so the script host lets go of the database
  // while the world still exists.
  ~ArgVariantTest() override { SetScriptHostDatabase(nullptr); }

  // What PushToLua left: the number of values and the tostring-like text
  // the script makes of the first one.
  std::string Pushed(const TArgVariant& value) {
    lua_State* L = lua.L();
    // An empty stack beforehand makes lua_gettop count just what PushToLua leaves.
    lua_settop(L, 0);
    value.PushToLua();
    const int count = lua_gettop(L);
    // lua_setglobal pops a value, so it must not run when nothing was pushed.
    if (count == 0) return "nothing";
    lua_setglobal(L, "v");
    lua_settop(L, 0);
    // A table shows its length, then x or its first element. An int list holding 4 reads "1:1,4";
    // the point (3,4) has no array part and reads "1:0,3".
    return std::to_string(count) + ":" +
           lua.Out("out = type(v) == 'table' and (#v .. ',' .. tostring(v.x or v[1])) or tostring(v)");
  }

  // Declaration order counts: the Lua scope takes the address of the world's game, so the world is
  // built first and destroyed last.
  TTestWorld world;
  TServicesScope services{[](TServices& s) {
    AddLuaHostServices(s);
    AddScriptCommandServices(s);
  }};
  lua_test::TLuaScope lua{&world.Game(), u"/home/player/.config/Pellucine", u"", false};
};

TEST_F(ArgVariantTest, GettersAreNeutralForOtherTags) {
  TArgVariant value;
  value.SetInt(7);
  // Getters do not convert: an int 7 read as a float is 0, and a float 2.75 read as an int is 0
  // too.
  EXPECT_EQ(value.GetFloat(), 0.0f);
  EXPECT_EQ(value.GetInt(), 7);
  value.SetFloat(2.75);
  EXPECT_EQ(value.GetInt(), 0);
  EXPECT_EQ(value.GetFloat(), 2.75f);
  EXPECT_EQ(value.GetPoint(), TPoint(-1, -1));
  value.Reset(TArgVariant::kPoint);
  // A fresh point is (0,0), while reading a point from another type gives (-1,-1).
  EXPECT_EQ(value.GetPoint(), TPoint(0, 0));
  value.SetRect(TRect(1, 2, 3, 4));
  EXPECT_EQ(value.GetRect(), TRect(1, 2, 3, 4));
  EXPECT_EQ(value.GetPoint(), TPoint(-1, -1));
  EXPECT_TRUE(value.GetString().empty());
  EXPECT_EQ(value.GetText().languageId, -1);
  EXPECT_TRUE(value.GetObjectList().IsEmpty());

  // Numbers that Reset has no value for end as kEmpty, with no error.
  for (int32_t tag : {0, 21, 22, -1, 23}) {
    value.Reset(tag);
    EXPECT_EQ(value.GetType(), TArgVariant::kEmpty) << tag;
  }
  value.Reset(TArgVariant::kString);
  // Reset sets the tag without a value. That state differs from holding an empty string, yet the
  // getter answers the same.
  EXPECT_TRUE(value.IsTypedButEmpty());
  EXPECT_TRUE(value.GetString().empty());
}

TEST_F(ArgVariantTest, PathsLoseTheirPrefixExactly) {
  TArgVariant value;
  value.SetPath(u"pelpath:");
  EXPECT_EQ(value.GetType(), TArgVariant::kPath);
  EXPECT_EQ(value.GetPath(), u"");
  // The prefix is matched by case, so this path stays whole.
  value.SetPath(u"PELPATH:x");
  EXPECT_EQ(value.GetPath(), u"PELPATH:x");
  value.SetPath(u"pelpath:gfx\\boat.png");
  EXPECT_EQ(value.GetPath(), u"gfx\\boat.png");
  EXPECT_EQ(Pushed(value), "1:gfx\\boat.png");
  // Appending to a single path starts a new list: the two appended entries are there, the old path
  // is not.
  value.AppendPath(u"pelpath:a");
  value.AppendPath(u"b");
  ASSERT_EQ(value.GetPathList().size(), 2u);
  EXPECT_STREQ(value.GetPathList()[0].CStr(), "a");
  // A list set as a whole is taken as it is, prefix included.
  TStringList kept{TCompactString("pelpath:c")};
  value.SetPathList(kept);
  EXPECT_STREQ(value.GetPathList()[0].CStr(), "pelpath:c");
}

TEST_F(ArgVariantTest, ConversionsAndCopies) {
  TArgVariant value;
  value.SetFloat(-2.9);
  EXPECT_TRUE(value.ConvertFloatToInt());
  // The conversion cuts toward zero, so -2.9 becomes -2 and not -3.
  EXPECT_EQ(value.GetInt(), -2);
  EXPECT_FALSE(value.ConvertFloatToInt());

  value.SetFloatList({1.9f, -1.9f});
  EXPECT_TRUE(value.ConvertToIntList());
  EXPECT_EQ(value.GetIntList(), (TIntList{1, -1}));
  value.Clear();
  // A cleared variant converts to an int list that is present but has no entries, so it does not
  // count as typed but empty.
  EXPECT_TRUE(value.ConvertToIntList());
  EXPECT_EQ(value.GetType(), TArgVariant::kIntList);
  EXPECT_FALSE(value.IsTypedButEmpty());
  value.SetInt(1);
  EXPECT_FALSE(value.ConvertToIntList());

  value.SetString(u"(-2,-2)");
  ASSERT_TRUE(value.ConvertToObject());
  EXPECT_TRUE(value.GetObject().IsAnyObject());
  // This text names the empty object, which is a successful conversion. An empty string or an
  // unknown path fails, and the variant keeps its string.
  value.SetString(u"(-1,-1)");
  ASSERT_TRUE(value.ConvertToObject());
  EXPECT_EQ(value.GetType(), TArgVariant::kObject);
  EXPECT_TRUE(value.GetObject().IsEmpty());
  value.SetString(u"");
  EXPECT_FALSE(value.ConvertToObject());
  EXPECT_EQ(value.GetType(), TArgVariant::kString);
  value.SetString(u"Scenes[nowhere]");
  EXPECT_FALSE(value.ConvertToObject());

  // A null entry is kept for "(-1,-1)"; the pushed table skips it.
  value.Clear();
  value.AppendString(u"(-1,-1)");
  value.AppendString(LinkToText(world.gameObject.GetIdLink()));
  ASSERT_TRUE(value.ConvertToObjectList());
  ASSERT_EQ(value.GetObjectList().Size(), 2u);
  EXPECT_EQ(value.GetObjectList().At(0), nullptr);
  EXPECT_EQ(value.GetObjectList().At(1), world.gameObject.Get());
  EXPECT_EQ(Pushed(value), "1:1, (-1,1)");
  value.Clear();
  value.AppendString(u"Scenes[nowhere]");
  // One entry that cannot be resolved fails the conversion, and the string list stays.
  EXPECT_FALSE(value.ConvertToObjectList());
  EXPECT_EQ(value.GetType(), TArgVariant::kStringList);
  // An empty reference adds no entry, unlike the converted text "(-1,-1)", which keeps a null one.
  value.AppendObject(TPelObjRef());
  EXPECT_TRUE(value.GetObjectList().IsEmpty());

  TArgVariant copy;
  value.Reset(TArgVariant::kString);
  value.CopyTo(copy);
  EXPECT_EQ(copy.GetType(), TArgVariant::kString);
  EXPECT_TRUE(copy.IsTypedButEmpty());
  value.SetPath(u"p");
  value.CopyTo(copy);
  EXPECT_EQ(copy.GetPath(), u"p");
  TSprite sprite(u"gfx\\boat.png");
  value.SetSprite(sprite);
  copy = value;
  EXPECT_EQ(copy.GetSprite().GetPath(), u"gfx\\boat.png");
  value.SetRect(TRect(1, 2, 3, 4));
  copy = value;
  EXPECT_EQ(copy.GetRect(), TRect(1, 2, 3, 4));
  // The variant held a rect until here; the first AppendBool starts a bool list in its place.
  value.AppendBool(true);
  value.AppendBool(false);
  copy = value;
  EXPECT_EQ(copy.GetBoolList().GetBitCount(), 2u);
  EXPECT_TRUE(copy.GetBoolList().Get(0));

  // An object held in place: typed but empty gets a new handle.
  value.Reset(TArgVariant::kObject);
  value.SetObjectPtr(world.gameObject);
  EXPECT_EQ(value.GetObject(), world.gameObject);
  TArgVariant moved = std::move(value);
  EXPECT_EQ(moved.GetObjectPtr(), world.gameObject);
  EXPECT_EQ(value.GetType(), TArgVariant::kEmpty);  // NOLINT(bugprone-use-after-move)
}

TEST_F(ArgVariantTest, PushToLuaGivesOneValueOrNothing) {
  TArgVariant value;
  EXPECT_EQ(Pushed(value), "nothing");
  // A list type without a list pushes nothing, whereas the empty list set further down arrives in
  // Lua as an empty table.
  value.Reset(TArgVariant::kIntList);
  EXPECT_EQ(Pushed(value), "nothing");
  value.AppendInt(4);
  EXPECT_EQ(Pushed(value), "1:1,4");
  value.SetIntList({});
  EXPECT_EQ(Pushed(value), "1:0,nil");
  value.SetFloat(0.5);
  EXPECT_EQ(Pushed(value), "1:0.5");
  value.SetPoint(TPoint(3, 4));
  EXPECT_EQ(Pushed(value), "1:0,3");
  value.SetObjectPtr(world.gameObject);
  EXPECT_EQ(Pushed(value), "1: (-1,1)");
  TTextLanguage text;
  text.text = TCompactString("hello");
  value.SetText(text);
  EXPECT_EQ(lua.Out("out = 1"), "1");
  // Pushed shows only x or the first element of a table, so the fields text and language are read
  // by hand. The -1 is the language of a fresh TTextLanguage.
  lua_settop(lua.L(), 0);
  value.PushToLua();
  lua_setglobal(lua.L(), "v");
  EXPECT_EQ(lua.Out("out = v.text .. ' ' .. v.language"), "hello -1");
}

}  // namespace
