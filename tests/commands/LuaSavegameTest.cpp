// The scripts' globals through a savegame's ScriptVariables objects: what is
// saved and how, what comes back, and what a savegame from outside cannot
// make the restore do.
#include "lua/objects/LuaSavegame.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/LuaHostServices.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectXmlReader.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

// One ScriptVariables object read into plain values. The type numbers seen in the tests are Lua's
// own: 1 boolean, 3 number, 4 string, 5 table, 6 function, 7 userdata; kBinaryStringType is an
// addition to them. A table has its entries in items, as links to further objects.
struct TVariable {
  std::string name;
  int32_t keyType = 0;
  int32_t valueType = 0;
  std::string value;
  bool global = false;
  std::vector<TPellucineObject*> items;
};

class LuaSavegameTest : public ::testing::Test {
 protected:
  static TVariable Read(TPellucineObject* object) {
    const TPelObjRef ref = TPelObjRef::FromPointer(object);
    TVariable v;
    const TCompactString& name = ref.GetName();
    // GetSize counts the closing zero, hence the minus one; a size of 0 is kept from becoming -1.
    v.name.assign(name.CStr(), name.GetSize() > 0 ? name.GetSize() - 1 : 0);
    v.keyType = ref.GetInt(fid::ScriptVariableKeyType);
    v.valueType = ref.GetInt(fid::ScriptVariableValueType);
    v.value = ToUtf8(ref.GetString(fid::ScriptVariableValue));
    v.global = ref.GetBool(fid::ScriptVariableIsGlobalVar);
    TPellucineObjectList items;
    ref.GetLinks(fid::ScriptVariableItems, false, items);
    v.items.assign(items.begin(), items.end());
    return v;
  }
  // The saved globals by name.
  std::map<std::string, TVariable> Globals() {
    std::map<std::string, TVariable> globals;
    TPellucineObjectList all;
    world.Game().GetAllObjects(eScriptVariables, all, false);
    for (TPellucineObject* object : all) {
      TVariable v = Read(object);
      // The entries of tables are objects of the same kind, so only the flag tells a global from
      // an entry that has the same name.
      if (v.global) globals[v.name] = v;
    }
    return globals;
  }
  int32_t VariableCount() { return world.Game().GetObjectCount(eScriptVariables); }
  // The entries of a saved table by name.
  static std::map<std::string, TVariable> Items(const TVariable& table) {
    std::map<std::string, TVariable> items;
    // A numeric key is found under its text, such as "1" or "2.5".
    for (TPellucineObject* object : table.items) items[Read(object).name] = Read(object);
    return items;
  }
  // How many lines of the log text contain `part`.
  static int Lines(const std::string& text, const std::string& part) {
    int n = 0;
    // Each search starts behind the last match, so matches do not overlap. The text to look for
    // must not be empty, since the search would then stay in place.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }
  void Save() { SaveLuaState(world.Game()); }
  void Restore() { RestoreLuaState(world.Game()); }
  std::string Out(const std::string& code) { return scripts.Out(code); }

  TServicesScope services{[](TServices& s) { AddLuaHostServices(s); }};
  // Built after services and before scripts, which takes its game; the destruction runs the other
  // way round.
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(LuaSavegameTest, GlobalsMakeOneObjectPerEntryAndComeBack) {
  ASSERT_EQ(scripts.Run("n = 5 t = {1, 2, x = 'a'} o = Scenes.Street none = emptyObject "
                        "keep = {_savefunctions_ = true, f = function() return 7 end} "
                        "tmp = {_temporary_ = true, y = 1} g = function() end"),
            "");
  Save();
  std::map<std::string, TVariable> globals = Globals();
  // The names the player itself provides stay out, and so do a plain function outside a table
  // marked with _savefunctions_ and a table marked with _temporary_.
  for (const char* absent : {"print", "game", "startSound", "g", "tmp", "Scenes", "easeBackIn"}) {
    EXPECT_EQ(globals.count(absent), 0u) << absent;
  }
  ASSERT_EQ(globals.count("n"), 1u);
  EXPECT_EQ(globals["n"].keyType, 4);
  EXPECT_EQ(globals["n"].valueType, 3);
  EXPECT_EQ(globals["n"].value, "5");
  EXPECT_TRUE(globals["n"].items.empty());
  EXPECT_EQ(globals["o"].valueType, 7);
  // An object is saved as a reference in text form, with its objectId as the second number, and
  // not with its contents.
  EXPECT_EQ(globals["o"].value, "(4," + std::to_string(world.street.GetIdLink().objectId) + ")");
  ASSERT_EQ(globals["t"].valueType, 5);
  // The value of a table is empty; its contents are the linked entries.
  EXPECT_EQ(globals["t"].value, "");
  std::map<std::string, TVariable> t = Items(globals["t"]);
  ASSERT_EQ(t.size(), 3u);
  // The key type keeps the number 1 apart from the string '1', since both have the same name text.
  EXPECT_EQ(t["1"].keyType, 3);
  EXPECT_EQ(t["1"].value, "1");
  EXPECT_FALSE(t["1"].global);
  EXPECT_EQ(t["x"].keyType, 4);
  EXPECT_EQ(t["x"].valueType, 4);
  EXPECT_EQ(t["x"].value, "a");
  std::map<std::string, TVariable> keep = Items(globals["keep"]);
  ASSERT_EQ(keep.count("f"), 1u);
  EXPECT_EQ(keep["f"].valueType, 6);
  // The last colon is the border between the dump and its tag of 64 characters.
  const size_t colon = keep["f"].value.rfind(':');
  ASSERT_NE(colon, std::string::npos);
  EXPECT_EQ(keep["f"].value.size() - colon - 1, 64u);
  // The mark is saved like any other boolean, so the restored table still carries it.
  EXPECT_EQ(keep["_savefunctions_"].valueType, 1);
  EXPECT_EQ(keep["_savefunctions_"].value, "true");

  // Clears the globals, so that what is found below can only come from the restore.
  ASSERT_EQ(scripts.Run("n, t, o, none, keep, tmp = nil"), "");
  TLogCapture log(1);
  Restore();
  EXPECT_EQ(log.Text(), "");  // the empty object is no missing object
  // Numbers come back as floats: the integer 5 was saved as "5" and is 5.0 afterwards.
  EXPECT_EQ(Out("out = math.type(n) .. ' ' .. n"), "float 5.0");
  // Lua turns a float key with a whole value into an integer key, so t[1] finds the entry. rawget
  // shows that it lies in the table itself and is not supplied by a metatable.
  EXPECT_EQ(Out("out = t[1] == 1 and t[2] == 2 and t.x == 'a' and rawget(t, 1) == 1"), "true");
  // rawequal asks for the very same userdata, where == could be answered by a metamethod.
  EXPECT_EQ(Out("out = rawequal(o, Scenes.Street) and rawequal(none, emptyObject)"), "true");
  EXPECT_EQ(Out("out = keep.f()"), "7");
  EXPECT_EQ(Out("out = tmp"), "nil");
}

// Keys and values keep what plain texts would lose: 2 and 2.5 apart, every
// digit of a float, bytes that are no UTF-8.
TEST_F(LuaSavegameTest, NumbersAndBytesKeepEveryDigitAndByte) {
  ASSERT_EQ(scripts.Run("k = {[2] = 'two', [2.5] = 'half', [-7] = 'minus', [1e300] = 'big'} "
                        "f = 0.1 third = 1 / 3 huge = 9007199254740993 inf = math.huge "
                        "bytes = '\\xff\\0a\\xc3' word = 'h\\xc3\\xa9llo' "
                        "whole = 5.0 minus = -123.0 negzero = -0.0 edge = 2.0^53 past = 2.0^60 big = 1e16"),
            "");
  Save();
  std::map<std::string, TVariable> globals = Globals();
  // Seventeen significant digits are enough to read the same double back; the shorter 0.1 would
  // not show that they are written.
  EXPECT_EQ(globals["f"].value, "0.10000000000000001");
  // This is 2^53 + 1, which a double cannot hold. The last digit shows that an integer is written
  // as such; by way of a double it would end in 2.
  EXPECT_EQ(globals["huge"].value, "9007199254740993");
  // Whole floats as "%.17g" writes them.
  const std::pair<const char*, const char*> wholeFloats[] = {{"whole", "5"},
                                                             {"minus", "-123"},
                                                             {"negzero", "-0"},
                                                             {"edge", "9007199254740992"},
                                                             {"past", "1.152921504606847e+18"},
                                                             {"big", "10000000000000000"}};
  // "%.17g" changes to an exponent when a number has more than 17 digits. 1e16 has exactly 17 and
  // is written out, 2^60 has 19 and is not. The sign of -0.0 is kept.
  for (const auto& [name, text] : wholeFloats) EXPECT_EQ(globals[name].value, text) << name;
  // The string is the four bytes ff, 00, 61, c3, which is not valid UTF-8, so it gets its own
  // type. The next one has a complete two-byte character and stays an ordinary string.
  EXPECT_EQ(globals["bytes"].valueType, kBinaryStringType);
  EXPECT_EQ(globals["word"].valueType, 4);
  EXPECT_EQ(globals["word"].value, "h\xc3\xa9llo");
  EXPECT_EQ(Items(globals["k"]).count("2.5"), 1u);
  ASSERT_EQ(scripts.Run("k, f, third, inf, bytes, word = nil"), "");
  Restore();
  // Were the keys cut to whole numbers, 2.5 would fall on 2 and one of the two texts would be
  // lost.
  EXPECT_EQ(Out("out = k[2] .. k[2.5] .. k[-7] .. k[1e300]"), "twohalfminusbig");
  EXPECT_EQ(Out("out = f == 0.1 and third == 1 / 3 and inf == math.huge"), "true");
  EXPECT_EQ(Out("out = whole == 5 and edge == 2^53 and past == 2^60 and big == 1e16"), "true");
  EXPECT_EQ(Out("out = bytes == '\\xff\\0a\\xc3' and word == 'h\\xc3\\xa9llo'"), "true");
}

TEST_F(LuaSavegameTest, DeepAndCyclicTablesAreCutAtTheTenthLevel) {
  // The loop adds eleven tables below the first, which makes twelve levels, two more than are
  // kept. The second global contains itself and would never end.
  ASSERT_EQ(scripts.Run("deep = {} local t = deep for i = 2, 12 do t.next = {} t = t.next end "
                        "loop = {} loop.self = loop"),
            "");
  TLogCapture log(1);
  Save();
  const std::string logged = log.Text();
  for (const char* name : {"deep", "loop"}) {
    // Once per global, however deep or cyclic the table is.
    EXPECT_EQ(Lines(logged, std::string("The whole lua table '") + name +
                        "' was not saved because there are more than 10 nested levels. Either fix possible cyclic "
                        "reference or use '_temporary_' field to avoid table being stored in savegames."),
              1)
        << name;
    TVariable level = Globals()[name];
    int32_t levels = 1;
    // Follows the single entry of each level down to a table without any. The count starts at 1
    // for the global itself, and the tenth level is saved as an empty table.
    while (!level.items.empty()) {
      ASSERT_EQ(level.items.size(), 1u);
      level = Read(level.items[0]);
      ++levels;
    }
    EXPECT_EQ(levels, 10) << name;
  }
  ASSERT_EQ(scripts.Run("deep, loop = nil"), "");
  Restore();
  EXPECT_EQ(Out("local t, n = deep, 1 while next(t) do t = t.next n = n + 1 end out = n"), "10");
  // The cycle comes back as a chain of separate tables, so loop.self is a table of its own and not
  // loop again.
  EXPECT_EQ(Out("out = type(loop.self.self) == 'table' and loop.self ~= loop"), "true");
}

TEST_F(LuaSavegameTest, ASavedTableMergesAndOtherUserdataStayOut) {
  ASSERT_EQ(scripts.Run("s = {a = 1, b = {c = 2}} sprite = createSprite('pelpath:x.png') file = io.stdout"), "");
  Save();
  // Both are userdata as well, but no references to objects of the game, so they are left out of
  // the savegame.
  EXPECT_EQ(Globals().count("sprite"), 0u);
  EXPECT_EQ(Globals().count("file"), 0u);
  ASSERT_EQ(scripts.Run("s = {a = 9, z = 'kept', b = {d = 4}} untouched = 'here'"), "");
  Restore();
  // The saved a replaces the 9, while z and untouched, which the savegame does not have, stay. The
  // merge goes into b too: c comes back as 2.0 beside the present d. The missing ".0" of the 4
  // shows that it was not restored but kept.
  EXPECT_EQ(Out("out = s.a .. s.z .. s.b.c .. s.b.d .. untouched"), "1.0kept2.04here");
}

// A function comes back only with the tag this user's key gives its dump.
TEST_F(LuaSavegameTest, AFunctionWithoutItsTagIsRefused) {
  ASSERT_EQ(scripts.Run("keep = {_savefunctions_ = true, f = function() return 7 end, g = function() return 8 end}"),
            "");
  Save();
  TVariable keep = Globals()["keep"];
  for (TPellucineObject* object : keep.items) {
    TPelObjRef item = TPelObjRef::FromPointer(object);
    const TVariable v = Read(object);
    if (v.name == "f") {  // the tag of other bytes
      std::string text = v.value;
      // Puts in a digit that surely differs from the one there, so the tag no longer fits the
      // dump.
      text[text.size() - 1] = text.back() == '0' ? '1' : '0';
      item.SetString(fid::ScriptVariableValue, FromUtf8(text), ENotifyMode::Never);
    } else if (v.name == "g") {  // no tag: an older savegame
      // Cuts at the last colon, which leaves the whole dump and takes away only the tag.
      item.SetString(fid::ScriptVariableValue, FromUtf8(v.value.substr(0, v.value.rfind(':'))), ENotifyMode::Never);
    }
  }
  ASSERT_EQ(scripts.Run("keep = nil"), "");
  TLogCapture log(1);
  Restore();
  // Only the two functions are refused; their table and its other entry are restored.
  EXPECT_EQ(Out("out = tostring(keep.f) .. tostring(keep.g) .. tostring(keep._savefunctions_)"), "nilniltrue");
  const std::string logged = log.Text();
  for (const char* name : {"f", "g"}) {
    EXPECT_EQ(Lines(logged, std::string("The saved function '") + name +
                        "' was not restored: it was not saved by this player for this user."),
              1);
  }
}

// A state written from the table of ScriptVariables objects by
// tests/fixtures/make_script_variables.py, with the entries a savegame from
// outside may carry among values of every type.
TEST_F(LuaSavegameTest, ASavegamesVariablesComeBackAndCraftedOnesAreSkipped) {
  const std::string folder =
      storage_test::WritePythonFixtures("make_script_variables.py", "script-variables-", "script-variables.xml");
  TLogCapture log(1);
  ASSERT_TRUE(LoadPedFile(world.Game(), FromUtf8(folder + "/script-variables.xml"), u"", kSavegameData,
                          kLoadModeSingle, nullptr, nullptr, nullptr));
  // Loading takes in all objects, also the crafted ones. It is the restore that sorts them out.
  ASSERT_EQ(VariableCount(), 20);
  // A table that is already there must take up the saved entries beside its own.
  ASSERT_EQ(scripts.Run("t = {keep = 'me'}"), "");
  Restore();
  EXPECT_EQ(Out("out = math.type(n) .. n .. ' ' .. tostring(f == 0.1) .. ' ' .. tostring(old == 0.33333333333333)"),
            "float5.0 true true");
  EXPECT_EQ(Out("out = s == 'h\\xc3\\xa9llo' and yes == true and no == false and bytes == '\\xff\\0a\\xc3'"),
            "true");
  // A reference to an object that does not exist becomes the empty object, so a script can still
  // call methods on it. The log names it.
  EXPECT_EQ(Out("out = rawequal(o, game) and gone:isEmpty()"), "true");
  // The four parts are 10.0, half, a and me; the last is from the table that was there before.
  EXPECT_EQ(Out("out = t[1] .. t[2.5] .. t.x .. t.keep"), "10.0halfame");
  // The restore of this table comes to an end: one further level exists, with nothing below it.
  EXPECT_EQ(Out("out = type(cycle.again) == 'table' and cycle.again.again == nil"), "true");
  // Each of the four skipped entries is nil, and the one named after shows that the restore goes
  // on behind them.
  EXPECT_EQ(Out("out = tostring(random) .. tostring(truncated) .. tostring(badkey) .. tostring(badvalue) .. after"),
            "nilnilnilnilstill read");
  const std::string logged = log.Text();
  for (const char* line : {"The saved function 'random' was not restored", "The saved function 'truncated' was not",
                           "'badkey' was skipped: its key type is unknown",
                           "'badvalue' was skipped: its value type is unknown",
                           "The object (4,99999) of the saved script variable 'gone' does not exist."}) {
    EXPECT_EQ(Lines(logged, line), 1) << line;
  }
}

// The key is made once per user and read back by the next start: a
// function saved in one run comes back in the next.
TEST_F(LuaSavegameTest, TheKeyOfSavedFunctionsOutlivesTheRun) {
  const TTestTempDir temp;
  const std::filesystem::path folder = temp / "lua-savegame-key";
  std::string tag;
  {
    // Each of these scopes plays one run of the player: the key lives in it and is gone at its
    // end, so only the file can carry it over to the next.
    TProcessWideScope<TScriptFunctionKey> key;
    // The folder does not exist yet, since the temporary folder is new; the checks below find the
    // key file in it.
    InitScriptFunctionKey(FromUtf8((folder / "config").string()));
    tag = ScriptFunctionTag("dump");
    ASSERT_EQ(tag.size(), 64u);
  }
  const std::filesystem::path file = folder / "config" / "savegame-functions.key";
  ASSERT_TRUE(std::filesystem::exists(file));
  // The file is the bare key of 32 bytes, with no header or line end around it.
  EXPECT_EQ(std::filesystem::file_size(file), 32u);
  // The comparison is exact: the owner may read and write, and no other permission may be set.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    TProcessWideScope<TScriptFunctionKey> key;
    // The slash at the end must lead to the same file; otherwise a new key would be made and the
    // tag would change.
    InitScriptFunctionKey(FromUtf8((folder / "config").string() + "/"));
    EXPECT_EQ(ScriptFunctionTag("dump"), tag);
    // A single changed letter gives another tag, so the tag depends on the text as well as on the
    // key.
    EXPECT_NE(ScriptFunctionTag("dumq"), tag);
  }
  {
    TProcessWideScope<TScriptFunctionKey> key;  // another user's
    // InitScriptFunctionKey is not called in this scope, so the stored key is not read and the
    // same text gets a different tag.
    EXPECT_NE(ScriptFunctionTag("dump"), tag);
  }
}

}  // namespace
