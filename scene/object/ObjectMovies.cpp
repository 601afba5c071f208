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

// The file of a movie path: without the "pelpath:" scheme, normalised.
std::u16string MovieFile(const std::u16string& path) {
  // The match is exact and at the start only: "pelpath:video/a.ogv" becomes "video/a.ogv", and a
  // path without the scheme goes whole to NormalizePath, which works in place on this copy.
  std::u16string file = path.starts_with(kPackageScheme) ? path.substr(kPackageScheme.size()) : path;
  NormalizePath(file);
  return file;
}

}  // namespace

bool OpenGameMovie(TMovie& movie, TPellucine* database, const std::u16string& path) {
  // A null database and a null game object become the same reference, so one IsEmpty test covers
  // both.
  const TPelObjRef game = TPelObjRef::FromPointer(database ? database->GetGameObject() : nullptr);
  TMovieOpenOptions options;
  options.fonts = SceneShell().GetFontManager();
  if (!game.IsEmpty()) {
    options.subtitlePosition = *game.GetPoint(fid::GameVideoSubtitlePosition);
    options.subtitleLanguage = game.GetString(fid::GameVideoSubtitleLanguage);
    options.audioLanguage = game.GetString(fid::GameVideoAudioLanguage);
    TPelObjRef font = game.GetLinkedObject(fid::GameVideoSubtitleFont);
    if (font.IsEmpty()) font = game.GetLinkedObject(fid::GameActionTextFont);
    options.subtitleFont = font.GetIdLink().objectId;
  }
  // Init comes before Open. A caller that gets false still holds an initialised movie and closes
  // it itself, as OpenObjectMovie does.
  movie.Init(false);
  return movie.Open(MovieFile(path), options);
}

std::unique_ptr<TMovie> OpenObjectMovie(const TPelObjRef& object, const std::u16string& path, bool additive,
                                        bool loop) {
  if (path.empty()) return nullptr;
  std::unique_ptr<TMovie> movie = SoundInterface().CreateMovie();
  if (!movie) return nullptr;
  if (!OpenGameMovie(*movie, object.GetDatabase(), path)) {
    // Kept, it would draw nothing and report an end it never reached.
    PEL_LOG_WARNING(u"The movie '%s' of object '%s' (id: %d) cannot be played; check that the game package holds it",
                    MovieFile(path).c_str(), object.GetName().ToWString().c_str(), object.GetIdLink().objectId);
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
  // A null movie, which is what OpenObjectMovie returns on failure, ends here with the old record
  // already removed, so a failed replacement leaves no movie. An ERenderable from before stays.
  if (!movie) return;
  RMovie record;
  record.movie = std::move(movie);
  record.x = static_cast<float>(offset.x);
  record.y = static_cast<float>(offset.y);
  record.scale = scale;
  registry.Emplace<RMovie>(entity, std::move(record));
  // The entity may already be renderable for another reason, so the tag is added only when
  // missing.
  if (!registry.Has<ERenderable>(entity)) registry.Emplace<ERenderable>(entity);
}

int32_t FindObjectEntity(const TPelObjRef& object, bool constructing) {
  const int32_t entity = SceneShell().FindEntity(object);
  // A failed lookup goes on only for callers that accept a half-built object: if the object under
  // construction shows this same data object, its entity is the answer.
  if (entity >= 0 || !constructing) return entity;
  const TObject* building = ConstructingObject();
  if (building && !object.IsEmpty() && building->GetObject() == object) return static_cast<int32_t>(building->entity);
  return -1;
}

TMovie* StartObjectMovie(const TPelObjRef& object, const std::u16string& path, bool additive, float scale,
                         TPoint offset, bool loop) {
  if (path.empty()) return nullptr;
  const int32_t entity = FindObjectEntity(object, true);
  if (entity < 0) return nullptr;
  const auto id = static_cast<TEntity>(entity);
  ERegistry& registry = GetRegistry();
  // The old movie goes before the new one opens.
  registry.Remove<RMovie>(id);
  // OpenObjectMovie runs as an argument, before the body of PutObjectMovie, so the Remove in there
  // would come too late to close the old movie first. The Remove above keeps that order.
  PutObjectMovie(id, OpenObjectMovie(object, path, additive, loop), offset, scale);
  // The movie was moved into the record, so the pointer is read back from there. It is borrowed
  // and lasts until the record is removed or replaced.
  return registry.Has<RMovie>(id) ? registry.Get<RMovie>(id).movie.get() : nullptr;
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
  // Unlike the movie functions, this one passes false: an object still under construction gets an
  // empty handle unless the shell already finds it.
  const int32_t entity = FindObjectEntity(object, false);
  return entity < 0 ? TBodyHandle() : TBodyHandle::Of(static_cast<TEntity>(entity));
}
