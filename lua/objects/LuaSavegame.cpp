#include "lua/objects/LuaSavegame.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/DirectField.h"
#include "database/FieldIds.h"
#include "database/Link.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/Base64.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

constexpr size_t kKeySize = TScriptFunctionKey::kSize;
constexpr size_t kTagSize = 32;
// A table reached at this level or above is expanded (a global's own table
// is level 1): entries are saved down to level 10.
constexpr int32_t kDeepestExpandedLevel = 9;
// Entries a saved table's item list has room for before its walk; most
// script tables are small.
constexpr size_t kReservedItems = 4;

TScriptFunctionKey& FunctionKey() {
  TScriptFunctionKey& key = TProcessWide<TScriptFunctionKey>::Instance();
  if (!key.ready) {
    // No key was read or made: one for this run only.
    if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) != 1) {
      PEL_LOG_ERROR(u"Saved script functions: no random key could be made; functions are not saved.");
      return key;
    }
    key.ready = true;
  }
  return key;
}

bool ReadKeyFile(const std::string& path, std::array<unsigned char, kKeySize>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<unsigned char, kKeySize + 1> buffer{};
  size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != kKeySize) return false;
  std::memcpy(bytes.data(), buffer.data(), kKeySize);
  return true;
}

// Written whole or not at all: a temporary file, synced, renamed over.
bool WriteKeyFile(const std::string& path, const std::array<unsigned char, kKeySize>& bytes) {
  const std::string temporary = path + ".tmp";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string HexOf(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

// ---- value texts ----

using TNumberBuffer = std::array<char, 32>;

// Integers exactly, floats with every digit a double needs ("%.17g"); the
// infinities and NaN in words (read back below). The text lies in `buffer`.
std::string_view NumberText(lua_State* L, int index, TNumberBuffer& buffer) {
  char* const first = buffer.data();
  char* const last = buffer.data() + buffer.size();
  if (lua_isinteger(L, index)) {
    return std::string_view(first, std::to_chars(first, last, static_cast<long long>(lua_tointeger(L, index))).ptr -
                                       first);
  }
  const double value = lua_tonumber(L, index);
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // A whole number below 2^53 (restored numbers are floats) has exactly its
  // integer's digits in that form; -0 keeps its sign through the general one.
  if (std::fabs(value) < 9007199254740992.0 && std::trunc(value) == value && !(value == 0 && std::signbit(value))) {
    return std::string_view(first, std::to_chars(first, last, static_cast<long long>(value)).ptr - first);
  }
  return std::string_view(first, std::to_chars(first, last, value, std::chars_format::general, 17).ptr - first);
}

// Pushes the number a text names (Lua's own number syntax, independent of
// the locale); false for any other text.
bool PushNumberText(lua_State* L, const std::string& text) {
  if (text == "nan") {
    lua_pushnumber(L, std::nan(""));
    return true;
  }
  if (text == "inf" || text == "-inf") {
    lua_pushnumber(L, text[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    return true;
  }
  return !text.empty() && text.size() < 200 && lua_stringtonumber(L, text.c_str()) != 0;
}

// Valid UTF-8 without NUL characters: the text survives the engine's text
// form unchanged.
bool IsPlainText(std::string_view text) {
  // Most names and texts are ASCII: one pass, no conversion.
  bool ascii = true;
  for (const char c : text) ascii &= static_cast<unsigned char>(c) - 1u < 0x7fu;
  if (ascii) return true;
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
  return Utf8ToUtf16(kUtf8Strict, text.data(), static_cast<int32_t>(text.size()), nullptr, 0) >= 0;
}

bool ParseLinkText(const std::string& text, TLink& link) {
  int table = 0;
  int id = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "(%d,%d%c", &table, &id, &end) != 3 || end != ')') return false;
  link.tableIndex = table;
  link.objectId = id;
  return true;
}

int DumpWriter(lua_State*, const void* piece, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(piece), size);
  return 0;
}

// ---- saving ----

class TLuaStateWriter {
 public:
  // Pushes the two marker names, kept on the stack for the whole walk.
  TLuaStateWriter(lua_State* L, TPellucine& database) : L(L), mDatabase(database) {
    lua_pushliteral(L, "_temporary_");
    mTemporary = lua_gettop(L);
    lua_pushliteral(L, "_savefunctions_");
    mSaveFunctions = lua_gettop(L);
  }

  // The table at `table` (absolute index); `parent` is null for the globals;
  // `global` names the global the table lies under (its key stays on the
  // stack while the walk is below it).
  void SaveTable(int table, const TPelObjRef* parent, int32_t level, std::string_view global) {
    luaL_checkstack(L, 8, "saving the Lua state");
    const bool functions = level > 0 && HasRawField(table, mSaveFunctions);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
      SaveEntry(parent, level, global, functions);
      lua_pop(L, 1);
    }
  }

 private:
  // The key at -2, the value at -1; the stack is as found afterwards. The
  // texts are read in place from Lua's strings, which stay on the stack.
  void SaveEntry(const TPelObjRef* parent, int32_t level, std::string_view global, bool functions) {
    TNumberBuffer keyBuffer;
    std::string_view key;
    int32_t keyType = 0;
    if (lua_type(L, -2) == LUA_TSTRING) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -2, &length);
      key = std::string_view(text, length);
      keyType = LUA_TSTRING;
      if (!IsPlainText(key)) {
        // A name is engine text: a key that is not would come back as another.
        if (gLogLevel.load(std::memory_order_relaxed) >= 1) {
          LogMessage(1, u"A script variable whose key is not UTF-8 text was not saved (under '%s').",
                     FromUtf8(global).c_str());
        }
        return;
      }
    } else if (lua_type(L, -2) == LUA_TNUMBER) {
      key = NumberText(L, -2, keyBuffer);
      keyType = LUA_TNUMBER;
    } else {
      return;
    }
    if (level == 0 && keyType == LUA_TSTRING && IsBuiltinGlobalUtf8(key)) return;

    const int valueType = lua_type(L, -1);
    TNumberBuffer valueBuffer;
    std::string made;  // a text made here (function, Base64)
    std::string_view text;
    switch (valueType) {
      case LUA_TBOOLEAN:
        text = lua_toboolean(L, -1) ? "true" : "false";
        break;
      case LUA_TNUMBER:
        text = NumberText(L, -1, valueBuffer);
        break;
      case LUA_TSTRING: {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        text = std::string_view(bytes, length);
        break;
      }
      case LUA_TTABLE:
        if (HasRawField(lua_gettop(L), mTemporary)) return;
        break;
      case LUA_TFUNCTION:
        if (!functions) return;
        made = FunctionText();
        text = made;
        break;
      case LUA_TUSERDATA: {
        if (!luaL_testudata(L, -1, kObjectMetatableName)) return;
        const TPellucineObject* object = ToObjectUserdata(L, -1);
        const TLink link = object ? object->GetIdLink() : TLink();
        const int length = std::snprintf(valueBuffer.data(), valueBuffer.size(), "(%d,%d)",
                                         static_cast<int>(link.tableIndex), static_cast<int>(link.objectId));
        text = std::string_view(valueBuffer.data(), static_cast<size_t>(length));
        break;
      }
      default:
        return;
    }

    TPelObjRef variable = parent ? mDatabase.CreateObject(eScriptVariables, *parent, fid::ScriptVariableItems, false)
                                 : mDatabase.CreateObject(eScriptVariables, TPelObjRef(), -1, false);
    if (variable.IsEmpty()) return;
    int32_t storedType = valueType;
    if (valueType == LUA_TSTRING && !IsPlainText(text)) {
      storedType = kBinaryStringType;
      made = Base64Encode(text.data(), static_cast<uint32_t>(text.size()));
      text = made;
    }
    // Both texts are copied once, straight into the object.
    variable.SetName(TCompactString(key.data(), key.data() + key.size()));
    variable.SetInt(fid::ScriptVariableKeyType, keyType, ENotifyMode::IfChanged);
    variable.SetInt(fid::ScriptVariableValueType, storedType, ENotifyMode::IfChanged);
    variable.SetBool(fid::ScriptVariableIsGlobalVar, level == 0, ENotifyMode::IfChanged);
    // The field keeps UTF-8: the text goes in as it is (plain text or Base64).
    if (!text.empty()) {
      variable.SetString(fid::ScriptVariableValue, TCompactString(text.data(), text.data() + text.size()),
                         ENotifyMode::IfChanged);
    }

    if (valueType != LUA_TTABLE) return;
    const std::string_view top = level == 0 ? key : global;
    if (level + 1 <= kDeepestExpandedLevel) {
      // Room for the entries up front (the array part's length, at least a
      // few): the item list grows once instead of at each entry.
      ReserveLinks(*variable.Get(), fid::ScriptVariableItems, std::max<size_t>(kReservedItems, lua_rawlen(L, -1)));
      SaveTable(lua_gettop(L), &variable, level + 1, top);
    } else if (gLogLevel.load(std::memory_order_relaxed) >= 1) {
      LogMessage(1,
                 u"The whole lua table '%s' was not saved because there are more than 10 nested levels. Either fix "
                 u"possible cyclic reference or use '_temporary_' field to avoid table being stored in savegames.",
                 FromUtf8(top).c_str());
    }
  }

  // Whether the table has a non-nil raw field under the name at `name`.
  bool HasRawField(int table, int name) {
    lua_pushvalue(L, name);
    const bool present = lua_rawget(L, table) != LUA_TNIL;
    lua_pop(L, 1);
    return present;
  }

  // The function on the top: its dump in Base64, ':' and its tag.
  std::string FunctionText() {
    std::string dump;
    if (lua_dump(L, DumpWriter, &dump, 0) != 0 || dump.empty()) {
      if (gLogLevel.load(std::memory_order_relaxed) >= 0) LogMessage(0, u"unable to dump given function");
      return std::string();
    }
    if (!FunctionKey().ready) return std::string();
    return Base64Encode(dump.data(), static_cast<uint32_t>(dump.size())) + ":" + ScriptFunctionTag(dump);
  }

  lua_State* L;
  TPellucine& mDatabase;
  int mTemporary = 0;
  int mSaveFunctions = 0;
};

// ---- restoring ----

class TLuaStateReader {
 public:
  TLuaStateReader(lua_State* L, TPellucine& database) : L(L), mDatabase(database) {}

  // The variables into the table at `table` (absolute index).
  void RestoreTable(const TPellucineObjectList& variables, int table, int32_t level) {
    luaL_checkstack(L, 8, "restoring the Lua state");
    for (TPellucineObject* object : variables) {
      if (!object || !mVisited.insert(object).second) continue;
      RestoreVariable(TPelObjRef::FromPointer(object), table, level);
    }
  }

 private:
  void RestoreVariable(const TPelObjRef& variable, int table, int32_t level) {
    const TCompactString& nameText = variable.GetName();
    const std::string name(nameText.CStr(), nameText.GetSize() > 0 ? nameText.GetSize() - 1 : 0);
    const int32_t keyType = variable.GetInt(fid::ScriptVariableKeyType);
    const int32_t valueType = variable.GetInt(fid::ScriptVariableValueType);
    const int base = lua_gettop(L);
    if (keyType == LUA_TNUMBER) {
      if (!PushNumberText(L, name) || std::isnan(lua_tonumber(L, -1))) return Skip(name, u"its number key is unreadable");
    } else if (keyType == LUA_TSTRING) {
      lua_pushlstring(L, name.data(), name.size());
    } else {
      return Skip(name, u"its key type is unknown");
    }

    if (valueType == LUA_TTABLE) {
      RestoreTableValue(variable, table, level, name);
      lua_settop(L, base);
      return;
    }
    const TCompactString& stored = variable.GetStringRef(fid::ScriptVariableValue);
    const std::string text(stored.CStr(), stored.GetSize() > 0 ? stored.GetSize() - 1 : 0);
    switch (valueType) {
      case LUA_TBOOLEAN:
        lua_pushboolean(L, text == "true");
        break;
      case LUA_TNUMBER:
        if (!PushNumberText(L, text)) {
          lua_settop(L, base);
          return Skip(name, u"its number is unreadable");
        }
        lua_pushnumber(L, lua_tonumber(L, -1));  // saved numbers come back as floats
        lua_remove(L, -2);
        break;
      case LUA_TSTRING:
        lua_pushlstring(L, text.data(), text.size());
        break;
      case kBinaryStringType: {
        const std::string bytes = Base64Decode(text);
        lua_pushlstring(L, bytes.data(), bytes.size());
        break;
      }
      case LUA_TFUNCTION:
        if (!PushFunction(text, name)) {
          lua_settop(L, base);
          return;
        }
        break;
      case LUA_TUSERDATA: {
        TLink link;
        const bool parsed = ParseLinkText(text, link);
        TPellucineObject* object = parsed ? mDatabase.GetObject(link) : nullptr;
        const bool empty = parsed && link.objectId == -1 && link.tableIndex == -1;  // the empty object's value
        if (!object && !empty && gLogLevel.load(std::memory_order_relaxed) >= 1) {
          LogMessage(1, u"The object %s of the saved script variable '%s' does not exist.", FromUtf8(text).c_str(),
                     FromUtf8(name).c_str());
        }
        PushObjectUserdata(L, object);
        break;
      }
      default:
        lua_settop(L, base);
        return Skip(name, u"its value type is unknown");
    }
    lua_rawset(L, table);
    lua_settop(L, base);
  }

  // The key on the top; the saved table merges into the table under the key
  // (made when there is none).
  void RestoreTableValue(const TPelObjRef& variable, int table, int32_t level, const std::string& name) {
    lua_pushvalue(L, -1);
    lua_gettable(L, table);
    const int current = lua_type(L, -1);
    if (current != LUA_TNIL && current != LUA_TTABLE) return;  // another kind of value stays
    const bool made = current == LUA_TNIL;
    if (made) {
      lua_pop(L, 1);
      lua_newtable(L);
    }
    TPellucineObjectList items;
    if (variable.GetLinks(fid::ScriptVariableItems, false, items) && !items.IsEmpty()) {
      if (level + 1 <= kDeepestExpandedLevel) {
        RestoreTable(items, lua_gettop(L), level + 1);
      } else {
        Skip(name, u"its entries lie deeper than 10 levels");
      }
    }
    if (made) lua_settable(L, table);
  }

  // A function whose tag matches its dump under this user's key, loaded as a
  // binary chunk only.
  bool PushFunction(const std::string& text, const std::string& name) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.size() - colon - 1 != kTagSize * 2 || !FunctionKey().ready) {
      WarnFunction(name);
      return false;
    }
    const std::string dump = Base64Decode(std::string_view(text).substr(0, colon));
    const std::string tag = ScriptFunctionTag(dump);
    if (tag.size() != kTagSize * 2 || CRYPTO_memcmp(tag.data(), text.data() + colon + 1, tag.size()) != 0) {
      WarnFunction(name);
      return false;
    }
    if (luaL_loadbufferx(L, dump.data(), dump.size(), "", "b") != LUA_OK) {
      if (gLogLevel.load(std::memory_order_relaxed) >= 1) {
        const char* message = lua_tostring(L, -1);
        LogMessage(1, u"The saved function '%s' could not be loaded: %s", FromUtf8(name).c_str(),
                   FromUtf8(message ? message : "").c_str());
      }
      lua_pop(L, 1);
      return false;
    }
    return true;
  }

  static void WarnFunction(const std::string& name) {
    if (gLogLevel.load(std::memory_order_relaxed) >= 1) {
      LogMessage(1,
                 u"The saved function '%s' was not restored: it was not saved by this player for this user.",
                 FromUtf8(name).c_str());
    }
  }

  static void Skip(const std::string& name, const char16_t* reason) {
    if (gLogLevel.load(std::memory_order_relaxed) >= 1) {
      LogMessage(1, u"The saved script variable '%s' was skipped: %s.", FromUtf8(name).c_str(), reason);
    }
  }

  lua_State* L;
  TPellucine& mDatabase;
  std::unordered_set<TPellucineObject*> mVisited;
};

// The walks run inside a protected call: a Lua error (memory, a metamethod
// of the globals) is logged and ends the walk, never the player.
struct TWalk {
  TPellucine* database;
  bool save;
};

int RunWalk(lua_State* L) {
  const TWalk& walk = *static_cast<const TWalk*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const int globals = lua_gettop(L);
  if (walk.save) {
    TLuaStateWriter(L, *walk.database).SaveTable(globals, nullptr, 0, std::string_view());
    return 0;
  }
  TPellucineObjectList all;
  TPellucineObjectList globalVariables;
  if (walk.database->GetAllObjects(eScriptVariables, all, false)) {
    for (TPellucineObject* object : all) {
      if (TPelObjRef::FromPointer(object).GetBool(fid::ScriptVariableIsGlobalVar)) globalVariables.Add(object);
    }
  }
  if (!globalVariables.IsEmpty()) TLuaStateReader(L, *walk.database).RestoreTable(globalVariables, globals, 0);
  return 0;
}

void Walk(TPellucine& database, bool save) {
  lua_State* L = GetLuaState();
  if (!L) return;
  TWalk walk{&database, save};
  lua_settop(L, 0);
  lua_pushcfunction(L, RunWalk);
  lua_pushlightuserdata(L, &walk);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK && gLogLevel.load(std::memory_order_relaxed) >= 0) {
    const char* message = lua_tostring(L, -1);
    LogMessage(0, save ? u"Saving the Lua state failed: %s" : u"Restoring the Lua state failed: %s",
               FromUtf8(message ? message : "(error object is not a string)").c_str());
  }
  lua_settop(L, 0);
}

}  // namespace

void InitScriptFunctionKey(const std::u16string& configDir) {
  TScriptFunctionKey& key = TProcessWide<TScriptFunctionKey>::Instance();
  if (key.ready || configDir.empty()) return;
  const bool separated = configDir.back() == u'/' || configDir.back() == u'\\';
  const std::u16string path = configDir + (separated ? u"" : u"/") + kScriptFunctionKeyFile;
  const std::string file = ToSystemPath(path);
  if (ReadKeyFile(file, key.bytes)) {
    key.ready = true;
    return;
  }
  if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) != 1) return;
  key.ready = true;
  static_cast<void>(MakeDirectoryTree(configDir, 0700));
  if (!WriteKeyFile(file, key.bytes) && gLogLevel.load(std::memory_order_relaxed) >= 1) {
    LogMessage(1,
               u"The key of saved script functions could not be written to %s: functions in savegames made now "
               u"load only until the player quits. Check that the folder can be written.",
               FromUtf8(file).c_str());
  }
}

std::string ScriptFunctionTag(std::string_view dump) {
  const TScriptFunctionKey& key = FunctionKey();
  if (!key.ready) return std::string();
  std::array<unsigned char, EVP_MAX_MD_SIZE> tag{};
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(kKeySize),
            reinterpret_cast<const unsigned char*>(dump.data()), dump.size(), tag.data(), &size) ||
      size != kTagSize) {
    return std::string();
  }
  return HexOf(tag.data(), size);
}

void SaveLuaState(TPellucine& database) {
  TTable* table = database.GetTableByIndex(eScriptVariables);
  if (!table) return;
  table->ResetIfSavegameTable();
  Walk(database, true);
}

void RestoreLuaState(TPellucine& database) {
  if (!database.GetTableByIndex(eScriptVariables)) return;
  Walk(database, false);
}
