#include <lua.hpp>

#include "database/PellucineGame.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "lua/LuaHostServices.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/services/LuaHostService.h"

namespace {

class TLuaHost final : public TLuaHostService {
 public:
  void ClearStack() override {
    if (lua_State* L = GetLuaState()) lua_settop(L, 0);
  }
  // The runners and callers are not built yet: they answer as the neutral
  // host does.
  bool RunLuaReference(int32_t, const double*) override { return false; }
  void ReleaseReference(int32_t) override {}
  void AssignVariable(std::string_view, double) override {}
  void RunLuaString(std::string_view) override {}
  void CallLuaFunction(std::string_view) override {}

  // The log directory is not used by the scripts.
  void RegisterScriptCommands(TPellucineGame& game, const std::u16string& configDir, const std::u16string& dataDir,
                              const std::u16string& /*logDir*/) override {
    InitLuaState(&game, configDir, dataDir);
    lua_State* L = GetLuaState();
    if (!L) return;
    if (TLuaRegistration open = LuaStartHooks().openLibraries) open(L);
    // Whatever the library openers left on the stack goes.
    lua_settop(L, 0);
    RecordBuiltinGlobals();
  }

  void ShutdownScriptCommands() override {
    if (void (*release)() = LuaStartHooks().releaseCommands) release();
    CloseLuaState();
  }
};

}  // namespace

TLuaStartHooks& LuaStartHooks() { return TProcessWide<TLuaStartHooks>::Instance(); }

void AddLuaHostServices(TServices& services) {
  services.luaHost = &TProcessWide<TLuaHost>::Instance();
  services.scriptHooks.releaseObjectLuaRef = ReleaseObjectLuaHandle;
}
