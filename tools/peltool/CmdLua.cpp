// peltool lua [--project FILE] [--password TEXT] (-e CODE | FILE)
//
// Starts the script host as the player does, without a window: the Lua state
// with the script commands and library modules over the project's database when --project is given (loaded as `peltool
// dump` loads it), else over an empty game, with the player's per-user
// directories. Then runs CODE, or the Lua text in FILE, in a protected call.
// The log (info level, the scripts' `print` among it) goes to standard
// output. A Lua error exits 1 with the Lua message on standard error.
// Precompiled chunks are refused: only Lua text runs.
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "Command.h"
#include "GameServices.h"
#include "commands/CommandServices.h"
#include "database/LoadGame.h"
#include "database/PellucineGame.h"
#include "foundation/Log.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "lua/LuaHostServices.h"
#include "lua/host/LuaState.h"
#include "scene/services/LuaHostService.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectXmlReader.h"
#include "storage/StandardPaths.h"

namespace {

constexpr const char* kUsage = "[--project FILE] [--password TEXT] (-e CODE | FILE)";

int Usage() {
  std::fprintf(stderr, "usage: peltool lua %s\n", kUsage);
  return 2;
}

bool LoadProject(TPellucineGame& db, const std::string& file, const std::string& password) {
  const std::u16string project = EnginePathArgument(file);
  const std::u16string key = FromUtf8(password);
  int32_t version = 0;
  return LoadPedFile(db, project, key, kProjectData, kLoadModePreload, &version, nullptr, nullptr) &&
         LoadGameData(db, project, key, kLoadModeFull, true, nullptr, nullptr);
}

// Loads the code or the file and runs it without a message handler, so that
// the error value is the Lua message. False with the message in `error`.
bool RunChunk(lua_State* L, bool inline_, const std::string& source, std::string& error) {
  const int loaded = inline_ ? luaL_loadbufferx(L, source.data(), source.size(), "=(command line)", "t")
                             : luaL_loadfilex(L, source.c_str(), "t");
  if (loaded == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK) return true;
  const char* message = lua_tostring(L, -1);
  error = message ? message : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  lua_pop(L, 1);
  return false;
}

int RunLua(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string project;
  std::string password;
  std::string code;
  const bool hasProject = TakeOption(args, "--project", project);
  TakeOption(args, "--password", password);
  const bool inline_ = TakeOption(args, "-e", code);
  if (args.size() != (inline_ ? 0u : 1u)) return Usage();
  SetLogLevel(2);

  InstallGameDataServices();
  TServices services = GetServices();
  AddLuaHostServices(services);
  AddScriptCommandServices(services);
  InstallServices(services);

  TPellucineGame db;
  if (hasProject && !LoadProject(db, project, password)) {
    std::fprintf(stderr, "peltool: the project %s could not be loaded (the reason is above)\n", project.c_str());
    return 1;
  }
  const TStandardPaths paths;
  LuaHost().RegisterScriptCommands(db, paths.GetConfigDir(), paths.GetDataDir(true), paths.GetLogDir());
  lua_State* L = GetLuaState();
  if (!L) return 1;
  std::string error;
  const bool ran = RunChunk(L, inline_, inline_ ? code : args[0], error);
  LuaHost().ShutdownScriptCommands();
  std::fflush(stdout);
  if (!ran) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

PeltoolCommand luaCommand{"lua", kUsage, RunLua};

}  // namespace
