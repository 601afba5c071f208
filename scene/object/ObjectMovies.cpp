// Object movies and the natives of the scripts' Object class.
#include "scene/object/ObjectMovies.h"

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "scene/object/Object.h"
#include "scene/registry/Components.h"
#include "scene/services/SceneShellService.h"
#include "scene/services/ScriptRuntimeService.h"
#include "sound/SoundInterface.h"

namespace {

constexpr std::u16string_view kPackageScheme = u"pelpath:";

TPelObjRef GameObjectOf(const TPelObjRef& object) {
  TPellucine* database = object.GetDatabase();
  return TPelObjRef::FromPointer(database ? database->GetGameObject() : nullptr);
}

}  // namespace

std::unique_ptr<TMovie> OpenObjectMovie(const TPelObjRef& object, const std::u16string& path, bool additive,
                                        bool loop) {
  if (path.empty()) return nullptr;
  std::unique_ptr<TMovie> movie = SoundInterface().CreateMovie();
  if (!movie) return nullptr;
  const TPelObjRef game = GameObjectOf(object);
  TMovieOpenOptions options;
  options.fonts = SceneShell().GetFontManager();
  options.subtitlePosition = *game.GetPoint(fid::GameVideoSubtitlePosition);
  options.subtitleLanguage = game.GetString(fid::GameVideoSubtitleLanguage);
  options.audioLanguage = game.GetString(fid::GameVideoAudioLanguage);
  TPelObjRef font = game.GetLinkedObject(fid::GameVideoSubtitleFont);
  if (font.IsEmpty()) font = game.GetLinkedObject(fid::GameActionTextFont);
  options.subtitleFont = font.GetIdLink().objectId;
  movie->Init(false);
  std::u16string file = path.starts_with(kPackageScheme) ? path.substr(kPackageScheme.size()) : path;
  NormalizePath(file);
  if (!movie->Open(file, options)) {
    // Kept, it would draw nothing and report an end it never reached.
    PEL_LOG_WARNING(u"The movie '%s' of object '%s' (id: %d) cannot be played; check that the game package holds it",
                    file.c_str(), object.GetName().ToWString().c_str(), object.GetIdLink().objectId);
    movie->Close();
    return nullptr;
  }
  movie->SetBlendMode(additive ? 1 : 0);
  movie->SetLoop(loop);
  return movie;
}

void PutObjectMovie(TEntity entity, std::unique_ptr<TMovie> movie, TPoint offset, float scale) {
  ERegistry& registry = GetRegistry();
  // The record's destroy callback closes and deletes the movie it holds.
  registry.Remove<RMovie>(entity);
  if (!movie) return;
  RMovie record;
  record.movie = std::move(movie);
  record.x = static_cast<float>(offset.x);
  record.y = static_cast<float>(offset.y);
  record.scale = scale;
  registry.Emplace<RMovie>(entity, std::move(record));
  if (!registry.Has<ERenderable>(entity)) registry.Emplace<ERenderable>(entity);
}

int32_t FindObjectEntity(const TPelObjRef& object, bool constructing) {
  const int32_t entity = SceneShell().FindEntity(object);
  if (entity >= 0 || !constructing) return entity;
  const TObject* building = ConstructingObject();
  if (building && !object.IsEmpty() && building->GetObject() == object) return static_cast<int32_t>(building->entity);
  return -1;
}

void StartObjectMovie(const TPelObjRef& object, const std::u16string& path, bool additive, float scale,
                      TPoint offset, bool loop) {
  if (path.empty()) return;
  const int32_t entity = FindObjectEntity(object, true);
  if (entity < 0) return;
  // The old movie goes before the new one opens.
  GetRegistry().Remove<RMovie>(static_cast<TEntity>(entity));
  PutObjectMovie(static_cast<TEntity>(entity), OpenObjectMovie(object, path, additive, loop), offset, scale);
}

TScriptObject* GetObjectMovie(const TPelObjRef& object) {
  const int32_t entity = FindObjectEntity(object, true);
  if (entity < 0) return nullptr;
  ERegistry& registry = GetRegistry();
  if (!registry.Has<RMovie>(static_cast<TEntity>(entity))) return nullptr;
  TMovie* movie = registry.Get<RMovie>(static_cast<TEntity>(entity)).movie.get();
  return movie ? ScriptRuntime().NewMovieObject(movie, false) : nullptr;
}

TBodyHandle GetObjectBody(const TPelObjRef& object) {
  const int32_t entity = FindObjectEntity(object, false);
  return entity < 0 ? TBodyHandle() : TBodyHandle::Of(static_cast<TEntity>(entity));
}
