// Object movies and the script accessors of scene objects: a movie shown as
// an object's picture (the RMovie record of its entity, drawn by the render
// pass), opened the same way for a movie component and for the scripts'
// Object.StartMovie, and the natives behind Object.StartMovie, Object.Movie
// and Object.GetBody, which the script bindings call.
//
// Ownership: the RMovie record owns its movie (its destroy callback closes
// and deletes it); the script wrappers Object.Movie makes never own one. A
// body reaches scripts only as a TBodyHandle, which answers null once the
// body is gone.
//
// Main thread only; an open movie's threads belong to the movie player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/physics/PhysicsSystem.h"
#include "sound/Movie.h"

class TPellucine;
struct TScriptObject;

// Initialises `movie` and opens it from `path` (a leading "pelpath:"
// dropped, normalised) with the settings of the game of `database` (null:
// the player's defaults): its subtitle position, subtitle and audio
// languages and subtitle font (GameVideoSubtitleFont, else
// GameActionTextFont), and the fonts of the scene shell. The movie's own
// answer: false when it cannot be played (nothing logged here).
bool OpenGameMovie(TMovie& movie, TPellucine* database, const std::u16string& path);

// A movie of the sound interface, opened with the game's subtitle position,
// subtitle and audio languages and subtitle font (GameVideoSubtitleFont,
// else GameActionTextFont), from `path` without its "pelpath:" scheme and
// normalised, blended additively or not, looping or not. `object` names the
// game database. Null (logged) when the path is empty or the movie cannot
// be opened: such a movie gets no record and never reports an end.
std::unique_ptr<TMovie> OpenObjectMovie(const TPelObjRef& object, const std::u16string& path, bool additive,
                                        bool loop);

// Gives the entity the movie: a movie it has is closed and deleted first;
// then RMovie (movie, offset, scale) and ERenderable.
void PutObjectMovie(TEntity entity, std::unique_ptr<TMovie> movie, TPoint offset, float scale);

// The entity of an object shown now (the game control's lookup); with
// `constructing`, the constructing object's entity when the lookup fails
// and that object shows `object`. -1 when none.
int32_t FindObjectEntity(const TPelObjRef& object, bool constructing);

// Object.StartMovie: nothing for an empty path or an object not shown;
// otherwise its movie replaced by the new one (and none when that cannot be
// opened). The movie now on the entity (the entity owns it), else null.
TMovie* StartObjectMovie(const TPelObjRef& object, const std::u16string& path, bool additive, float scale,
                      TPoint offset, bool loop);
// Object.Movie: a new, non-owning script wrapper of the object's movie;
// null when the object is not shown or has no movie.
TScriptObject* GetObjectMovie(const TPelObjRef& object);
// Object.GetBody: the handle of the body of an object shown now; empty
// when it has none.
TBodyHandle GetObjectBody(const TPelObjRef& object);
