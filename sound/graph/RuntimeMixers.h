// The mixers and effects at run time: the process-wide registry of run-time
// mixers by object id (RuntimeMixers), the auxiliary effect slots that voices
// share (EffectSlotTable: acquired, released, deleted after 2000 ms idle), the
// maps from the engine's effect types and setting numbers to EFX, and the
// tick clock that fades and slot deletion run on.
//
// Both threads use the registry and the slot table (voice updates on the
// audio thread; mixer loading, the sound update and re-routing on the main
// thread): every operation here takes RenderLock() (sound/graph/RenderBuffers.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/Link.h"

namespace soundengine {

class AudioMixer;
class IAudioBusObject;
class IGraphDatabase;

// Set by the player's start-up before the game control exists, never
// cleared. Without it (the editor's way), GetRuntimeMixer rebuilds the first
// entry on every call and a slot is deleted as soon as its last use ends.
void SetPlayerMode(bool on);
bool IsPlayerMode();

// The millisecond clock of voice fades and slot deletion: GetTicks unless a
// test injects its own (null restores GetTicks).
using TSoundTickSource = uint32_t (*)();
void SetSoundTickSource(TSoundTickSource source);
uint32_t SoundTicks();

// The effect sends a context is asked for: four mixer sends plus send 0 of a
// voice that plays into an effect.
inline constexpr int32_t kWantedAuxiliarySends = 5;
// The sends the current context's device grants (ALC_MAX_AUXILIARY_SENDS);
// 0 without a context.
int32_t GrantedAuxiliarySends();

// The database GetRuntimeMixer(link) builds from. Setting it (a new game's
// database, or null) empties the registry and deletes every effect slot, so
// a second game never plays into the first one's mixers. No voice of the
// old game may still play (its mixer pointers would dangle).
void SetRuntimeMixerDatabase(IGraphDatabase* database);
// The run-time mixer or effect of an AudioBusses object: the registry's
// entry with its object id, else the mixer tree built from it and appended.
// Null when it cannot be built.
AudioMixer* GetRuntimeMixer(IAudioBusObject& object);
// The same for a link, through the database set above; null without one.
AudioMixer* GetRuntimeMixer(const TLink& object);
size_t RuntimeMixerCount();

// Deletes the slots whose use ended more than 2000 ms ago.
void DeleteIdleSlots();
// The slot table as voices left it: the slot of an effect object and its
// use count; 0 and -1 when the object has no entry.
uint32_t GetEffectSlot(int32_t objectId);
int32_t GetEffectSlotUses(int32_t objectId);
size_t EffectSlotCount();
// One use less of the slot of `objectId` (AudioEffect::ReleaseSlot).
void ReleaseEffectSlot(int32_t objectId);

// Fills the effect-type and effect-setting maps (PrepareMixer does).
void BuildEffectParamMaps();

}  // namespace soundengine
