/*
 * Connects the script commands to the services record and the Lua start. A stateless adapter
 * forwards object-path questions to the free functions of the command layer, and four function
 * pointers give the Lua start hooks their command steps. AddScriptCommandServices does both, while
 * FillCommandStartHooks fills any hooks record it is handed.
 */
#include "commands/CommandServices.h"

#include <string>

#include "commands/cmds/ObjectCommands.h"
#include "commands/cmds/TweenCommands.h"
#include "commands/framework/ObjectPaths.h"
#include "commands/framework/ScriptHost.h"
#include "commands/framework/ScriptStart.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "scene/services/ScriptCommandService.h"

namespace {

class TScriptCommands final : public TScriptCommandService {
 public:
  // The service passes `quiet` and the free function takes the opposite, so the flag is inverted.
  // The leading :: matters: the plain name would find this method and call itself without end.
  bool ResolveObjectPath(const std::u16string& path, TPelObjRef& object, bool quiet) override {
    return ::ResolveObjectPath(path, object, !quiet);
  }
  bool ResolveFieldPath(const std::u16string& path, TPelObjRef& object, bool quiet) override {
    return ::ResolveFieldPath(path, object, !quiet);
  }
  TPelObjRef GetAnyObject() override {
    const TPellucine* database = GetPellucine();
    return database ? database->GetAnyObject() : TPelObjRef();
  }
};

}  // namespace

void FillCommandStartHooks(TLuaStartHooks& hooks) {
  hooks.objectCommands = RegisterObjectCommands;
  hooks.openLibraries = OpenScriptCommands;
  hooks.releaseCommands = ReleaseScriptHost;
  hooks.objectTo = PelObjTo;
}

void AddScriptCommandServices(TServices& services) {
  services.scriptCommands = &TProcessWide<TScriptCommands>::Instance();
  FillCommandStartHooks(LuaStartHooks());
}
