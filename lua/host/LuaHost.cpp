#include <lua.hpp>

#include <string>

#include "database/PellucineGame.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "lua/LuaHostServices.h"
#include "lua/host/BuiltinGlobals.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectListCache.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/objects/SpriteUserdata.h"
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
  void ReleaseReference(int32_t reference) override {
    lua_State* L = GetLuaState();
    if (L && !IsLuaStateClosing() && reference != 0) luaL_unref(L, LUA_REGISTRYINDEX, reference);
  }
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

  void PushPellucineObject(const TPelObjRef& object) override { ::PushPellucineObject(object); }
  void SetGlobalObject(std::string_view name, const TPelObjRef& object) override {
    lua_State* L = GetLuaState();
    if (!L) return;
    ::PushPellucineObject(object);
    lua_setglobal(L, std::string(name).c_str());
  }

  void ShutdownScriptCommands() override {
    if (void (*release)() = LuaStartHooks().releaseCommands) release();
    CloseLuaState();
  }
};

}  // namespace

TLuaStartHooks& LuaStartHooks() { return TProcessWide<TLuaStartHooks>::Instance(); }

void FillLuaTypeRegistrations(TLuaStartHooks& hooks) {
  hooks.objectTypes = RegisterObjectMetatable;
  hooks.spriteType = RegisterSpriteMetatable;
}

void AddLuaHostServices(TServices& services) {
  services.luaHost = &TProcessWide<TLuaHost>::Instance();
  services.scriptHooks.releaseObjectLuaRef = ReleaseObjectLuaHandle;
  services.scriptHooks.releaseObjectLuaRefs = ReleaseObjectListRefs;
  FillLuaTypeRegistrations(LuaStartHooks());
}
