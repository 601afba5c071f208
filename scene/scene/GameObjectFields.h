// What a change of a game-wide field of the database's single Game object
// does: the scroll speed and position, the languages of texts and speech,
// the long-press time, the current character and scene, the cursor's
// visibility and forms, the interfaces' layout, the interaction state's
// saved object and used item, the scroll character, the earthquake and the
// sound buses. Every action part, script or savegame load that writes one of
// these fields takes effect through here.
//
// The game control (game/, THGameControl) listens on the Game object and
// hands every field change to OnGameObjectFieldChanged; what belongs to the
// game control, its scene and cursor controls and its interaction state is
// reached through the scene shell seam (scene/services/SceneShellService.h),
// the current scene's scroll record through the registry, the languages
// through the texts and the buses through the sound seam. Nothing is kept
// here: values are read from the Game object at the moment of the call.
//
// Main thread only; it runs inside the field write that caused it.
#pragma once

#include <cstdint>

class TPelObjRef;

// The reaction to a change of `fieldId` of the Game object `game`; any
// field the game control does not watch is ignored (answer false).
bool OnGameObjectFieldChanged(const TPelObjRef& game, int32_t fieldId);
