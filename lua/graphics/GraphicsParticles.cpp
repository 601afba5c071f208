// graphics.getParticles(object): the particle system of a scene object as a
// "Pellucine.TParticles" value that borrows it from the object's particle
// component (lua/system/ParticleLibrary.h). The value is made once per
// entity and kept in the Lua registry under the entity's RParticlesLuaIndex,
// so repeated calls give the same value; the component's destroy callbacks
// clear its pointer and let go of the reference (scene/registry/Components.cpp).
#include <lua.hpp>

#include "database/ObjRef.h"
#include "database/TableIndex.h"
#include "game/GameControl.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/system/ParticleLibrary.h"
#include "scene/SceneRuntimeService.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"

int GetParticlesFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  if (object.IsEmpty() || object.GetIdLink().tableIndex != eObjects) return 0;
  TGameControl* control = GetGameControl();
  const TGScene* scene = control ? control->GetCurrentScene() : nullptr;
  const int32_t found = scene ? scene->FindObjectEntity(object) : -1;
  if (found < 0) return 0;
  const auto entity = static_cast<TEntity>(found);
  ERegistry& registry = GetRegistry();
  RParticlesLuaIndex* index =
      registry.Has<RParticlesLuaIndex>(entity) ? &registry.Get<RParticlesLuaIndex>(entity) : nullptr;
  // A reference of -1 was let go when the entity's system went (its value is
  // dead): a system that came since gets a value of its own.
  if (!index || index->reference == -1) {
    if (!registry.Has<RParticles>(entity)) return 0;
    TParticles* system = registry.Get<RParticles>(entity).particles.get();
    if (!system) return 0;
    PushParticlesUserdata(L, system, true);
    const int32_t reference = luaL_ref(L, LUA_REGISTRYINDEX);
    if (index) {
      index->reference = reference;
    } else {
      registry.Emplace<RParticlesLuaIndex>(entity, RParticlesLuaIndex{reference});
    }
  }
  const int32_t reference = registry.Get<RParticlesLuaIndex>(entity).reference;
  if (reference == -1) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  return 1;
}
