// The neutral Lua host, Ossel run time, behaviour natives and 3D-model
// cache: a game without scripts or models.
#include "foundation/Services.h"
#include "scene/services/BehaviourNativesService.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ModelCacheService.h"
#include "scene/services/ScriptRuntimeService.h"

namespace {
// The static instance below needs a concrete class, so each pure virtual of the base must have an
// override here; a member with a default body in the base can be left out.
class TNeutralLua final : public TLuaHostService {
 public:
  void ClearStack() override {}
  // Answers false without looking at the reference or reading through the pointer.
  bool RunLuaReference(int32_t, const double*) override { return false; }
  void ReleaseReference(int32_t) override {}
  void AssignVariable(std::string_view, double) override {}
  void RunLuaString(std::string_view) override {}
  void CallLuaFunction(std::string_view) override {}
};

class TNeutralScripts final : public TScriptRuntimeService {
 public:
  // Nothing is counted, so increments and decrements made through this object need not balance.
  void ObjectIncRef(TScriptObject*) override {}
  void ObjectDecRef(TScriptObject*) override {}
  void CallObject(TScriptObject*) override {}
  void UpdateBehaviour(TScriptObject*, int32_t) override {}
};

// It has no overrides, so it can be instantiated only while the base gives every operation a
// default body.
class TNeutralBehaviourNatives final : public TBehaviourNativesService {};

class TNeutralModels final : public TModelCacheService {
 public:
  void Clear3DModelCache() override {}
};
}  // namespace

// The object is made on the first call and shared by later ones; callers get a reference and own
// nothing.
TLuaHostService& NeutralLuaHost() {
  static TNeutralLua lua;
  return lua;
}
// The slot is read again on each call, so a host that is installed or removed counts from the next
// call on, while a reference obtained earlier still names the former object.
TLuaHostService& LuaHost() {
  TLuaHostService* host = GetServices().luaHost;
  return host ? *host : NeutralLuaHost();
}

TScriptRuntimeService& NeutralScriptRuntime() {
  static TNeutralScripts scripts;
  return scripts;
}
TScriptRuntimeService& ScriptRuntime() {
  TScriptRuntimeService* runtime = GetServices().scriptRuntime;
  return runtime ? *runtime : NeutralScriptRuntime();
}

TBehaviourNativesService& NeutralBehaviourNatives() {
  static TNeutralBehaviourNatives natives;
  return natives;
}
TBehaviourNativesService& BehaviourNatives() {
  TBehaviourNativesService* natives = GetServices().behaviourNatives;
  return natives ? *natives : NeutralBehaviourNatives();
}

TModelCacheService& NeutralModelCache() {
  static TNeutralModels models;
  return models;
}
TModelCacheService& ModelCache() {
  TModelCacheService* cache = GetServices().modelCache;
  return cache ? *cache : NeutralModelCache();
}
