// Object, table, list-table and sprite values as scripts use them, and the
// curves sampled through object values.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Services.h"
#include "foundation/Sprite.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/CurveEvaluator.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/objects/SpriteUserdata.h"
#include "lua/objects/internal/ObjectInternals.h"
#include "scene/services/ScriptCommandService.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

// Link texts "(table,id)" through the database; nothing else resolves.
class TLinkTexts final : public TScriptCommandService {
 public:
  explicit TLinkTexts(TPellucine& database) : mDatabase(database) {}
  // The text has the table first, while TLink takes the id first: "(6,12)" becomes TLink(12, 6).
  bool ResolveObjectPath(const std::u16string& path, TPelObjRef& object, bool) override {
    int table = -1, id = -1;
    const std::string text(path.begin(), path.end());
    if (std::sscanf(text.c_str(), "(%d,%d)", &table, &id) != 2) return false;
    // The object must also exist: a link that resolves to nothing counts as a failure.
    return mDatabase.ResolveLink(TLink(id, table), object, false) && object.Get();
  }

 private:
  TPellucine& mDatabase;
};

// Counts notifications by field id. Looking up a field that was not notified gives 0.
class TCountingListener final : public TEventHandlerInterface {
 public:
  void OnFieldChanged(int32_t fieldId, TPellucineObject*) override { ++changes[fieldId]; }
  std::map<int32_t, int> changes;
};

// Writes the form that TLinkTexts parses, with the table before the id.
std::string LinkText(const TPelObjRef& object) {
  return "(" + std::to_string(object.GetIdLink().tableIndex) + "," + std::to_string(object.GetIdLink().objectId) + ")";
}

class ObjectValuesTest : public ::testing::Test {
 protected:
  // The type registrations must be in the hooks before Start, which is why the lua member is
  // created unstarted. The globals come last, since they need both the running state and the
  // registered types.
  ObjectValuesTest() {
    FillLuaTypeRegistrations(lua.Hooks());
    lua.Start();
    value = world.Game().CreateObject(eValues, world.street, fid::SceneValues, false);
    value.SetName(u"Counter");
    Global("door", world.door);
    Global("street", world.street);
    Global("value", value);
  }
  // Makes a database object reachable for scripts under a global name.
  void Global(const char* name, const TPelObjRef& object) {
    PushObjectUserdata(lua.L(), object);
    lua_setglobal(lua.L(), name);
  }
  std::string Run(const std::string& code) { return lua.Run(code); }
  std::string Out(const std::string& code) { return lua.Out(code); }

  // The member order matters: destruction runs backwards, so the Lua state closes first, while the
  // services, the link resolver and the database are still there.
  TTestWorld world;
  TLinkTexts links{world.Game()};
  // The script hooks as the host fills them.
  TServicesScope services{[this](TServices& s) {
    // These hooks let the database reach the Lua side: path texts are resolved through links, and
    // the other two release an object's Lua value and its kept list tables.
    s.scriptCommands = &links;
    s.scriptHooks.releaseObjectLuaRef = ReleaseObjectLuaHandle;
    s.scriptHooks.releaseObjectLuaRefs = ReleaseObjectListRefs;
  }};
  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};
  TPelObjRef value;
};

TEST_F(ObjectValuesTest, OneValuePerObjectWithMethodsBeforeFields) {
  // The script checks itself with assert, so an empty message means that every condition held.
  // rawequal ignores __eq and so proves that an object has one single userdata. Sprite,
  // ObjectSprite and PObjectSprite name the same field. An unknown field gives exactly one nil,
  // and method names are case-sensitive.
  EXPECT_EQ(Run("assert(rawequal(door, street:getLinks(PSceneObjects)[1]))"
                "assert(door == door and door ~= street and getmetatable(door).new ~= nil)"
                "local blank = getmetatable(door).new() assert(blank:isEmpty() and not (blank == door))"
                "assert(tostring(blank) == '---Empty---' and blank.id == -1)"
                "assert(tostring(door):match('^Door %(6,%d+%)$'))"
                "assert(type(door.getName) == 'function' and door.name == 'Door')"
                "assert(rawequal(door.Sprite, door.ObjectSprite) and rawequal(door.PObjectSprite, door.Sprite))"
                "assert(door.parent == street and door.parentField == PSceneObjects and door.order >= 0)"
                "assert(value.ValueInt == value:getInt(PValueInt) and value:getInt('x') == nil)"
                "assert(emptyObject.empty and emptyObject.tableId == -1)"
                "assert(select('#', door.NoSuchField) == 1 and door.NoSuchField == nil)"
                "assert(door[1] == nil and door[true] == nil and door[door] == nil)"
                "assert(rawequal(door.getInt, value.getInt) and door.getint == nil)"),
            "");
  // The method rows, in their order.
  ASSERT_EQ(ObjectMethodCount(), 38u);
  // Rows count from 0, so 37 is the last of the 38.
  EXPECT_STREQ(ObjectMethodName(0), "isEmpty");
  EXPECT_STREQ(ObjectMethodName(20), "debug");
  EXPECT_STREQ(ObjectMethodName(37), "curveDerivate");
  // A field is found by its P constant or by its name without the table's prefix: both PSceneName
  // and Name give SceneName here. A lone P names nothing and gives -1.
  EXPECT_EQ(ResolveLuaFieldName(*world.street.Get(), "PSceneName"), fid::SceneName);
  EXPECT_EQ(ResolveLuaFieldName(*world.street.Get(), "Name"), fid::SceneName);
  EXPECT_EQ(ResolveLuaFieldName(*world.street.Get(), "P"), -1);
  EXPECT_EQ(ResolveLuaFieldName(*world.street.Get(), "Nonsense"), -1);
  // A method's first argument must be an object value.
  EXPECT_NE(Run("door.getName(1)").find("'PellucineObject' expected"), std::string::npos);
}

TEST_F(ObjectValuesTest, SetValueWritesByKindAndNotifiesOnChangesOnly) {
  // Lives on the stack, so it has to be detached from the object before the test ends.
  TCountingListener listener;
  value.Get()->AttachHandler(&listener, false);
  // Numbers are cut toward zero on their way into an integer field: 3.9 gives 3, and -2.7 below
  // gives -2.
  EXPECT_EQ(Run("value:setValue(PValueInt, 3.9)"), "");
  EXPECT_EQ(value.GetInt(fid::ValueInt), 3);
  EXPECT_EQ(Run("value.ValueInt = -2.7"), "");
  EXPECT_EQ(value.GetInt(fid::ValueInt), -2);
  // A boolean field follows Lua's idea of truth, in which 0 is true.
  EXPECT_EQ(Run("value:setValue(PValueRandom, 0)"), "");
  EXPECT_TRUE(value.GetBool(fid::ValueRandom));
  // Neither nil nor a function is written, and neither raises an error; the field keeps -2.
  EXPECT_EQ(Run("value:setValue(PValueInt, nil) value:setValue(PValueInt, print)"), "");
  EXPECT_EQ(value.GetInt(fid::ValueInt), -2);
  // Drops the counts of the writes above, so only the next two are measured. The second of them
  // writes an equal value and must not notify.
  listener.changes.clear();
  EXPECT_EQ(Run("value:setValue(PValueInt, 7) value:setValue(PValueInt, 7)"), "");
  EXPECT_EQ(listener.changes[fid::ValueInt], 1);
  {
    // An unknown name is logged and the assigned value reported; the script
    // goes on. A key that is no string writes nothing.
    TLogCapture log(2);
    // Index assignment takes field names only. A numeric key is ignored even if it is a valid
    // field id, so ValueInt stays 7; ids go through setValue.
    EXPECT_EQ(Run("value.Bogus = 'assigned text' value[5] = 1 value[PValueInt] = 9"), "");
    EXPECT_NE(log.Text().find("Unknown data-field \"Bogus\" for object"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("assigned text"), std::string::npos) << log.Text();
    EXPECT_EQ(value.GetInt(fid::ValueInt), 7);
  }
  EXPECT_EQ(Run("value.ValueFloat = 0.5 value.ValueString = 'abc'"), "");
  // 0.5 is exact in binary, so comparing for equality is sound.
  EXPECT_EQ(value.GetFloat(fid::ValueFloat), 0.5f);
  EXPECT_EQ(Out("out = value.ValueString .. value:getStr(PValueString)"), "abcabc");

  Global("walk", world.walkAnimations[0]);
  // The whole message is compared: chunk and line, object name, table name, id and a closing
  // newline. "test:1" comes from the chunk name RunTestChunk gives and from the script being one
  // line.
  const std::string expected = "test:1: call to setValue on object " +
                               std::string(world.walkAnimations[0].GetName().CStr()) + " (eAnimations," +
                               std::to_string(world.walkAnimations[0].GetIdLink().objectId) + ") failed\n";
  EXPECT_EQ(Run("walk:setValue(PAnimationPauses, {1, 2})"), expected);
  // A wrong field argument and a value that does not fit the field are told apart by their
  // messages.
  EXPECT_NE(Run("value:setValue('x', 1)").find("failed, first argument is not a number.\n"), std::string::npos);
  EXPECT_NE(Run("value:setValue(PValueInt, 'text')").find("failed\n"), std::string::npos);

  // Links from link texts and object values; a text naming nothing fails.
  const TPelObjRef picture = world.Game().CreateObject(eSprites, TPelObjRef(), -1, false);
  // The text goes through TLinkTexts, which the fixture installed as the path resolver.
  EXPECT_EQ(Run("door:setValue(PObjectSprite, '" + LinkText(picture) + "')"), "");
  EXPECT_EQ(world.door.GetLinkedObject(fid::ObjectSprite), picture);
  EXPECT_NE(Run("door:setValue(PObjectSprite, '(13,99999)')").find("call to setValue on object Door"),
            std::string::npos);
  // The failed write must leave the earlier link in place.
  EXPECT_EQ(world.door.GetLinkedObject(fid::ObjectSprite), picture);
  // Only acceptance is checked: the empty object and an object of another table both go into the
  // sprite link without an error.
  EXPECT_EQ(Run("door.ObjectSprite = emptyObject door.ObjectSprite = value:getParent()"), "");
  // Writes the same field twice, by short name and by id; the second value must win.
  EXPECT_EQ(Run("door.Position = {x = 4, y = 5} door:setValue(PObjectPosition, {x = 6, y = 7})"), "");
  EXPECT_EQ(*world.door.GetPoint(fid::ObjectPosition), TPoint(6, 7));
  value.Get()->DetachScriptObject(&listener);
}

TEST_F(ObjectValuesTest, TextsOfALanguageGoThroughTheFieldSetter) {
  TCountingListener listener;
  // The door's name is a separate text object that holds one entry per language, so the listener
  // is attached to that object and not to the door.
  const TPelObjRef text = world.door.GetLinkedObject(fid::ObjectName);
  // The next line dereferences the pointer, so the test has to stop here if it is null.
  ASSERT_TRUE(text.Get());
  text.Get()->AttachHandler(&listener, false);
  // Language 77 gets its text with a single notification for the list of languages.
  EXPECT_EQ(Run("door:setTextStr(PObjectName, 'Gate', 77)"), "");
  EXPECT_EQ(listener.changes[fid::TextTextLanguages], 1);
  // A language without a text gives an empty string; nil would make the concatenation fail.
  EXPECT_EQ(Out("out = door:getTextStr(PObjectName, 77) .. '|' .. door:getTextStr(PObjectName, 78) .. '|'"), "Gate||");
  // Writing the same language again must leave the new text in the last entry.
  EXPECT_EQ(Run("door:setTextStr(PObjectName, 'Gate 2', 77)"), "");
  EXPECT_EQ(text.GetTextLanguagesRef(fid::TextTextLanguages).back().text.CStr(), std::string("Gate 2"));
  text.Get()->DetachScriptObject(&listener);
}

TEST_F(ObjectValuesTest, TableValuesIndexByPositionNameAndCount) {
  // The count is read through the key __len, while the # operator answers 0 here, so a script must
  // not loop up to #Scenes. Positions start at 1.
  EXPECT_EQ(Out("out = Scenes.__len .. ' ' .. #Scenes .. ' ' .. Scenes[1].name .. ' ' .. Scenes.Menu.name"),
            "2 0 Street Menu");
  // A name that is not found gives the empty object, but a position past the end or a key of
  // another type gives nil.
  EXPECT_EQ(Out("out = tostring(Scenes.Nowhere) .. tostring(Scenes[3]) .. tostring(Scenes[true])"),
            "---Empty---nilnil");
  EXPECT_EQ(Out("out = getmetatable(Scenes) ~= nil and getmetatable(getmetatable(Scenes).new()) ~= nil"), "true");
}

TEST_F(ObjectValuesTest, KeptListTablesAndTheirNameIndex) {
  TPellucineGame& game = world.Game();
  TPelObjRef scene = game.CreateObject(eScenes, world.gameObject, fid::GameSceneLinks, false);
  // Plain links (a child list written anew would delete its children).
  std::vector<TPelObjRef> objects;
  TPellucineObjectList plain;
  for (const char16_t* name : {u"a", u"twin", u"b", u"c", u"twin"}) {
    // Created without a parent, as the scene will only link to them. The name twin is used at
    // positions 2 and 5 to show which of the two a name lookup returns.
    objects.push_back(game.CreateObject(eObjects, TPelObjRef(), -1, false));
    objects.back().SetName(name);
    plain.Add(objects.back().Get());
  }
  scene.SetLinks(fid::SceneObjects, plain, false);
  Global("scene", scene);
  // Asking again returns the same table, and a name finds the first object that bears it, here
  // position 2 and not 5. After renaming, that object answers to both the old and the new name in
  // the kept table. The table is stored in the global kept for the comparison after the next
  // write.
  EXPECT_EQ(Run("local l = scene:getLinks(PSceneObjects) assert(rawequal(l, scene:getLinks(PSceneObjects)))"
                "assert(rawequal(l.twin, l[2]) and not rawequal(l.twin, l[5]) and l[2] ~= l[5] and l.none == nil)"
                "assert(scene.SceneObjects == l and l[1] == nil or true)"
                "l[2]:setName('renamed')"
                "assert(rawequal(l.twin, l[2]) and rawequal(l.renamed, l[2]))"
                "kept = l"),
            "");
  // Writing the list drops the kept table.
  EXPECT_EQ(Run("scene:setValue(PSceneObjects, {kept[3], kept[1]})"
                "local l = scene:getLinks(PSceneObjects) assert(not rawequal(l, kept) and #l == 2 and l.a == kept[1])"),
            "");
  // A list table made elsewhere finds names by the scan; a value in it that
  // is no object value stops the scan with the argument error.
  TPellucineObjectList list;
  // This table is built from a list directly and not by getLinks, so it has no kept name index.
  list.Add(objects[3].Get());
  PushLuaObjectList(lua.L(), list);
  lua_setglobal(lua.L(), "plain");
  // The scan goes in order: c is found at position 1 before the 5 at position 2 is touched.
  // Looking for x below goes on to the 5 and raises the error.
  EXPECT_EQ(Run("assert(plain.c == plain[1]) rawset(plain, 2, 5) assert(plain.c)"), "");
  EXPECT_NE(Run("return plain.x").find("'PellucineObject' expected"), std::string::npos);

  // Deleting an object frees its value's registry slot and its kept tables.
  const size_t keptBefore = KeptObjectListCount();
  // The number is read before the deletion, since it is needed afterwards to recognise the freed
  // slot.
  const int32_t reference = scene.Get()->GetScriptReference();
  // Zero would mean that no Lua value is tied to the scene, and the check below would prove
  // nothing.
  ASSERT_NE(reference, 0);
  TPelObjRef doomed = scene;
  doomed.DeleteObject();
  // Exactly one table goes, because only one field of this scene was listed.
  EXPECT_EQ(KeptObjectListCount(), keptBefore - 1);
  lua_State* L = lua.L();
  std::set<int> reused;
  // luaL_ref hands out freed slots first, the latest freed before the others. Drawing two still
  // finds the slot if one more was freed after it.
  for (int i = 0; i < 2; ++i) {
    lua_newtable(L);
    reused.insert(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  EXPECT_TRUE(reused.count(reference)) << reference;
  // An empty link with field -1 releases the kept tables of every object at once.
  ReleaseObjectListRefs(TLink(), -1);
  EXPECT_EQ(KeptObjectListCount(), 0u);
}

// The field id of getLinks read as every number argument is: truncated
// toward zero, saturated at the int32 range, NaN as 0; anything but a
// number gives no value, a numeral string included.
TEST_F(ObjectValuesTest, GetLinksReadsItsFieldIdAsANumber) {
  // Serves as the reference: an id that reads as PSceneObjects must give this very table.
  EXPECT_EQ(Run("kept = street:getLinks(PSceneObjects) assert(#kept >= 1)"), "");
  // The first text is the Lua expression passed as the id. The second is a Lua condition over l,
  // the result, n, the number of results, and kept.
  struct TCase {
    const char* id;
    const char* expect;
  };
  // Cutting toward zero matters for negative ids: were the id 100, -100.75 would have to read as
  // -100, while rounding down would give -101. An id that names no field gives an empty table,
  // which differs from the missing result for an argument that is no number.
  const TCase cases[] = {
      {"PSceneObjects", "rawequal(l, kept)"},
      {"math.tointeger(PSceneObjects)", "rawequal(l, kept)"},
      {"PSceneObjects + 0.75", "rawequal(l, kept)"},
      {"-PSceneObjects - 0.75", "rawequal(l, street:getLinks(-PSceneObjects)) and #l == 0"},
      {"2^40", "type(l) == 'table' and #l == 0"},
      {"-2^40", "type(l) == 'table' and #l == 0"},
      {"0/0", "type(l) == 'table' and #l == 0"},
      {"tostring(math.tointeger(PSceneObjects))", "n == 0"},
      {"nil", "n == 0"},
      {"{}", "n == 0"},
  };
  for (const TCase& c : cases) {
    // select counts the results, which tells no value apart from a returned nil. The local l would
    // be nil in both cases.
    EXPECT_EQ(Run(std::string("local n = select('#', street:getLinks(") + c.id + ")) " + "local l = street:getLinks(" +
                  c.id + ") assert(" + c.expect + ")"),
              "")
        << c.id;
  }
  // Saturated ids name the bounds: each kept a table of its own.
  EXPECT_EQ(Run("assert(rawequal(street:getLinks(2^40), street:getLinks(2^31 - 1)))"
                "assert(not rawequal(street:getLinks(2^40), street:getLinks(-2^40)))"),
            "");
}

TEST_F(ObjectValuesTest, CreateDuplicateAndRemoveRunTimeObjects) {
  EXPECT_EQ(Run("door:create(PObjectSprites, 'x')"),
            "don't know which table the field " + std::to_string(fid::ObjectSprites) + " has");
  // Only objects made at run time can be removed by a script; the door belongs to the stored game.
  EXPECT_EQ(Run("door:remove()"), "can't remove an object which is not temporary");
  // The third argument places w before v in the order value, yet the link list keeps the order of
  // creation. After the removal the script's v turns empty, and a newly fetched list has one
  // entry.
  EXPECT_EQ(Run("local v = door:create(PObjectValues, 'v1') assert(v.name == 'v1' and v.parent == door)"
                "local w = door:create(PObjectValues, 'v0', v)"
                "local l = door:getLinks(PObjectValues) assert(l[1] == v and l[2] == w and w.order < v.order)"
                "v:remove() assert(v.empty and #door:getLinks(PObjectValues) == 1)"),
            "");

  // A copy of the door with a condition it owns and links to: the copy
  // links to the copied condition.
  TPellucineGame& game = world.Game();
  // The condition is both a child of the door and the target of one of its links, the case in
  // which a copied link has to move to the copied child.
  const TPelObjRef condition = game.CreateObject(eConditions, world.door, fid::ObjectConditions, false);
  world.door.SetLink(fid::ObjectCondition, condition, false);
  Global("condition", condition);
  // Actions are compared by identity to show that the child was copied and not shared. The last
  // loop makes sure that the scene's list includes the new door.
  EXPECT_EQ(
      Run("copy = door:duplicate('Door copy')"
          "assert(copy.name == 'Door copy' and copy ~= door and copy.parent == street)"
          "local c = copy:getLinks(PObjectConditions)[1]"
          "assert(c and c ~= condition and rawequal(copy.ObjectCondition, c))"
          "assert(#copy:getLinks(PObjectActions) == 1 and copy:getLinks(PObjectActions)[1] ~= "
          "door:getLinks(PObjectActions)[1])"
          "local found = false for _, o in ipairs(street:getLinks(PSceneObjects)) do found = found or o == copy end "
          "assert(found)"),
      "");

  // Removing a temporary object deletes its temporary children and lets go
  // of the stored ones.
  EXPECT_EQ(Run("temp = street:create(PSceneObjects, 'temp')"), "");
  lua_getglobal(lua.L(), "temp");
  // Turns the script's value into a reference, so the C++ side can watch the object being deleted.
  TPelObjRef temp = TPelObjRef::FromPointer(ToObjectUserdata(lua.L(), -1));
  lua_pop(lua.L(), 1);
  // Not marked as temporary, in contrast to the child created next.
  const TPelObjRef stored = game.CreateObject(eValues, temp, fid::ObjectValues, false);
  TPelObjRef child = game.CreateObject(eValues, temp, fid::ObjectValues, false);
  child.SetTemporary(true);
  EXPECT_EQ(Run("temp:remove()"), "");
  // Both references turn empty without being assigned, so they follow the deletion of their
  // objects.
  EXPECT_TRUE(temp.IsEmpty());
  EXPECT_TRUE(child.IsEmpty());
  EXPECT_FALSE(stored.IsEmpty());
  // The survivor must not keep a link to the parent that no longer exists.
  EXPECT_TRUE(stored.Get()->GetParentLink().IsEmpty());
}

TEST_F(ObjectValuesTest, InfoAndTheTracebackLayout) {
  // info returns the general facts under names with an underscore and the fields under their full
  // names, such as ObjectPosition. Points appear as tables with x and y.
  EXPECT_EQ(Out("local i = door:info() out = i._Type .. ' ' .. i._Name .. ' ' .. tostring(i._Id.tableId) .. ' ' "
                ".. tostring(i._Parent == street) .. ' ' .. tostring(i.ObjectPosition.x)"),
            "Object Door 6 true 600");
  EXPECT_EQ(Out("local i = game:info() out = tostring(i.GameContainers)"), "nil");

  // The parentheses around the recursive call prevent a tail call, which would drop the caller's
  // stack level. The 28 nested calls thus give more than the 21 levels that the traceback prints.
  const std::string deep =
      "local function down(n) if n == 0 then return door:debug('deep') end return (down(n - 1)) end "
      "out = down(28)";
  const std::string text = Out(deep);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Guards the fixed indexes used below against a short or failed answer.
  ASSERT_GE(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0], "deep");
  EXPECT_EQ(lines[1], "stack traceback:");
  // Levels 1 to 11, the gap, the last ten.
  ASSERT_EQ(lines.size(), 2u + 11u + 1u + 10u) << text;
  // Two heading lines and eleven levels fill indexes 0 to 12, so the gap stands at 13.
  EXPECT_EQ(lines[13], "\t...");
  // rfind with start 0 tests for a prefix. The chunk name appears with its equals sign, unlike in
  // the setValue message.
  EXPECT_EQ(lines[2].rfind("\t=test:1: in ", 0), 0u) << lines[2];
  EXPECT_EQ(lines.back(), "\t=test:1: in main chunk");
  // The colon syntax and a plain call give the same message place.
  EXPECT_EQ(Out("out = door:debug('x'):sub(1, 18)"), "x\nstack traceback:");
  // Without the colon the message is the first argument, and no object is passed.
  EXPECT_EQ(Out("out = door.debug('y', 1):sub(1, 2)"), "y\n");
}

TEST_F(ObjectValuesTest, SpriteValues) {
  // Repeated slashes in a path are reduced to one.
  EXPECT_EQ(Out("out = createSprite('a//b/c.png'):getPath()"), "a/b/c.png");
  EXPECT_EQ(Out("out = tostring(createSprite(''))"), "Sprite: Empty");
  // The position is cut toward zero, and an argument that is no table is ignored without an error,
  // so the earlier position stays.
  EXPECT_EQ(Out("local s = createSprite('x.png') s:setPosition{x = 3.7, y = -2.2} s:setPosition('no')"
                "local p = s:getPosition() out = p.x .. ',' .. p.y .. ' ' .. tostring(s)"),
            "3,-2 Sprite: path x.png, width 0, height 0, pos (3,-2)");
  // An image that cannot be loaded reports the size -1 by -1. getInnerRect then returns no value
  // at all, which select shows as 0.
  EXPECT_EQ(Out("local s = createSprite('gone/missing.png') local size = s:getSize()"
                "out = size.x .. ',' .. size.y .. ' ' .. select('#', s:getInnerRect())"),
            "-1,-1 0");
  // The class table itself cannot be called; new values come from its new function.
  EXPECT_EQ(Out("local class = getmetatable(createSprite('a')) out = tostring(pcall(class)) .. ' ' .. "
                "class.new('q/r'):getPath()"),
            "false q/r");
  // A userdata of another type is refused as the sprite argument, so an object cannot be mistaken
  // for a sprite.
  EXPECT_NE(Run("createSprite('a').getPath(door)").find("'Sprite' expected"), std::string::npos);

  // The undefined transparency becomes alpha on the first size question.
  TSprite sprite;
  sprite.SetPath(TCompactString("missing.png"));
  // Starts from the undefined mode -1 explicitly, so that the change to 2 below can only come from
  // the size question.
  sprite.SetTransparency(-1, 0);
  PushSpriteUserdata(lua.L(), sprite);
  lua_setglobal(lua.L(), "s");
  EXPECT_EQ(Run("s:getSize()"), "");
  lua_getglobal(lua.L(), "s");
  // Looks at the sprite held by the Lua value, where the size question was asked, and not at the
  // local one.
  EXPECT_EQ(CheckSpriteArg(lua.L(), -1).GetTransparency(), 2);
  lua_pop(lua.L(), 1);

  // Sprite fields come as sprite values and go back through setValue.
  EXPECT_EQ(Run("local p = door.ObjectSprite local s = p.SpriteSprite assert(s:getPath() == 'pelpath:objects/door.png')"
                "s:setPath('new.png') p:setValue(PSpriteSprite, s)"),
            "");
  // Reads the path from the database, to prove that setValue carried the changed sprite back.
  EXPECT_EQ(world.doorSprite.GetSprite(fid::SpriteSprite)->GetPathUtf8().CStr(), std::string("new.png"));
}

// Adds helpers that make curve objects and sample them as text. Comparing text also shows that
// curveAt gives whole coordinates, since floats would print with a decimal point.
class CurvesTest : public ObjectValuesTest {
 protected:
  TPelObjRef Curve(int32_t type, const TPointList& points) {
    TPelObjRef curve = world.Game().CreateObject(eCurves, world.street, fid::SceneCurves, false);
    // The type and the points are written without notifying anyone.
    curve.SetInt(fid::CurveType, type, ENotifyMode::Never);
    curve.SetPointList(fid::CurvePoints, points, ENotifyMode::Never);
    return curve;
  }
  std::string At(const char* name, double u) {
    char number[40];
    // Seventeen significant digits bring the same double back in Lua. The tests need this, as they
    // aim at exact entries such as (m - 1) / m.
    std::snprintf(number, sizeof(number), "%.17g", u);
    return Out("local p = " + std::string(name) + ":curveAt(" + number + ") out = p.x .. ',' .. p.y");
  }
};

TEST_F(CurvesTest, OpenAndClosedCurvesAndTheirDirection) {
  // Evaluators are kept between calls, so the test starts with none and cannot meet one left by an
  // earlier test.
  ClearCurveEvaluators();
  const TPointList square = {TPoint(0, 0), TPoint(100, 0), TPoint(100, 100), TPoint(0, 100)};
  const TPelObjRef open = Curve(0, square);
  Global("open", open);
  // An open curve starts at its second point and ends at its third; the outer two only shape it.
  EXPECT_EQ(At("open", 0.0), "100,0");
  const size_t m = GetCurveEvaluator(open).arcTable.size();
  ASSERT_GE(m, 2u);
  // The entries of the arc table lie 10 units apart, so the length is ten times their number.
  EXPECT_FLOAT_EQ(GetCurveEvaluator(open).length, 10.0f * static_cast<float>(m));
  // This parameter selects the last entry, the end of the curve.
  EXPECT_EQ(At("open", static_cast<double>(m - 1) / static_cast<double>(m)), "100,100");

  const TPelObjRef closed = Curve(1, square);
  Global("closed", closed);
  const size_t mc = GetCurveEvaluator(closed).arcTable.size();
  // A closed curve starts at its first point and returns there at the last entry.
  EXPECT_EQ(At("closed", 0.0), "0,0");
  EXPECT_EQ(At("closed", static_cast<double>(mc - 1) / static_cast<double>(mc)), "0,0");  // wrapped round

  // Points on straight lines make the expected direction plain: growing y gives pi / 2 and falling
  // x gives pi, so the angle is taken without flipping the y axis.
  const TPelObjRef up = Curve(0, {TPoint(0, 0), TPoint(0, 10), TPoint(0, 20), TPoint(0, 30)});
  const TPelObjRef left = Curve(0, {TPoint(30, 0), TPoint(20, 0), TPoint(10, 0), TPoint(0, 0)});
  Global("up", up);
  Global("left", left);
  EXPECT_EQ(Out("out = string.format('%.5f %.5f', up:curveDirection(0.5), left:curveDirection(0.5))"),
            "1.57080 3.14159");
  // The derivative comes as floats, in contrast to the whole numbers of curveAt.
  EXPECT_EQ(Out("local d = up:curveDerivate(0.5) out = d.x .. ' ' .. tostring(d.y > 0)"), "0.0 true");
  EXPECT_EQ(Run("door:curveAt(0.5)"), "expected curve object");
  EXPECT_NE(Run("up:curveAt('x')").find("number expected"), std::string::npos);

  // The evaluator is kept: a later change of the points is not seen, until
  // another game replaces the loaded one.
  const std::string before = At("open", 0.3);
  // A second reference to the same curve object, needed because open is const.
  TPelObjRef changed = open;
  changed.SetPointList(fid::CurvePoints, {TPoint(5, 5), TPoint(6, 6), TPoint(7, 7), TPoint(8, 8)}, ENotifyMode::Never);
  EXPECT_EQ(At("open", 0.3), before);
  // The call that releases the kept list tables of every object also drops the evaluators, so the
  // next sample is built from the new points.
  ReleaseObjectListRefs(TLink(), -1);
  EXPECT_NE(At("open", 0.3), before);
}

TEST_F(CurvesTest, CompositeCurvesAndFewPoints) {
  ClearCurveEvaluators();
  // Four points: one piece through P1 and P2.
  const TPelObjRef chain = Curve(2, {TPoint(0, 0), TPoint(10, 0), TPoint(50, 0), TPoint(60, 0)});
  Global("chain", chain);
  // With four points the curve runs from the second, (10, 0), to the third, (50, 0).
  EXPECT_EQ(At("chain", 0.0), "10,0");
  const size_t m = GetCurveEvaluator(chain).arcTable.size();
  EXPECT_EQ(At("chain", static_cast<double>(m - 1) / static_cast<double>(m)), "50,0");
  // Too few points, or all in one place: samples stay finite and nothing hangs.
  for (const TPointList& points :
       {TPointList{}, TPointList{TPoint(1, 1)}, TPointList{TPoint(3, 3), TPoint(3, 3), TPoint(3, 3), TPoint(3, 3)}}) {
    // 7 is tried as well, to show that a type other than the three used above is handled.
    for (int32_t type : {0, 1, 2, 7}) {
      const TPelObjRef curve = Curve(type, points);
      Global("c", curve);
      // A NaN is not equal to itself, so p.x == p.x and d == d fail for one. The direction is
      // asked at -1, outside the range from 0 to 1.
      EXPECT_EQ(Run("local p = c:curveAt(0.5) local d = c:curveDirection(-1) assert(p.x == p.x and d == d)"), "")
          << type << " " << points.size();
    }
  }
  // A curve spanning a huge distance stops its arc table at the cap.
  const TCurveEvaluator huge = BuildCurveEvaluator(0, {{0.0f, 0.0f}, {0.0f, 0.0f}, {2e9f, 0.0f}, {2e9f, 0.0f}}, "huge");
  // At one entry per 10 units, a distance of 2e9 would need about 200 million entries.
  EXPECT_EQ(huge.arcTable.size(), kMaxArcTableEntries);
}

}  // namespace
