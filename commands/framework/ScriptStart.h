// The script start of the player and its end. The Lua host's script start
// (scene/services/LuaHostService.h, RegisterScriptCommands) makes the Lua
// state, whose set-up registers getObject and getTime, then calls the
// `openLibraries` start hook, which the command layer fills with
// OpenScriptCommands: the database for the object paths and the empty
// command history, the library modules (curl, rex_pcre2, lfs) and the 49
// other commands in their order. The host then empties the stack (the rex
// opener leaves its table there, so rex_pcre2 is no global) and records the
// built-in globals. At shutdown the `releaseCommands` hook
// (ReleaseScriptHost) releases the commands and syntaxes before the state
// closes.
//
// RegisterScriptCommands and ShutdownScriptCommands here do the same without
// the Lua host's seam (tests, benchmarks).
//
// Main thread only.
#pragma once

#include <string>

struct lua_State;
class TArgSyntax;
class TPellucine;

using TCommandDescriptor = void (*)(TArgSyntax& syntax);
using TCommandEntry = int (*)(lua_State* L);

// Sets the global `name` to the entry and registers the syntax the
// descriptor fills. A null descriptor (a command not built yet) registers
// no syntax: calls log "No syntax defined for command %s".
void RegisterCommand(lua_State* L, TCommandEntry entry, const char* name, TCommandDescriptor describe);

// The steps of the script start after the Lua state was made.
void OpenScriptCommands(lua_State* L);

// Stores the database root for the scripts, starts the Lua state over it
// (which registers getObject and getTime) and makes the empty history. The
// fourth text is not used.
void InitScriptHost(TPellucine* database, const std::u16string& configDir, const std::u16string& dataDir,
                    const std::u16string& unused);
// Clears the result, discards and deletes the history's commands (newest
// first) and the history, deletes every syntax, then closes the Lua state.
void ShutdownScriptHost();
// The part of ShutdownScriptHost before the state closes.
void ReleaseScriptHost();
// The part of InitScriptHost after the state was made (the database for the
// object paths, the history).
void AttachScriptHost(TPellucine* database);

void RegisterScriptCommands(TPellucine* game, const std::u16string& configDir, const std::u16string& dataDir);
void ShutdownScriptCommands();
