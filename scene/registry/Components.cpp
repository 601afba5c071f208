/*
 * Releases what registry records hold when they go, and works out the point a transform turns
 * about. InstallRecordCallbacks gives the registry a function per record type, which still finds
 * the record in place and reads it with Get. Owned things are freed there, while borrowed texts
 * and animations are only told to forget the entity.
 */
#include "scene/registry/Components.h"

#include "foundation/ProcessWide.h"
#include "media/particles/Particles.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptRuntimeService.h"

// The header only declares TParticles; the delete stands here, where the full type is known, so
// that its destructor runs.
void TParticlesDelete::operator()(TParticles* particles) const { delete particles; }

TPoint TransformCenter(const RTransforms& transforms, TSize size) {
  return TransformCenter(transforms, TRect(0, 0, size.width, size.height));
}

TPoint TransformCenter(const RTransforms& transforms, const TRect& picture) {
  // A picture at x 10 with width 25 gives 10 + 12 = 22. A set centre is used as it is, without
  // adding the picture's position.
  return TPoint(transforms.centerX == -1 ? picture.x + picture.width / 2 : transforms.centerX,
                transforms.centerY == -1 ? picture.y + picture.height / 2 : transforms.centerY);
}

namespace {

void DestroyPhysicsBody(ERegistry& registry, TEntity entity) {
  EPhysicsBody& record = registry.Get<EPhysicsBody>(entity);
  if (!record.body) return;
  if (TPhysicsBodies* world = TProcessWide<TPhysicsBodies>::Get()) world->DestroyBody(record.body);
  record.body = nullptr;
}

void ForgetRenderEntity(ERegistry& registry, TEntity entity) {
  if (TRenderedText* text = registry.Get<RText>(entity).text) text->ClearRenderEntity(entity);
}


void HideSnoopMarker(ERegistry& registry, TEntity entity) {
  if (TOwnedAnimation* animation = registry.Get<RSnoop>(entity).animation) animation->RemoveOwnerEntity(entity);
}

void CloseMovie(ERegistry& registry, TEntity entity) {
  // Taken out of the record first, so the record is already empty while the callbacks are
  // released; the movie is deleted on return.
  std::unique_ptr<TMovie> movie = std::move(registry.Get<RMovie>(entity).movie);
  if (!movie) return;
  // The pending end callback goes first: it holds references of its own.
  if (TScriptObject* object = std::exchange(movie->endCallbackObject, nullptr)) ScriptRuntime().ObjectDecRef(object);
  const int32_t reference = std::exchange(movie->endCallbackLuaReference, -1);
  if (reference != -1) LuaHost().ReleaseReference(reference);
  movie->Close();
}

void ReleaseParticlesUserdata(ERegistry& registry, TEntity entity) {
  // Swapping in -1 makes a second call harmless, since DestroyParticles and this record's own
  // removal both come here.
  const int32_t reference = std::exchange(registry.Get<RParticlesLuaIndex>(entity).reference, -1);
  if (reference == -1) return;
  TLuaHostService& lua = LuaHost();
  // The userdata is reached through the reference, so it is cleared before the reference is
  // released.
  lua.ClearParticlesUserdata(reference);
  lua.ReleaseReference(reference);
}

// The script value that borrows the system (graphics.getParticles) is made
// dead first, whichever record goes first, so it never reaches a freed
// system; a system that replaces this one gets a value of its own.
void DestroyParticles(ERegistry& registry, TEntity entity) {
  if (registry.Has<RParticlesLuaIndex>(entity)) ReleaseParticlesUserdata(registry, entity);
  registry.Get<RParticles>(entity).particles.reset();
}

void DeletePolygons(ERegistry& registry, TEntity entity) { registry.Get<EInteractionArea>(entity).polygons.reset(); }

}  // namespace

void InstallRecordCallbacks(ERegistry& registry) {
  // A raw body pointer or Lua reference is released only by its callback, so a new record type
  // that owns one needs a line here.
  registry.SetDestroyCallback<EPhysicsBody>(DestroyPhysicsBody);
  registry.SetDestroyCallback<RText>(ForgetRenderEntity);
  registry.SetDestroyCallback<RParticles>(DestroyParticles);
  registry.SetDestroyCallback<RSnoop>(HideSnoopMarker);
  registry.SetDestroyCallback<RMovie>(CloseMovie);
  registry.SetDestroyCallback<RParticlesLuaIndex>(ReleaseParticlesUserdata);
  registry.SetDestroyCallback<EInteractionArea>(DeletePolygons);
}
