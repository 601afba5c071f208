// The methods of object values (their table of names, the typed getters,
// setValue, texts of a language, links, the description and the traceback,
// creating, copying and removing run-time objects).
#include <lua.hpp>

#include <array>
#include <string>
#include <vector>

#include "database/FieldKinds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"
#include "foundation/XmlNames.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/CurveEvaluator.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/objects/SpriteUserdata.h"
#include "lua/objects/internal/ObjectInternals.h"
#include "scene/services/ScriptCommandService.h"

namespace {

// ---- the method table: name -> native, 1024 chained buckets ----

struct TMethodEntry {
  // Only the pointer is kept, so the text must outlive the table; the rows of kMethodRows are
  // string literals.
  const char* name;
  lua_CFunction function;
};
struct TMethodTable {
  std::array<std::vector<TMethodEntry>, 1024> buckets;
  // Holds a name once even if it is registered again, so its size is the number of distinct
  // methods.
  std::vector<const char*> names;  // registration order
  bool filled = false;
};
TMethodTable& MethodTable() { return TProcessWide<TMethodTable>::Instance(); }

// Names are hashed up to a NUL (Lua's strings all end in one).
uint32_t MethodBucket(const char* name) { return HashNarrowCString(name) % 1024; }

// ---- helpers ----

TPellucineObject* EmptyObject() {
  // Null when no database is loaded; ObjDuplicate passes the result on as it is.
  const TPellucine* database = GetPellucine();
  return database ? database->GetEmptyObjectPointer() : nullptr;
}

// The first argument after the removed object value, when it is a number.
bool FieldArgument(lua_State* L, int index, int32_t& fieldId) {
  // Tests the actual type, so a numeric string such as "12" is refused although Lua could convert
  // it. On false, fieldId keeps the caller's value.
  if (lua_type(L, index) != LUA_TNUMBER) return false;
  fieldId = LuaNumberToInt32(lua_tonumber(L, index));
  return true;
}

void PushUtf8(lua_State* L, const std::u16string& text) {
  // Pushed with its length, so a NUL inside the text does not cut it short.
  const std::string utf8 = ToUtf8(text);
  lua_pushlstring(L, utf8.data(), utf8.size());
}

// The stored size counts the closing NUL.
void PushCompact(lua_State* L, const TCompactString& text) { lua_pushstring(L, text.CStr()); }

// The argument must already be known to be a string: lua_tolstring gives null for a table or nil,
// and would turn a number on the stack into a string in place.
std::u16string ArgumentText(lua_State* L, int index) {
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return FromUtf8(std::string_view(text, length));
}

// ---- getters ----

// The getters read their field id from argument 2 and leave the object
// value at 1, where it keeps the handle valid.
#define PEL_FIELD_GETTER(Name, Push)                   \
  int Name(lua_State* L) {                             \
    const TPelObjRef& object = ObjectArgInPlace(L, 1); \
    int32_t fieldId = -1;                              \
    if (!FieldArgument(L, 2, fieldId)) return 0;       \
    Push;                                              \
    return 1;                                          \
  }

// An id that is not a number makes these getters return no value at all. Floats are widened on the
// way out, so a stored 0.1 reaches a script with double numbers as about 0.10000000149. The list
// getters further down take the object value off the stack first and hold their own handle, which
// is why they find the field id at 1 instead of 2.
PEL_FIELD_GETTER(ObjGetInt, lua_pushinteger(L, object.GetInt(fieldId)))
PEL_FIELD_GETTER(ObjGetFloat, lua_pushnumber(L, static_cast<lua_Number>(object.GetFloat(fieldId))))
PEL_FIELD_GETTER(ObjGetBool, lua_pushboolean(L, object.GetBool(fieldId)))
PEL_FIELD_GETTER(ObjGetStr, PushCompact(L, object.GetStringRef(fieldId)))
PEL_FIELD_GETTER(ObjGetPath, PushUtf8(L, ToPathFormat(object.GetPath(fieldId), 1)))
PEL_FIELD_GETTER(ObjGetSprite, PushSpriteUserdata(L, *object.GetSprite(fieldId)))
PEL_FIELD_GETTER(ObjGetRect, PushLuaRect(L, *object.GetRect(fieldId)))
PEL_FIELD_GETTER(ObjGetPoint, PushLuaPoint(L, *object.GetPoint(fieldId)))
PEL_FIELD_GETTER(ObjGetLink, PushObjectUserdata(L, object.GetLinkedObject(fieldId)))

#define PEL_LIST_GETTER(Name, List, Getter, Pusher)       \
  int Name(lua_State* L) {                                \
    const TPelObjRef object = CheckObjectArg(L, 1, true); \
    int32_t fieldId = -1;                                 \
    if (!FieldArgument(L, 1, fieldId)) return 0;          \
    List list;                                            \
    object.Getter(fieldId, list);                         \
    Pusher(L, list);                                      \
    return 1;                                             \
  }

PEL_LIST_GETTER(ObjGetPoints, TPointList, GetPointList, PushLuaPointList)
PEL_LIST_GETTER(ObjGetRects, TRectList, GetRectList, PushLuaRectList)
PEL_LIST_GETTER(ObjGetSprites, TSpriteList, GetSpriteList, PushLuaSpriteList)
PEL_LIST_GETTER(ObjGetBools, TBoolList, GetBoolList, PushLuaBoolList)
PEL_LIST_GETTER(ObjGetPaths, TStringList, GetPathList, PushLuaStringList)
PEL_LIST_GETTER(ObjGetInts, TIntList, GetIntList, PushLuaIntList)
PEL_LIST_GETTER(ObjGetFloats, TFloatList, GetFloatList, PushLuaFloatList)
PEL_LIST_GETTER(ObjGetTexts, TTextLanguageList, GetTextLanguages, PushLuaTextList)

#undef PEL_FIELD_GETTER
#undef PEL_LIST_GETTER

// ---- identity ----

int ObjIsEmpty(lua_State* L) {
  const TPellucineObject* object = CheckObjectArg(L, 1, true).Get();
  // A handle without an object counts as empty, so scripts need no separate test for it.
  lua_pushboolean(L, !object || object->IsEmpty());
  return 1;
}

int ObjIsAnyObject(lua_State* L) {
  const TPellucineObject* object = CheckObjectArg(L, 1, true).Get();
  lua_pushboolean(L, object && object->IsAnyObject());
  return 1;
}

int ObjGetId(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  // lua_setfield pops the value it stores, so the new table is at -2 for both fields and on top at
  // the end.
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, object.GetIdLink().tableIndex);
  lua_setfield(L, -2, "tableId");
  lua_pushinteger(L, object.GetIdLink().objectId);
  lua_setfield(L, -2, "id");
  return 1;
}

int ObjGetParent(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  PushObjectUserdata(L, object.GetParent());
  return 1;
}

int ObjGetObject(lua_State* L) {
  // The handle is both the starting point of the path and the place for the result.
  TPelObjRef found = CheckObjectArg(L, 1, true);
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  // Reporting is on unless the second argument is given and false: getObject(path) and
  // getObject(path, nil) report, getObject(path, false) stays quiet. The resolver takes the
  // opposite flag.
  const bool report = lua_isnoneornil(L, 2) || lua_toboolean(L, 2);
  // On failure whatever the resolver left in the handle is dropped, so the script gets an object
  // value made from a reset handle and not a partly resolved one.
  if (!found.Get() || !ScriptCommands().ResolveFieldPath(ArgumentText(L, 1), found, !report)) found.Reset();
  PushObjectUserdata(L, found);
  return 1;
}

int ObjGetName(lua_State* L) {
  // The temporary handle lives until the end of the full expression, so the name is still readable
  // while PushCompact copies it into Lua.
  PushCompact(L, CheckObjectArg(L, 1, true).GetName());
  return 1;
}

int ObjSetName(lua_State* L) {
  TPelObjRef object = CheckObjectArg(L, 1, true);
  // Anything but a real string, numbers included, is ignored without an error.
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  object.SetName(TCompactString(text, text + length));
  return 0;
}

// ---- writing ----

int ObjSetValue(lua_State* L) {
  // With the object value taken off the stack, the field id is at 1 and the new value at 2.
  TPelObjRef object = CheckObjectArg(L, 1, true);
  int32_t fieldId = -1;
  // RaiseSetValueError does not return, so the write below is reached only with a field id that
  // was read.
  if (!FieldArgument(L, 1, fieldId)) RaiseSetValueError(L, object.Get(), true);
  // Only Failed raises. A Skipped write, for example setValue(id, nil), leaves the field alone and
  // the script running.
  if (WriteFieldValue(L, object, fieldId, 2) == EFieldWrite::Failed) RaiseSetValueError(L, object.Get(), false);
  return 0;
}

int ObjClearLink(lua_State* L) {
  TPelObjRef object = CheckObjectArg(L, 1, true);
  int32_t fieldId = -1;
  // Unlike setValue, a missing or wrong field id is passed over silently.
  if (FieldArgument(L, 1, fieldId)) object.ClearLink(fieldId, true);
  return 0;
}

// The language asked for: the number at `index`, else the game's standard
// language.
int32_t LanguageArgument(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) return LuaNumberToInt32(lua_tonumber(L, index));
  // Each step may be missing (database, game object, linked language), and the result is then -1.
  const TPellucine* database = GetPellucine();
  const TPellucineObject* game = database ? database->GetGameObject() : nullptr;
  const TPellucineObject* language = game ? game->GetLinkedObject(fid::GameStandardLanguage) : nullptr;
  return language ? language->GetObjectId() : -1;
}

int ObjSetTextStr(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  int32_t fieldId = -1;
  // After the object value is removed the arguments are field id, text and an optional language at
  // 3.
  if (!FieldArgument(L, 1, fieldId) || lua_type(L, 2) != LUA_TSTRING) return 0;
  const int32_t language = LanguageArgument(L, 3);
  TPelObjRef text = object.GetLinkedObject(fieldId);
  // The field only links to a text object; without one there is nowhere to store the string, and
  // none is created.
  if (!text.Get() || text.IsEmpty()) return 0;
  size_t length = 0;
  const char* utf8 = lua_tolstring(L, 2, &length);
  // Works on a copy of the entries. The pointer into it is taken anew after push_back, which may
  // move the elements.
  TTextLanguageList list;
  text.GetTextLanguages(fid::TextTextLanguages, list);
  TextLanguageEntry* entry = nullptr;
  for (TextLanguageEntry& candidate : list)
    if (candidate.languageId == language) {
      entry = &candidate;
      break;
    }
  // A language without an entry gets a new one at the end; the entries of other languages are
  // written back unchanged.
  if (!entry) {
    list.push_back(TextLanguageEntry{});
    entry = &list.back();
    entry->languageId = language;
  }
  entry->text = TCompactString(utf8, utf8 + length);
  // Through the setter, so that views and saving see the change.
  text.SetTextLanguages(fid::TextTextLanguages, list, ENotifyMode::IfChanged);
  return 0;
}

int ObjGetTextStr(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  int32_t fieldId = -1;
  if (!FieldArgument(L, 1, fieldId)) return 0;
  const int32_t language = LanguageArgument(L, 2);
  const TPelObjRef text = object.GetLinkedObject(fieldId);
  if (text.Get() && !text.IsEmpty()) {
    // Reads the entries through a reference, without the copy that setTextStr needs for its
    // changes.
    for (const TextLanguageEntry& entry : text.GetTextLanguagesRef(fid::TextTextLanguages))
      if (entry.languageId == language) {
        PushCompact(L, entry.text);
        return 1;
      }
  }
  // A missing text object or language gives an empty string, so scripts can join the result
  // without a nil test. Only a field id that is not a number returns nothing.
  lua_pushliteral(L, "");
  return 1;
}

// ---- description and traceback ----

int ObjInfo(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  TPellucineObject* held = object.Get();
  // The result starts with four entries that begin with an underscore and are there for any
  // object, even an empty one; the fields follow under their XML names.
  lua_newtable(L);
  const TPellucine* database = held ? held->GetDatabase() : nullptr;
  const std::string type = database ? database->GetTableSingularName(held->GetTableIndex(), false) : std::string();
  lua_pushlstring(L, type.data(), type.size());
  lua_setfield(L, -2, "_Type");
  PushCompact(L, object.GetName());
  lua_setfield(L, -2, "_Name");
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, object.GetIdLink().tableIndex);
  lua_setfield(L, -2, "tableId");
  lua_pushinteger(L, object.GetIdLink().objectId);
  lua_setfield(L, -2, "id");
  // The id table is on top here and the result table below it, so this stores the finished pair
  // and pops it.
  lua_setfield(L, -2, "_Id");
  PushObjectUserdata(L, object.GetParent());
  lua_setfield(L, -2, "_Parent");
  // An empty object is not asked for its fields, so its description ends with the four fixed
  // entries.
  const TTypeGroup* group = held && !held->IsEmpty() ? held->GetTypeGroup() : nullptr;
  if (!group) return 1;
  for (const auto& descriptor : group->GetFields()) {
    if (!descriptor->IsPresent()) continue;
    const char* name = GetXMLName(descriptor->GetId());
    if (!name || !*name) continue;
    // PushFieldByKind pushes nothing for a kind it does not know. Calling lua_setfield without the
    // check would then take the wrong value off the stack.
    if (PushFieldByKind(L, object, descriptor->GetId(), descriptor->GetKind()) == 1) lua_setfield(L, -2, name);
  }
  return 1;
}

void AppendLevel(std::string& text, lua_State* thread, lua_Debug& ar) {
  lua_getinfo(thread, "Slnt", &ar);
  text += "\n\t";
  text += ar.source ? ar.source : "?";
  text += ':';
  // Lua reports -1 when no line is known, as for C functions; the number is then left out.
  if (ar.currentline > 0) text += std::to_string(ar.currentline) + ":";
  // An empty namewhat means Lua found no name for the call. The branches below then go by the
  // first letter of what: "main", "C" or, for the last one, "Lua".
  if (ar.namewhat && *ar.namewhat && ar.name) {
    text += " in function '";
    text += ar.name;
    text += '\'';
  } else if (ar.what && *ar.what == 'm') {
    text += " in main chunk";
  } else if (ar.what && *ar.what == 'C') {
    text += " ?";
  } else {
    text += " in function <";
    text += ar.short_src;
    text += ':' + std::to_string(ar.linedefined) + ">";
  }
}

// Arguments are not shifted: [thread], [message], [level]. An object value
// in the message place (the colon syntax) is passed over.
int ObjDebug(lua_State* L) {
  // The thread whose stack is listed, which may be another coroutine; messages and results stay on
  // L.
  lua_State* thread = L;
  int at = 1;
  if (lua_type(L, 1) == LUA_TTHREAD) {
    thread = lua_tothread(L, 1);
    at = 2;
  }
  // The second test also catches a userdata of the object type for which ToObjectUserdata gives
  // null, so it is not mistaken for the message.
  if (ToObjectUserdata(L, at) || luaL_testudata(L, at, kObjectMetatableName)) ++at;
  const int messageIndex = at;
  // Level 0 of the running thread is this function itself, so the listing starts with its caller.
  // Another thread has no such level to leave out.
  int level = thread == L ? 1 : 0;
  if (lua_type(L, messageIndex + 1) == LUA_TNUMBER) level = static_cast<int>(lua_tointeger(L, messageIndex + 1));
  std::string text;
  const int messageType = lua_type(L, messageIndex);
  if (messageType == LUA_TSTRING || messageType == LUA_TNUMBER) {
    size_t length = 0;
    const char* message = lua_tolstring(L, messageIndex, &length);
    text.assign(message, length);
    text += '\n';
  } else if (messageType != LUA_TNONE && messageType != LUA_TNIL) {
    // Any other message joins the text as Lua joins values: it raises.
    lua_pushvalue(L, messageIndex);
    lua_pushliteral(L, "");
    lua_concat(L, 2);
  }
  text += "stack traceback:";
  lua_Debug ar;
  for (int current = level; lua_getstack(thread, current, &ar); ++current) {
    // Shortens a deep stack. With levels up to 39 and a start at 1, levels 1 to 11 are listed,
    // then "..." is written, last becomes 39 and current 29; the loop's increment makes it 30, so
    // the final ten levels 30 to 39 follow. At least two levels are left out, since 23 must exist.
    // A start level above 12 lists everything.
    if (current == 12 && lua_getstack(thread, 23, &ar)) {
      text += "\n\t...";
      int last = 23;
      while (lua_getstack(thread, last + 1, &ar)) ++last;
      current = last - 10;
      continue;
    }
    AppendLevel(text, thread, ar);
  }
  // The level is tested first so that the conversion to UTF-16 is made only when the message will
  // be logged. The script gets the text either way.
  if (gLogLevel.load(std::memory_order_relaxed) > 1) LogMessage(2, u"%s", FromUtf8(text).c_str());
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// ---- run-time objects ----

// Moves `object` up among its siblings until it stands right before
// `before`, then tells the parent's listeners.
void PlaceBefore(TPelObjRef& object, const TPellucineObject* before) {
  // Callers pass the optional sibling straight on, so a null or empty one means that the object
  // stays where it is and nobody is notified.
  if (!before || before->IsEmpty() || !object.Get() || object.IsEmpty()) return;
  while (before->GetOrder() < object.GetOrder()) {
    const int32_t order = object.GetOrder();
    object.Move(EMoveKind::Up);
    // A move that leaves the order unchanged ends the loop, which could otherwise run forever, for
    // example when `before` belongs to another parent.
    if (object.GetOrder() == order) break;
  }
  TPelObjRef parent = object.GetParent();
  if (parent.Get()) parent.NotifyFieldChanged(object.GetParentField(), nullptr);
}

int ObjCreate(lua_State* L) {
  TPelObjRef object = CheckObjectArg(L, 1, true);
  const lua_Integer requested = luaL_checkinteger(L, 1);
  const int32_t fieldId = static_cast<int32_t>(requested);
  // Stays -2 when the object is missing or empty or has no such field, which leads to the error
  // below.
  int32_t target = -2;
  if (const TTypeGroup* group = object.Get() && !object.IsEmpty() ? object.Get()->GetTypeGroup() : nullptr) {
    for (const auto& descriptor : group->GetFields())
      if (descriptor->GetId() == fieldId) {
        target = descriptor->GetLinkTable();
        break;
      }
  }
  // The comparison catches ids that do not fit 32 bits: 4294967301 narrows to 5 and could match a
  // real field 5, but differs from the requested number.
  if (target == -2 || requested != fieldId) {
    lua_pushfstring(L, "don't know which table the field %d has", static_cast<int>(requested));
    return lua_error(L);
  }
  size_t length = 0;
  // The name is checked before anything is created, so a bad argument raises without leaving a
  // nameless object behind.
  const char* name = luaL_checklstring(L, 2, &length);
  TPellucine* database = object.GetDatabase();
  TPelObjRef created = database ? database->CreateObject(target, object, fieldId, true) : TPelObjRef();
  if (created.Get() && !created.IsEmpty()) created.SetName(TCompactString(name, name + length));
  // The mark is what lets a script delete the object again, as ObjRemove refuses objects without
  // it.
  created.SetTemporary(true);
  // The optional third argument is a sibling; for anything that is not an object value the pointer
  // is null and the new object keeps its place.
  PlaceBefore(created, ToObjectUserdata(L, 3));
  PushObjectUserdata(L, created);
  return 1;
}

int ObjDuplicate(lua_State* L) {
  // The object value stays on the stack here, so the name is at 2, the parent at 3, the parent
  // field at 4 and the sibling to stand before at 5.
  const TPelObjRef object = CheckObjectArg(L, 1, false);
  size_t length = 0;
  const char* name = luaL_checklstring(L, 2, &length);
  TPellucineObject* parent = ToObjectUserdata(L, 3);
  const int32_t parentField = static_cast<int32_t>(luaL_optinteger(L, 4, -1));
  const TPellucineObject* before = ToObjectUserdata(L, 5);
  TPellucineObject* source = object.Get();
  TPellucine* database = object.GetDatabase();
  // Nothing to copy gives the script the database's empty object instead of an error.
  if (!source || source->IsEmpty() || !database) {
    PushObjectUserdata(L, EmptyObject());
    return 1;
  }
  TPellucineObjectList below;
  below.Add(source);
  // The list grows while it is walked, so the size is read anew each round: source s with children
  // a and b, and c below a, goes from [s] to [s, a, b] to [s, a, b, c]. The tree is complete
  // before the first copy is made, so no copy can enter the list.
  for (size_t i = 0; i < below.Size(); ++i) below.At(i)->GetChildren(below);
  database->BeginCopy();
  // Without a parent argument the copy goes below the source's own parent, and a parent field of
  // -1 stands for the source's own field.
  const TLink parentLink = parent ? parent->GetIdLink() : source->GetParentLink();
  TPelObjRef copy =
      database->DuplicateObject(object, parentLink, parentField == -1 ? source->GetParentField() : parentField);
  copy.SetTemporary(true);
  // Starts at 1 because the source at 0 has just been copied with its parent. The descendants are
  // copied with an empty parent link and field -1, between BeginCopy and EndCopy.
  for (size_t i = 1; i < below.Size(); ++i) {
    TPelObjRef child = database->DuplicateObject(TPelObjRef::FromPointer(below.At(i)), TLink(), -1);
    // Descendants are marked as well: RemoveTree deletes temporary children but only detaches the
    // others.
    child.SetTemporary(true);
  }
  database->EndCopy(true);
  if (copy.Get() && !copy.IsEmpty()) copy.SetName(TCompactString(name, name + length));
  copy.SetTemporary(true);
  PlaceBefore(copy, before);
  PushObjectUserdata(L, copy);
  return 1;
}

// Takes a stored child out of `owner`'s child links without deleting it: it
// stays in its table, without a parent.
void DetachStoredChild(TPellucineObject& owner, TPellucineObject& child) {
  // The fields are written directly, not through the setters, so the steps a change needs
  // (dropping the kept Lua table, the modified marks, the notification) are done by hand for each
  // changed field.
  const TLink link = child.GetIdLink();
  const TTypeGroup* group = owner.GetTypeGroup();
  if (!group) return;
  for (const auto& descriptor : group->GetFields()) {
    void* slot = owner.GetFieldAddress(*descriptor);
    if (!slot) continue;
    bool changed = false;
    if (descriptor->GetKind() == eFieldLink) {
      auto& value = *static_cast<TLinkValue*>(slot);
      // Only a link that owns the child is cleared; a plain reference to the same object in
      // another field stays.
      if (value.IsChild() && value.link == link) {
        value = TLinkValue::Empty();
        changed = true;
      }
    } else if (descriptor->GetKind() == eFieldLinkList) {
      auto& list = *static_cast<TLinkList*>(slot);
      const size_t before = list.size();
      erase_if(list, [&link](const TLinkValue& v) { return v.IsChild() && v.link == link; });
      changed = list.size() != before;
    }
    if (!changed) continue;
    // Without this getLinks would go on handing out the kept table, which still contains the
    // detached child.
    ReleaseObjectListRefs(owner.GetIdLink(), descriptor->GetId());
    owner.MarkModified();
    if (TPellucine* database = owner.GetDatabase()) database->SetModified(true);
    owner.NotifyFieldChanged(descriptor->GetId(), nullptr);
  }
  // The child's own link upwards goes last, after the owner's fields have let go of it, so neither
  // side points to the other.
  child.SetParentLink(TLink());
  child.SetParentField(-1);
}

// Depth first, in list order: temporary children are deleted, stored ones
// only let go of.
void RemoveTree(TPellucineObject* object) {
  // The children are gathered in a list of their own, because detaching and deleting change the
  // owner's fields during the loop.
  TPellucineObjectList children;
  object->GetChildren(children);
  for (TPellucineObject* child : children) {
    if (child->IsTemporary()) {
      RemoveTree(child);
    } else {
      DetachStoredChild(*object, *child);
    }
  }
  // The object itself goes last, after its children were deleted or detached.
  TPelObjRef::FromPointer(object).DeleteObject();
}

int ObjRemove(lua_State* L) {
  TPelObjRef object = CheckObjectArg(L, 1, true);
  // Objects that are not marked temporary are refused with an error, so a script cannot delete
  // stored game data through this method.
  if (!object.Get() || object.IsEmpty() || !object.Get()->IsTemporary()) {
    lua_pushliteral(L, "can't remove an object which is not temporary");
    return lua_error(L);
  }
  RemoveTree(object.Get());
  return 0;
}

// Object field tweens belong to the command layer (its start hook).
int ObjTo(lua_State* L) {
  // The hook is called before the object value is taken off the stack, so it sees the arguments as
  // the script passed them. Without a hook the object is still checked, and the call has no effect
  // and no result.
  if (int (*to)(lua_State*) = LuaStartHooks().objectTo) return to(L);
  CheckObjectArg(L, 1, true);
  return 0;
}

// The order of the rows is the order in which ObjectMethodName lists the names. A new method needs
// only a row here.
const TMethodEntry kMethodRows[] = {
    {"isEmpty", ObjIsEmpty},
    {"isAnyObject", ObjIsAnyObject},
    {"getId", ObjGetId},
    {"getParent", ObjGetParent},
    {"getObject", ObjGetObject},
    {"getName", ObjGetName},
    {"setName", ObjSetName},
    {"setValue", ObjSetValue},
    {"clearLink", ObjClearLink},
    {"setTextStr", ObjSetTextStr},
    {"getInt", ObjGetInt},
    {"getFloat", ObjGetFloat},
    {"getBool", ObjGetBool},
    {"getStr", ObjGetStr},
    {"getPath", ObjGetPath},
    {"getSprite", ObjGetSprite},
    {"getRect", ObjGetRect},
    {"getPoint", ObjGetPoint},
    {"getLink", ObjGetLink},
    {"getLinks", ObjectGetLinks},
    {"debug", ObjDebug},
    {"getPoints", ObjGetPoints},
    {"getRects", ObjGetRects},
    {"getSprites", ObjGetSprites},
    {"getBools", ObjGetBools},
    {"getPaths", ObjGetPaths},
    {"getInts", ObjGetInts},
    {"getFloats", ObjGetFloats},
    {"getTexts", ObjGetTexts},
    {"getTextStr", ObjGetTextStr},
    {"duplicate", ObjDuplicate},
    {"create", ObjCreate},
    {"remove", ObjRemove},
    {"to", ObjTo},
    {"info", ObjInfo},
    {"curveAt", ObjectCurveAt},
    {"curveDirection", ObjectCurveDirection},
    {"curveDerivate", ObjectCurveDerivate},
};

}  // namespace

void FillObjectMethodTable() {
  TMethodTable& table = MethodTable();
  // Repeated calls return at once. Until the first call FindObjectMethod finds nothing and
  // ObjectMethodCount is 0.
  if (table.filled) return;
  table.filled = true;
  for (const TMethodEntry& row : kMethodRows) {
    auto& chain = table.buckets[MethodBucket(row.name)];
    bool replaced = false;
    for (TMethodEntry& entry : chain)
      if (std::string_view(entry.name) == row.name) {
        // A name that is already there keeps its position and takes the later function, so names
        // gets no second entry.
        entry.function = row.function;
        replaced = true;
      }
    if (!replaced) {
      chain.push_back(row);
      table.names.push_back(row.name);
    }
  }
}

lua_CFunction FindObjectMethod(const char* name, size_t length) {
  // The name must end in a NUL for the hash, while the comparison uses the full length: an 8-byte
  // key made of "getInt", a NUL and "x" reaches the bucket of getInt but does not match it.
  for (const TMethodEntry& entry : MethodTable().buckets[MethodBucket(name)])
    if (std::string_view(name, length) == entry.name) return entry.function;
  return nullptr;
}

size_t ObjectMethodCount() { return MethodTable().names.size(); }
// The index is not checked and must be below ObjectMethodCount().
const char* ObjectMethodName(size_t index) { return MethodTable().names[index]; }

// Returns the number of values pushed, 1 or 0. Single values are pushed directly, lists by way of
// the script getters, so a description shows what a script would read.
int PushFieldByKind(lua_State* L, const TPelObjRef& object, int32_t fieldId, int32_t kind) {
  switch (kind) {
    case eFieldBool:
      lua_pushboolean(L, object.GetBool(fieldId));
      return 1;
    case eFieldInt:
      lua_pushinteger(L, object.GetInt(fieldId));
      return 1;
    case eFieldString:
      PushCompact(L, object.GetStringRef(fieldId));
      return 1;
    case eFieldPath:
      PushUtf8(L, ToPathFormat(object.GetPath(fieldId), 1));
      return 1;
    case eFieldFloat:
      lua_pushnumber(L, static_cast<lua_Number>(object.GetFloat(fieldId)));
      return 1;
    case eFieldPoint:
      PushLuaPoint(L, *object.GetPoint(fieldId));
      return 1;
    case eFieldRect:
      PushLuaRect(L, *object.GetRect(fieldId));
      return 1;
    case eFieldSprite:
      PushSpriteUserdata(L, *object.GetSprite(fieldId));
      return 1;
    case eFieldLink:
      PushObjectUserdata(L, object.GetLinkedObject(fieldId));
      return 1;
    default:
      break;
  }
  // The list getters, with the object and the field id as a script passes
  // them.
  lua_CFunction getter = nullptr;
  switch (kind) {
    case eFieldRectList:
      getter = ObjGetRects;
      break;
    case eFieldSpriteList:
      getter = ObjGetSprites;
      break;
    case eFieldPointList:
      getter = ObjGetPoints;
      break;
    case eFieldIntList:
      getter = ObjGetInts;
      break;
    case eFieldPathList:
      getter = ObjGetPaths;
      break;
    case eFieldFloatList:
      getter = ObjGetFloats;
      break;
    case eFieldLinkList:
      getter = ObjectGetLinks;
      break;
    case eFieldTextLanguageList:
      getter = ObjGetTexts;
      break;
    case eFieldBoolList:
      getter = ObjGetBools;
      break;
    default:
      // An unknown kind leaves the stack untouched, which ObjInfo relies on.
      return 0;
  }
  // The getters go through a real Lua call because they work on the bottom of their own stack
  // frame and some remove the object value there; called directly they would disturb the caller's
  // stack. For a link list this also means that the kept table is used.
  lua_pushcfunction(L, getter);
  PushObjectUserdata(L, object);
  lua_pushinteger(L, fieldId);
  lua_call(L, 2, 1);
  return 1;
}

EFieldWrite WriteFieldValue(lua_State* L, TPelObjRef& object, int32_t fieldId, int valueIndex) {
  constexpr ENotifyMode kMode = ENotifyMode::IfChanged;
  // Made absolute because reading a table may push values, which would shift a relative index.
  const int index = lua_absindex(L, valueIndex);
  const int type = lua_type(L, index);
  // These types never count as a failure, whatever the field is, so setValue raises no error for
  // them.
  if (type == LUA_TNIL || type == LUA_TNONE || type == LUA_TFUNCTION || type == LUA_TTHREAD ||
      type == LUA_TLIGHTUSERDATA)
    return EFieldWrite::Skipped;
  // Booleans go to SetBool without a look at the field kind; its result alone decides between
  // Written and Failed.
  if (type == LUA_TBOOLEAN)
    return object.SetBool(fieldId, lua_toboolean(L, index) != 0, kMode) ? EFieldWrite::Written : EFieldWrite::Failed;
  const int32_t kind = object.GetFieldKind(fieldId);
  bool written = false;
  // No conversion between strings and numbers takes place: a string for an integer field matches
  // no branch below, so written stays false and the write fails.
  if (type == LUA_TNUMBER) {
    const lua_Number number = lua_tonumber(L, index);
    if (kind == eFieldInt) written = object.SetInt(fieldId, LuaNumberToInt32(number), kMode);
    // As in Lua, where each number counts as true, a bool field becomes true even for 0.
    if (kind == eFieldBool) written = object.SetBool(fieldId, true, kMode);
    if (kind == eFieldFloat) written = object.SetFloat(fieldId, static_cast<float>(number), kMode);
  } else if (type == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (kind == eFieldString) {
      written = object.SetString(fieldId, TCompactString(text, text + length), kMode);
    } else if (kind == eFieldPath) {
      std::u16string path = FromUtf8(std::string_view(text, length));
      // Script paths are normalized before they are stored.
      NormalizePath(path);
      written = object.SetPath(fieldId, path, kMode);
    } else if (kind == eFieldLink) {
      TPelObjRef target;
      // A string for a link field is a path to the target. The link is set only when the path
      // resolves to an object; otherwise the field keeps its link and the write fails.
      written = ScriptCommands().ResolveObjectPath(FromUtf8(std::string_view(text, length)), target, false) &&
                target.Get() && object.SetLink(fieldId, target, true);
    }
  } else if (type == LUA_TTABLE) {
    // In the cases joined with && the setter runs only after the whole table was read, so a
    // malformed table leaves the field as it was.
    switch (kind) {
      case eFieldPoint: {
        TPoint point;
        written = ReadLuaPoint(L, index, point) && object.SetPoint(fieldId, point, kMode);
        break;
      }
      case eFieldRect: {
        TRect rect;
        written = ReadLuaRect(L, index, rect) && object.SetRect(fieldId, rect, kMode);
        break;
      }
      case eFieldSprite: {
        TSprite sprite;
        ReadLuaSprite(L, index, sprite);
        // Here only the setter's result counts; ReadLuaSprite fills a default sprite and its
        // outcome is not looked at.
        written = object.SetSprite(fieldId, sprite, kMode);
        break;
      }
      case eFieldPointList: {
        TPointList list;
        written = ReadLuaPointList(L, index, list) && object.SetPointList(fieldId, list, kMode);
        break;
      }
      case eFieldRectList: {
        TRectList list;
        written = ReadLuaRectList(L, index, list) && object.SetRectList(fieldId, list, kMode);
        break;
      }
      case eFieldSpriteList: {
        TSpriteList list;
        written = ReadLuaSpriteList(L, index, list) && object.SetSpriteList(fieldId, list, kMode);
        break;
      }
      case eFieldLinkList: {
        TPellucineObjectList list;
        written = ReadLuaObjectList(L, index, list) && object.SetLinks(fieldId, list, true);
        break;
      }
      case eFieldTextLanguageList: {
        TTextLanguageList list;
        written = ReadLuaTextList(L, index, list) && object.SetTextLanguages(fieldId, list, kMode);
        break;
      }
      case eFieldBoolList: {
        TBoolList list;
        written = ReadLuaBoolList(L, index, list) && object.SetBoolList(fieldId, list, kMode);
        break;
      }
      default:
        break;
    }
  } else if (type == LUA_TUSERDATA) {
    // A userdata fits only a link or a sprite field; with another kind it is not even examined and
    // the write fails.
    if (kind == eFieldLink) {
      written = object.SetLink(fieldId, CheckObjectArg(L, index, false), true);
    } else if (kind == eFieldSprite) {
      written = object.SetSprite(fieldId, CheckSpriteArg(L, index), kMode);
    }
  }
  // Failed covers both a value that does not suit the field kind and a setter that returned false.
  return written ? EFieldWrite::Written : EFieldWrite::Failed;
}

void RaiseSetValueError(lua_State* L, const TPellucineObject* object, bool idNotNumber) {
  // Works without an object too: the message then has an empty name and table and the id -1.
  const TPellucine* database = object ? object->GetDatabase() : nullptr;
  const std::string table = database ? database->GetTableEnumName(object->GetTableIndex(), false) : std::string();
  const char* name = object ? object->GetName().CStr() : "";
  const int id = object ? static_cast<int>(object->GetObjectId()) : -1;
  // luaL_error leaves the function, so the general message is reached only when the field id was a
  // number, and the end of the function never.
  if (idNotNumber)
    luaL_error(L, "call to setValue on object %s (%s,%d) failed, first argument is not a number.\n", name,
               table.c_str(), id);
  luaL_error(L, "call to setValue on object %s (%s,%d) failed\n", name, table.c_str(), id);
  __builtin_unreachable();
}
