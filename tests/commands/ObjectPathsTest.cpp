/*
 * Checks the path resolver from both ends: texts such as "Scenes[office].Conditions[door_open?]"
 * or "(4,8)" are turned into object handles, and handles are turned back into texts. The fixture
 * builds a small game and hands it to the resolver as its database, which has to happen before a
 * path is resolved. The first tests call the resolver directly and compare handle, return value
 * and log lines. The later ones reach it through the script command service, through object lists
 * read from Lua and through a full script start, where the database is set by the start and
 * cleared by the shutdown.
 */
#include "commands/framework/ObjectPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/CommandServices.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/LuaHostServices.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptCommandService.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

// The test world with the scene "office" holding the condition
// "door_open?", and the resolver working on it.
class ObjectPathsTest : public ::testing::Test {
 protected:
  // Both objects hang on their parent's link field, office under the game's GameSceneLinks and
  // door_open? under office's SceneConditions, so that a path has fields to walk as well as tables
  // to search.
  ObjectPathsTest() {
    TPellucineGame& game = world.Game();
    office = game.CreateObject(eScenes, world.gameObject, fid::GameSceneLinks, false);
    office.SetName(u"office");
    doorOpen = game.CreateObject(eConditions, office, fid::SceneConditions, false);
    doorOpen.SetName(u"door_open?");
    // The resolver takes no game argument; it works on the database set here. The call comes last,
    // when the named objects already exist.
    SetScriptHostDatabase(&game);
  }
  // A destructor body runs before the members are destroyed, so the database pointer is cleared
  // while the world it points to still exists.
  ~ObjectPathsTest() override { SetScriptHostDatabase(nullptr); }

  // Gives the "(table,id)" text of an object. The tests compute it because the ids are handed out
  // while the world is built.
  std::u16string LinkOf(const TPelObjRef& object) { return LinkToText(object.GetIdLink()); }

  // Declared ahead of the handles, so it is constructed before them and destroyed after them.
  TTestWorld world;
  TPelObjRef office;
  TPelObjRef doorOpen;
};

// Puts a newline after each line; an empty list gives an empty text. The result serves as the
// failure message and as one text to search.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Runs each path with its warn flag and checks three things: the return value, the object in the
// handle and the log. Syntax errors and unknown names log a line even when warn is false, while an
// object that is merely missing is logged only with warn, as the paired rows for "Scenes[Office]"
// and "(6,987654)" show.
TEST_F(ObjectPathsTest, PathsResolveOrFailWithTheirLine) {
  struct TCase {
    std::u16string path;
    bool warn;
    bool result;
    const TPelObjRef* expected;  // null: a null handle
    std::string line;            // a part of the one line logged; "" for none
  };
  const TPelObjRef& game = world.gameObject;
  // The first four rows name one field in four ways: the prefix "Scene" and a leading P may each
  // be left out or kept. The P is gone again in the message for PNothing, which speaks of
  // "Nothing". Table and object names are case-sensitive, hence the failures of "scenes[office]"
  // and "Scenes[Office]". In a link text the table comes first, so "(6,987654)" asks for id 987654
  // in table 6.
  const TCase cases[] = {
      {u"Scenes[office].SceneConditions[door_open?]", true, true, &doorOpen, ""},
      {u"Scenes[office].Conditions[door_open?]", true, true, &doorOpen, ""},
      {u"Scenes[office].PSceneConditions[door_open?]", true, true, &doorOpen, ""},
      {u"Scenes[office].PConditions[door_open?]", true, true, &doorOpen, ""},
      {u"Conditions[door_open?]", true, true, &doorOpen, ""},
      {u"Scenes[office]", true, true, &office, ""},
      {u"Game", true, true, &game, ""},
      {u"Game.FirstScene", true, true, &world.street, ""},
      {u"Game.GameSceneLinks[Street].Objects[Door].Sprite", true, true, &world.doorSprite, ""},
      // An empty link field: success with no object.
      {u"Scenes[Street].Objects[Lamp].ObjectSprite", true, true, nullptr, ""},
      {u"(-1,5)", true, true, &game, ""},
      {LinkOf(world.door), true, true, &world.door, ""},
      {u"Game[x]", true, false, nullptr, "Table \"Game\" must not be indexed. There is only one game-object."},
      {u"Scenes", true, false, nullptr,
       "Table is missing \"index\". You must give an object-name or a number in square-brackets."},
      {u"Scenes[office", true, false, nullptr, "Missing closing bracket."},
      {u"Scenes[office]x", true, false, nullptr, "Expecting '.' before next field-name in path."},
      {u"Scenes[office].", true, false, nullptr, "Unknown data-field \"\"."},
      {u"Scenes[office].Nothing", false, false, nullptr, "Unknown data-field \"Nothing\"."},
      {u"Scenes[office].PNothing", false, false, nullptr, "Unknown data-field \"Nothing\"."},
      {u"Scenes[office].Conditions", true, false, nullptr,
       "Field is missing \"index\". You must give an object-name or a number in square-brackets."},
      {u"Scenes[office].Conditions[door_open?", true, false, nullptr, "Missing closing bracket."},
      {u"Game.FirstScene[Street]", true, false, nullptr, "Field \"FirstScene\" must not be indexed."},
      {u"Scenes[office].IsMenu", true, false, nullptr, "Field \"IsMenu\" is not a link-field."},
      {u"Nowhere[x]", false, false, nullptr, "Path must start with a valid table-name."},
      {u"scenes[office]", false, false, nullptr, "Path must start with a valid table-name."},
      {u"Scenes[Office]", true, false, nullptr, "Can't find object \"Office\" in table \"Scenes\"."},
      {u"Scenes[Office]", false, false, nullptr, ""},
      {u"Scenes[office].Conditions[shut?]", true, false, nullptr,
       "Can't find object \"shut?\" in field \"Conditions\"."},
      {u"Scenes[office].Conditions[shut?]", false, false, nullptr, ""},
      {u"(6,987654)", true, false, nullptr, "Can't find object 987654 in table"},
      {u"(6,987654)", false, false, nullptr, ""},
      {u"(77,1)", true, false, nullptr, ""},
      {u"(6,x)", false, false, nullptr, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path) + (c.warn ? " (warn)" : " (quiet)"));
    TLogCapture log(3);
    // Starting from an unrelated object makes a handle that was left untouched show up as a wrong
    // result, both for failures and for the empty link field.
    TPelObjRef object = world.hero;  // a failure resets it
    EXPECT_EQ(ResolveObjectPath(c.path, object, c.warn), c.result);
    // Compares the pointers, so that a row without an expected object can demand null.
    EXPECT_EQ(object.Get(), c.expected ? c.expected->Get() : nullptr);
    const std::vector<std::string> lines = log.Take();
    // A row with an empty line demands complete silence, not just the absence of one message.
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << Joined(lines);
    } else {
      // An ASSERT is needed because lines[0] is read next. It leaves the whole test, so the rows
      // after a failing one are not run.
      ASSERT_EQ(lines.size(), 1u) << Joined(lines);
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
  }
}

// Two texts leave the handle as it was, unlike the failures in the table above: the empty text,
// which returns false, and "(-1,-1)", which returns true. The result alone therefore doesn't tell
// a caller that the handle was filled.
TEST_F(ObjectPathsTest, TheEmptyTextAndTheEmptyLinkLeaveTheHandle) {
  TLogCapture log(3);
  TPelObjRef object = world.hero;
  EXPECT_FALSE(ResolveObjectPath(u"", object, true));
  EXPECT_EQ(object, world.hero);
  EXPECT_TRUE(ResolveObjectPath(u"(-1,-1)", object, true));
  EXPECT_EQ(object, world.hero);
  // With a handle that starts out null the same success leaves null behind.
  TPelObjRef none;
  EXPECT_TRUE(ResolveObjectPath(u"(-1,-1)", none, true));
  EXPECT_EQ(none.Get(), nullptr);
  EXPECT_TRUE(log.Take().empty());

  // An unknown table part also warns about the name when asked.
  EXPECT_FALSE(ResolveObjectPath(u"Nowhere[x]", object, true));
  // With warn set the log holds both texts. The rows for "Nowhere[x]" and "scenes[office]" in the
  // table run without warn and expect a single line.
  const std::string lines = Joined(log.Take());
  EXPECT_NE(lines.find("Invalid table name (plural): Nowhere"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Path must start with a valid table-name."), std::string::npos) << lines;
}

// The handle is input and output at once: the field path starts at the object it holds and
// replaces it with the object found.
TEST_F(ObjectPathsTest, FieldPathsStartFromTheHandle) {
  TPelObjRef object = office;
  EXPECT_TRUE(ResolveFieldPath(u".Conditions[door_open?]", object, true));
  EXPECT_EQ(object, doorOpen);
  // The call before moved the handle on to the condition, so it must be set back to the scene.
  object = office;
  // An empty field path means the starting object itself and succeeds, whereas ResolveObjectPath
  // refuses an empty text.
  EXPECT_TRUE(ResolveFieldPath(u"", object, true));
  EXPECT_EQ(object, office);
  TPelObjRef table;
  // A table path needs no starting object; the handle passed in is null.
  EXPECT_TRUE(ResolveTablePath(u"Scenes[Street].Objects[Door]", table, true));
  EXPECT_EQ(table, world.door);
}

// Checks the texts built for single objects first, then sends every collected object through build
// and resolve. The short form is table and name; the full form walks down from Game through the
// link fields of the parents.
TEST_F(ObjectPathsTest, BuiltPathsReadBack) {
  TPellucineGame& game = world.Game();
  EXPECT_EQ(BuildObjectPath(doorOpen, false), u"Conditions[door_open?]");
  EXPECT_EQ(BuildObjectPath(doorOpen, true), u"Game.GameSceneLinks[office].SceneConditions[door_open?]");
  // Names the path cannot hold, a name two siblings share, an object
  // without parent.
  TPelObjRef brackets = game.CreateObject(eObjects, office, fid::SceneObjects, false);
  // Square brackets delimit the name in a path, so this one can only be given as a link text.
  brackets.SetName(u"a[b]");
  TPelObjRef dotted = game.CreateObject(eObjects, office, fid::SceneObjects, false);
  dotted.SetName(u"x.y");
  TPelObjRef twin = game.CreateObject(eConditions, office, fid::SceneConditions, false);
  // From here on the name door_open? fits two conditions of the office and no longer tells them
  // apart, so the twin is written as a link. The named paths of doorOpen were checked above,
  // before the twin existed.
  twin.SetName(u"door_open?");
  TPelObjRef orphan = game.CreateObject(eConditions, TPelObjRef(), -1, false);
  orphan.SetName(u"loose");

  EXPECT_EQ(BuildObjectPath(world.gameObject, false), u"Game");
  EXPECT_EQ(BuildObjectPath(world.gameObject, true), u"Game");
  // Even the full form stays with the table here, although the sprite can also be reached through
  // the door's Sprite field.
  EXPECT_EQ(BuildObjectPath(world.doorSprite, true), u"Sprites[Door picture]");
  // Without a parent there is no chain from Game to write, so the full form falls back to table
  // and name.
  EXPECT_EQ(BuildObjectPath(orphan, true), u"Conditions[loose]");
  EXPECT_EQ(BuildObjectPath(brackets, false), LinkOf(brackets));
  EXPECT_EQ(BuildObjectPath(dotted, true), LinkOf(dotted));
  EXPECT_EQ(BuildObjectPath(twin, true), LinkOf(twin));
  // A null handle and the game's empty object both give an empty text, not "(-1,-1)".
  EXPECT_EQ(BuildObjectPath(TPelObjRef(), true), u"");
  EXPECT_EQ(BuildObjectPath(game.GetEmptyObject(), true), u"");

  TLogCapture log(3);
  // The game object is added by hand: its link text carries table -1, and the walk below starts at
  // table 0.
  std::vector<TPelObjRef> objects{world.gameObject};
  for (int32_t table = 0; table < game.GetTableCount(); ++table) {
    TPellucineObjectList list;
    game.GetAllObjects(table, list, false);
    for (TPellucineObject* object : list) objects.push_back(TPelObjRef::FromPointer(object));
  }
  // Keeps the round trip from passing on a nearly empty list. With 41 objects, the least allowed,
  // the loop makes 82 trips.
  ASSERT_GT(objects.size(), 40u);
  for (const TPelObjRef& object : objects) {
    for (bool full : {false, true}) {
      const std::u16string path = BuildObjectPath(object, full);
      SCOPED_TRACE(ToUtf8(path));
      // A fresh null handle for each trip, so that no earlier result can stand in for a path that
      // resolved to nothing.
      TPelObjRef back;
      EXPECT_TRUE(ResolveObjectPath(path, back, true));
      EXPECT_EQ(back.Get(), object.Get());
    }
  }
  // The trips ran with warn set, so an empty log means that no built path drew even a warning.
  EXPECT_EQ(log.Text(), "");
}

TEST_F(ObjectPathsTest, LinkTextsAreOwnedStrings) {
  std::vector<std::u16string> texts;
  // TLink takes the id first and the table second, while the text puts the table first: TLink(8,
  // 4) becomes "(4,8)".
  for (int32_t id = 0; id < 9; ++id) texts.push_back(LinkToText(TLink(id, 4)));
  EXPECT_EQ(texts[0], u"(4,0)");
  EXPECT_EQ(texts[8], u"(4,8)");
  EXPECT_EQ(LinkToTextUtf8(TLink(12, -1)), "(-1,12)");
  // A null handle reads "(-1,-1)" and the special "any" object "(-2,-2)", so the two stay distinct
  // as texts.
  EXPECT_EQ(ObjectPtrToText(TPelObjRef()), u"(-1,-1)");
  EXPECT_EQ(ObjectPtrToText(world.Game().GetAnyObject()), u"(-2,-2)");
  EXPECT_EQ(ObjectToText(doorOpen.Get()), LinkOf(doorOpen));
}

// The services: the seam's resolver (quiet keeps a missing object out of
// the log) and the script start handing it the database.
TEST_F(ObjectPathsTest, TheScriptStartSetsTheDatabaseOfTheSeam) {
  // Takes back what the fixture set, so that the first resolve below fails for want of a database
  // and the later success can be credited to the script start.
  SetScriptHostDatabase(nullptr);
  TProcessWideScope<TLuaStartHooks> hooks;
  TProcessWideScope<TBuiltinGlobalNames> names;
  TServicesScope services([](TServices& s) {
    AddLuaHostServices(s);
    AddScriptCommandServices(s);
  });
  TPelObjRef object;
  EXPECT_FALSE(ScriptCommands().ResolveObjectPath(u"Scenes[office]", object, false));

  LuaHost().RegisterScriptCommands(world.Game(), u"/config", u"/data", u"/log");
  EXPECT_EQ(GetScriptHostDatabase(), &world.Game());
  EXPECT_TRUE(ScriptCommands().ResolveObjectPath(u"Scenes[office]", object, false));
  EXPECT_EQ(object, office);
  TLogCapture log(3);
  // The last argument means quiet here, the reverse of warn in the free function: true keeps the
  // missing scene out of the log, false reports it.
  EXPECT_FALSE(ScriptCommands().ResolveObjectPath(u"Scenes[gone]", object, true));
  EXPECT_EQ(log.Text(), "");
  EXPECT_FALSE(ScriptCommands().ResolveObjectPath(u"Scenes[gone]", object, false));
  EXPECT_NE(log.Text().find("Can't find object \"gone\""), std::string::npos);

  LuaHost().ShutdownScriptCommands();
  EXPECT_EQ(GetScriptHostDatabase(), nullptr);
}

// Object lists from Lua name their objects by path through the seam.
TEST_F(ObjectPathsTest, ObjectListsFromLuaResolveTheirPaths) {
  lua_test::TLuaScope lua(&world.Game());
  TServicesScope services([](TServices& s) { AddScriptCommandServices(s); });
  lua_State* L = lua.L();
  // Four entries give two objects. The nil and the empty link add nothing, yet they don't end the
  // reading either, since the street behind them still arrives.
  ASSERT_EQ(lua.Run("t = {'Scenes[office].Conditions[door_open?]', nil, '(-1,-1)', 'Scenes[Street]'}"), "");
  lua_getglobal(L, "t");
  TPellucineObjectList list;
  EXPECT_TRUE(ReadLuaObjectList(L, -1, list));
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0), doorOpen.Get());
  EXPECT_EQ(list.At(1), world.street.Get());
  // One malformed path makes the whole read return false, even though the entry before it
  // resolves.
  ASSERT_EQ(lua.Run("t = {'Scenes[office]', 'Scenes[office'}"), "");
  lua_getglobal(L, "t");
  TLogCapture log(3);
  EXPECT_FALSE(ReadLuaObjectList(L, -1, list));
  EXPECT_NE(log.Text().find("Missing closing bracket."), std::string::npos);
  lua_settop(L, 0);
}

// The player's script start: object values resolve field paths and link
// texts through the command layer, and the host's seam pushes and stores
// object values.
TEST_F(ObjectPathsTest, ObjectValuesOfThePlayersScriptStart) {
  TProcessWideScope<TLuaStartHooks> hooks;
  TProcessWideScope<TBuiltinGlobalNames> names;
  TServicesScope services([](TServices& s) {
    AddLuaHostServices(s);
    AddScriptCommandServices(s);
  });
  LuaHost().RegisterScriptCommands(world.Game(), u"/config", u"/data", u"/log");
  LuaHost().SetGlobalObject("currentAction", office);
  lua_State* L = GetLuaState();
  ASSERT_NE(L, nullptr);
  // Runs a chunk and returns "" on success or the error text. The text is copied before lua_pop
  // takes the message off the stack, because Lua may free the string after that.
  auto run = [L](const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == LUA_OK) return std::string();
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  };
  // rawequal proves that the path and the link list yield the very same Lua value for one object.
  // A missing object gives an empty object value, while an argument of the wrong type gives nil.
  EXPECT_EQ(run("local c = currentAction:getObject('.Conditions[door_open?]')"
                "assert(c.name == 'door_open?' and rawequal(c, Scenes.office:getLinks(PSceneConditions)[1]))"
                "assert(currentAction:getObject('.Conditions[none]', false).empty)"
                "assert(currentAction:getObject(5) == nil)"),
            "");
  // A link field accepts a path as its value. If the path finds nothing, as in the next call, the
  // script gets an error.
  EXPECT_EQ(run("game:setValue(PGameFirstScene, 'Scenes[office]') assert(game.GameFirstScene == Scenes.office)"), "");
  EXPECT_NE(run("game:setValue(PGameFirstScene, 'Scenes[nowhere]')").find("call to setValue on object"),
            std::string::npos);
  TLogCapture log(3);
  // Reading an unknown field isn't a Lua error: the script sees nil and the log names the field
  // and the object.
  EXPECT_EQ(run("assert(Scenes.office.Bogus == nil)"), "");
  EXPECT_NE(log.Text().find("Unknown data-field \"Bogus\" for object (4,"), std::string::npos) << log.Text();
  LuaHost().PushPellucineObject(office);
  EXPECT_EQ(ToObjectUserdata(L, -1), office.Get());
  // luaL_ref pops the pushed object and keeps it in the registry under this number.
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  LuaHost().ReleaseReference(reference);
  // luaL_ref hands out a released number again before it takes a new one, so getting the same
  // number back shows that ReleaseReference really freed it.
  lua_newtable(L);
  EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), reference);  // the slot is free again
  LuaHost().ShutdownScriptCommands();
}

}  // namespace
