/*
 * Brings the script layer up and takes it down again. RegisterScriptCommands makes the Lua state
 * through InitScriptHost, then OpenScriptCommands adds the modules and one global with its syntax
 * per row of the command table. Both steps go through AttachScriptHost, so on this path the
 * history is installed twice.
 */
#include "commands/framework/ScriptStart.h"

#include <lua.hpp>

#include <memory>

#include "commands/cmds/CommandTable.h"
#include "commands/framework/ArgSyntax.h"
#include "commands/framework/Command.h"
#include "commands/framework/ObjectPaths.h"
#include "commands/framework/ScriptHost.h"
#include "commands/modules/LuaModules.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaState.h"

void AttachScriptHost(TPellucine* database) {
  SetScriptHostDatabase(database);
  TProcessWide<TCommandHistory>::Install(std::make_unique<TCommandHistory>());
}

void InitScriptHost(TPellucine* database, const std::u16string& configDir, const std::u16string& dataDir,
                    const std::u16string& /*unused*/) {
  SetScriptHostDatabase(database);
  InitLuaState(database, configDir, dataDir);
  AttachScriptHost(database);
}

void ReleaseScriptHost() {
  CommandResult().Clear();
  // The history goes while the syntaxes and the database are still in place; the database pointer
  // is cleared last.
  TProcessWide<TCommandHistory>::Uninstall();
  ClearCommandSyntaxes();
  SetScriptHostDatabase(nullptr);
}

void ShutdownScriptHost() {
  ReleaseScriptHost();
  CloseLuaState();
}

void RegisterCommand(lua_State* L, TCommandEntry entry, const char* name, TCommandDescriptor describe) {
  lua_pushcfunction(L, entry);
  lua_setglobal(L, name);
  if (!describe) return;
  auto syntax = std::make_unique<TArgSyntax>();
  describe(*syntax);
  static_cast<void>(RegisterCommandSyntax(FromUtf8(name), std::move(syntax)));  // a refused one is deleted
}

void OpenScriptCommands(lua_State* L) {
  AttachScriptHost(GetPellucine());
  OpenGraphicsLibrary(L);
  OpenScriptModules(L);
  for (const TCommandRow& row : ScriptCommandRows()) RegisterCommand(L, row.entry, row.name, row.describe);
}

void RegisterScriptCommands(TPellucine* game, const std::u16string& configDir, const std::u16string& dataDir) {
  InitScriptHost(game, configDir, dataDir, u"");
  lua_State* L = GetLuaState();
  // Without a state no command is registered, but the database and history set above stay until
  // ShutdownScriptCommands.
  if (!L) return;
  OpenScriptCommands(L);
  lua_settop(L, 0);
  // Comes after every global of the modules and commands has been set.
  RecordBuiltinGlobals();
}

void ShutdownScriptCommands() { ShutdownScriptHost(); }
