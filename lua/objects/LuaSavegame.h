// The scripts' global state in savegames: before a savegame is written the
// Lua globals, with the tables below them, become objects of the database
// table ScriptVariables (one object per entry: its key as the object's name,
// the key's and the value's Lua type, the value as text, the global flag
// and, for a table, its entries as children in ScriptVariableItems); after
// a savegame is read those objects become Lua values again.
//
// What is saved: booleans, numbers, strings, tables, object values and, in
// a table with a non-nil "_savefunctions_" field, functions. The names the
// script start made (libraries, engine functions, constants) are never
// saved, nor a table with a non-nil "_temporary_" field, nor any other
// userdata. Tables are expanded down to 10 levels; a deeper (or cyclic)
// table keeps its variable without entries, with a warning.
//
// Value texts: integers in decimal, floats with 17 significant digits (both
// read back as floats, as Lua texts of older savegames are); a string that
// is valid UTF-8 without NUL characters as engine text, any other string in
// Base64 under its own value type (kBinaryStringType), byte for byte; an
// object value as its link text "(table,id)"; a function as the Base64 text
// of its dump (lua_dump, debug information kept), ':' and the hex
// HMAC-SHA-256 tag of the dump under the per-user key.
//
// Restoring never runs text as code: values are set through the Lua API;
// a saved table merges into an existing table of that key (saved entries
// overwrite, others stay); globals the savegame lacks keep their values
// (restoring never deletes). A function is loaded, as binary chunk only,
// when its tag matches the dump under this user's key; a function of
// another user's or an older savegame is skipped with a warning naming its
// key. Entries with an unknown key or value type, an undecodable text or a
// link that names nothing are skipped with a log line; each variable object
// is read once, so links that loop back cannot make the walk endless.
//
// The per-user key: 32 random bytes in the file "savegame-functions.key" of
// the per-user configuration directory, made at the first script start
// (owner read and write only). Without a usable file the key lives only for
// this run, so functions saved now load only until the player quits.
//
// Main thread only, on the global Lua state and the game database.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TPellucine;

// The value type of a string kept in Base64 (not a Lua type).
inline constexpr int32_t kBinaryStringType = 104;

// The per-user key of saved functions, process-wide
// (TProcessWide<TScriptFunctionKey>; a test swaps in a fresh one).
struct TScriptFunctionKey {
  static constexpr size_t kSize = 32;
  std::array<unsigned char, kSize> bytes{};
  bool ready = false;
};

// The per-user key of saved functions: read from, or made in, the per-user
// configuration directory (empty: a key for this run only).
void InitScriptFunctionKey(const std::u16string& configDir);
// The file name of the key, below the configuration directory.
inline constexpr const char16_t* kScriptFunctionKeyFile = u"savegame-functions.key";
// The tag a saved function carries: 64 lower-case hex digits of
// HMAC-SHA-256 over the dump under the per-user key.
std::string ScriptFunctionTag(std::string_view dump);

// ScriptVariables is emptied of its savegame objects, then filled from the
// globals.
void SaveLuaState(TPellucine& database);
// The globals again from the ScriptVariables objects of the database.
void RestoreLuaState(TPellucine& database);
