/*
 * Keeps the process-wide run-time mixers, the table of shared auxiliary effect slots and the maps
 * from engine numbers to EFX numbers. Mixer trees are built on request and Evaluate then pushes
 * gain, pitch and filter values from parent to child. An effect's settings go into its EFX effect
 * through Apply, and a slot carries that effect from AcquireSlot until its last release, or an
 * idle period later in player mode. Public functions that touch this state take RenderLock() and
 * call one another while holding it, so the lock must be re-entrant.
 */
#include "sound/graph/RuntimeMixers.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/IntHashMap.h"
#include "foundation/Process.h"
#include "foundation/ProcessWide.h"
#include "foundation/Thread.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"
#include "sound/graph/RenderBuffers.h"

namespace soundengine {

namespace {

// Milliseconds. DeleteIdleSlots compares strictly, so a slot idle for exactly 2000 ms stays for
// now.
constexpr uint32_t kSlotIdleMs = 2000;

// Owns the top-level trees through unique_ptr, so a pointer handed out stays valid when a vector
// grows or an entry moves to Replaced. Only SetRuntimeMixerDatabase destroys them.
struct TRuntimeRegistry {
  bool PlayerMode = false;
  TSoundTickSource TickSource = nullptr;
  // Order matters: outside player mode the front entry is the one that GetRuntimeMixer swaps out.
  std::vector<std::unique_ptr<AudioMixer>> Mixers;
  // Entries the editor's way replaced: kept alive, as voices may still point
  // at them, but never found again.
  std::vector<std::unique_ptr<AudioMixer>> Replaced;
  // Borrowed, not owned: it must outlive its stay here. While it is null, a link that has no entry
  // yet resolves to null.
  IGraphDatabase* Database = nullptr;
};

// One entry per effect object with a slot, in four parallel lists.
struct TEffectSlotTable {
  // Index i means the same effect in all four lists, so an insert or a removal has to touch every
  // one of them.
  std::vector<int32_t> ObjectIds;
  // The EFX slot name, or 0 for an entry whose slot could not be made.
  std::vector<ALuint> Slots;
  std::vector<int32_t> UseCounts;
  // The tick at which the use count fell to 0 in player mode; it is read only while the count is
  // 0.
  std::vector<uint32_t> ReleaseTicks;

  int32_t Find(int32_t objectId) const {
    for (size_t i = 0; i < ObjectIds.size(); ++i)
      if (ObjectIds[i] == objectId) return static_cast<int32_t>(i);
    return -1;
  }
  // Later entries move down by one, so a loop that removes entry i must look at i again.
  void Remove(size_t i) {
    ObjectIds.erase(ObjectIds.begin() + static_cast<std::ptrdiff_t>(i));
    Slots.erase(Slots.begin() + static_cast<std::ptrdiff_t>(i));
    UseCounts.erase(UseCounts.begin() + static_cast<std::ptrdiff_t>(i));
    ReleaseTicks.erase(ReleaseTicks.begin() + static_cast<std::ptrdiff_t>(i));
  }
};

// Engine numbers to EFX numbers.
struct TEffectParamMaps {
  IdIndexMap Types{16};
  IdIndexMap Reverb{16};
  IdIndexMap EaxReverb{32};
  // Shared by the effect types other than 0 and 1, whose setting numbers do not overlap.
  IdIndexMap Params{64};
  bool Built = false;
};

TRuntimeRegistry& Registry() { return TProcessWide<TRuntimeRegistry>::Instance(); }
TEffectSlotTable& SlotTable() { return TProcessWide<TEffectSlotTable>::Instance(); }
TEffectParamMaps& ParamMaps() { return TProcessWide<TEffectParamMaps>::Instance(); }

// Without a context no EFX call is made here and effect and slot names stay 0, while the use
// counts go on working.
bool HasContext() { return alcGetCurrentContext() != nullptr; }

template <typename F>
void ForEachMixer(AudioMixer& mixer, const F& f) {
  // The parent comes before its children, and null children are skipped.
  f(mixer);
  for (auto& child : mixer.Children)
    if (child) ForEachMixer(*child, f);
}

// Every run-time mixer of `objectId` forgets its slot.
void ForgetSlot(int32_t objectId) {
  // Replaced trees are searched too, because voices may still hold their effects, and a later
  // Apply on one would attach to a deleted slot name.
  TRuntimeRegistry& registry = Registry();
  for (auto* list : {&registry.Mixers, &registry.Replaced})
    for (auto& top : *list)
      ForEachMixer(*top, [&](AudioMixer& m) {
        if (m.ObjectId == objectId && m.IsEffect()) static_cast<AudioEffect&>(m).SlotIndex = -1;
      });
}

// The mixers forget the slot before its id leaves the table, since the id is what finds them. The
// table entry goes even when there is no context to delete the slot in.
void DeleteSlotEntry(size_t i) {
  TEffectSlotTable& table = SlotTable();
  ForgetSlot(table.ObjectIds[i]);
  ALuint slot = table.Slots[i];
  if (slot != 0 && HasContext()) alDeleteAuxiliaryEffectSlots(1, &slot);
  table.Remove(i);
}

// Does nothing once a name exists. After a failure the name stays 0, so the next call tries again.
void EnsureEffect(AudioEffect& effect) {
  if (effect.EffectName != 0 || !HasContext()) return;
  ALuint name = 0;
  alGenEffects(1, &name);
  if (alGetError() == AL_NO_ERROR) effect.EffectName = name;
}

// The settings that EFX takes as integers: the reverb decay HF limit (12), waveform and phase of
// chorus (27, 28) and flanger (43, 44), and the ring modulator waveform (51).
bool IsIntegerSetting(int32_t number) {
  return number == 12 || number == 27 || number == 28 || number == 43 || number == 44 || number == 51;
}

// The EFX parameter of a setting number; false when the map lacks it.
bool Lookup(const IdIndexMap& map, int32_t number, int32_t& parameter) {
  // Negative numbers are refused before the cast would turn them into large keys. A parameter of 0
  // counts as missing, as the numbers stored in these maps start at 1.
  return number >= 0 && map.Find(static_cast<uint32_t>(number), parameter) && parameter != 0;
}

// The choice goes by the engine's number, because EFX numbers repeat between types: settings 27
// and 33 both map to parameter 1, an integer for chorus and a float for distortion. The integer
// form drops the fraction, so 1.9 becomes 1.
void SetParameter(ALuint effect, int32_t parameter, int32_t number, float value) {
  if (IsIntegerSetting(number)) alEffecti(effect, parameter, static_cast<ALint>(value));
  else alEffectf(effect, parameter, value);
}

}  // namespace

void SetPlayerMode(bool on) {
  TMutexLocker lock(RenderLock());
  Registry().PlayerMode = on;
}

bool IsPlayerMode() {
  TMutexLocker lock(RenderLock());
  return Registry().PlayerMode;
}

void SetSoundTickSource(TSoundTickSource source) {
  TMutexLocker lock(RenderLock());
  Registry().TickSource = source;
}

uint32_t SoundTicks() {
  TMutexLocker lock(RenderLock());
  const TSoundTickSource source = Registry().TickSource;
  // An injected source is called with RenderLock() held.
  return source ? source() : GetTicks();
}

int32_t GrantedAuxiliarySends() {
  ALCcontext* context = alcGetCurrentContext();
  if (!context) return 0;
  // Stays 0 if the query writes nothing.
  ALCint sends = 0;
  alcGetIntegerv(alcGetContextsDevice(context), ALC_MAX_AUXILIARY_SENDS, 1, &sends);
  return sends;
}

// ---- parameter maps ----

void BuildEffectParamMaps() {
  TMutexLocker lock(RenderLock());
  TEffectParamMaps& maps = ParamMaps();
  // Clearing first lets the maps be filled again without leftovers.
  maps.Types.Clear();
  maps.Reverb.Clear();
  maps.EaxReverb.Clear();
  maps.Params.Clear();
  // The position is the engine's effect type: 0 is reverb, 1 is EAX reverb, 9 is the equaliser.
  // New types go at the end, and the loop bound below has to follow.
  const int32_t types[] = {AL_EFFECT_REVERB,  AL_EFFECT_EAXREVERB,       AL_EFFECT_CHORUS,  AL_EFFECT_DISTORTION,
                           AL_EFFECT_ECHO,    AL_EFFECT_FLANGER,         AL_EFFECT_RING_MODULATOR,
                           AL_EFFECT_AUTOWAH, AL_EFFECT_COMPRESSOR,      AL_EFFECT_EQUALIZER};
  for (uint32_t i = 0; i < 10; ++i) maps.Types.Insert(i, types[i]);
  // Settings 0..12: the reverb parameters in AL_REVERB_* order.
  for (uint32_t i = 0; i <= 12; ++i) maps.Reverb.Insert(i, static_cast<int32_t>(i + 1));
  // The position is the setting number. Settings 0 to 12 match the plain reverb's; 15 to 17 and 18
  // to 20 are the axes of the two pan vectors, so each vector's parameter stands three times.
  const int32_t eax[] = {AL_EAXREVERB_DENSITY,
                         AL_EAXREVERB_DIFFUSION,
                         AL_EAXREVERB_GAIN,
                         AL_EAXREVERB_GAINHF,
                         AL_EAXREVERB_DECAY_TIME,
                         AL_EAXREVERB_DECAY_HFRATIO,
                         AL_EAXREVERB_REFLECTIONS_GAIN,
                         AL_EAXREVERB_REFLECTIONS_DELAY,
                         AL_EAXREVERB_LATE_REVERB_GAIN,
                         AL_EAXREVERB_LATE_REVERB_DELAY,
                         AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
                         AL_EAXREVERB_ROOM_ROLLOFF_FACTOR,
                         AL_EAXREVERB_DECAY_HFLIMIT,
                         AL_EAXREVERB_GAINLF,
                         AL_EAXREVERB_DECAY_LFRATIO,
                         AL_EAXREVERB_REFLECTIONS_PAN,
                         AL_EAXREVERB_REFLECTIONS_PAN,
                         AL_EAXREVERB_REFLECTIONS_PAN,
                         AL_EAXREVERB_LATE_REVERB_PAN,
                         AL_EAXREVERB_LATE_REVERB_PAN,
                         AL_EAXREVERB_LATE_REVERB_PAN,
                         AL_EAXREVERB_ECHO_TIME,
                         AL_EAXREVERB_ECHO_DEPTH,
                         AL_EAXREVERB_MODULATION_TIME,
                         AL_EAXREVERB_MODULATION_DEPTH,
                         AL_EAXREVERB_HFREFERENCE,
                         AL_EAXREVERB_LFREFERENCE};
  for (uint32_t i = 0; i < 27; ++i) maps.EaxReverb.Insert(i, eax[i]);
  // 27..65: chorus, distortion, echo, flanger, ring modulator, autowah and
  // equaliser, each kind's parameters numbered from 1.
  const struct {
    uint32_t first;
    int32_t count;
  } groups[] = {{27, 6}, {33, 5}, {38, 5}, {43, 6}, {49, 3}, {52, 4}, {56, 10}};
  // Setting 45 lies in the group that starts at 43, so k is 2 and the EFX parameter is 3. The
  // groups adjoin without gaps, from 27 to 56 + 10 - 1 = 65.
  for (const auto& g : groups)
    for (int32_t k = 0; k < g.count; ++k) maps.Params.Insert(g.first + static_cast<uint32_t>(k), k + 1);
  maps.Built = true;
}

// ---- evaluation ----

void AudioMixer::Evaluate() {
  // Voices read the effective values and sends while they update.
  TMutexLocker lock(RenderLock());
  // Each automation overwrites its target, so with two on the same target the later one wins.
  // Targets not listed here are ignored.
  for (const auto& a : Automations) {
    if (!a) continue;
    const float value = MapAutomation(*a);
    const int32_t target = a->Target;
    if (target == 0) {
      // The automation gives a linear gain, stored as decibels: 0.5 becomes about -6 dB and the
      // limit of 2 about +6 dB. A value of 0 gives minus infinity, which the power below turns
      // back into a gain of 0.
      Volume = 20.0f * std::log10(std::clamp(value, 0.0f, 2.0f));
    } else if (target == 2) {
      Pitch = std::clamp(value, -24.0f, 24.0f);
    } else if (target == 3) {
      Lpf = std::clamp(value, 0.0f, 100.0f);
    } else if (target == 4) {
      Hpf = std::clamp(value, 0.0f, 100.0f);
    } else if (target >= 8 && target <= 11) {
      // Targets 8 to 11 set the level of sends 0 to 3, and 12 to 15 their scale; a send that does
      // not exist is skipped.
      const size_t send = static_cast<size_t>(target - 8);
      if (Sends.size() > send && Sends[send]) Sends[send]->Level = std::clamp(value, 0.0f, 1.0f);
    } else if (target >= 12 && target <= 15) {
      const size_t send = static_cast<size_t>(target - 12);
      if (Sends.size() > send && Sends[send]) Sends[send]->Scale = std::clamp(value, 0.0f, 1.0f);
    }
  }
  EffectiveGain = std::pow(10.0f, Volume / 20.0f);
  EffectivePitch = Pitch;
  EffectiveLpf = Lpf;
  EffectiveHpf = Hpf;
  // The parent's effective values must already be current. The recursion from the top sees to
  // that; evaluating a child alone uses the parent's last results.
  if (Parent) {
    EffectiveGain *= Parent->EffectiveGain;
    EffectivePitch += Parent->EffectivePitch;
    // Filter values do not add up: the larger one wins, so a child at 10 under a parent at 30 gets
    // 30.
    EffectiveLpf = std::max(EffectiveLpf, Parent->EffectiveLpf);
    EffectiveHpf = std::max(EffectiveHpf, Parent->EffectiveHpf);
  }
  for (auto& child : Children)
    if (child) child->Evaluate();
}

// ---- effects ----

AudioEffect::~AudioEffect() {
  // Only the effect is deleted here; its slot belongs to the table and goes through
  // DeleteSlotEntry.
  if (EffectName != 0 && HasContext()) {
    ALuint name = EffectName;
    alDeleteEffects(1, &name);
  }
}

// Sends the type and then all settings to the EFX effect. It can be called with or without a slot,
// and returns early if no effect can be made.
void AudioEffect::Apply() {
  TMutexLocker lock(RenderLock());
  EnsureEffect(*this);
  if (EffectName == 0) return;
  TEffectParamMaps& maps = ParamMaps();
  if (!maps.Built) BuildEffectParamMaps();
  int32_t type = AL_EFFECT_NULL;
  if (EffectType >= 0) maps.Types.Find(static_cast<uint32_t>(EffectType), type);
  const ALuint effect = EffectName;
  // The type has to be set first, as EFX accepts only parameters that belong to the effect's
  // current type.
  alEffecti(effect, AL_EFFECT_TYPE, type);
  int32_t parameter = 0;
  if (EffectType == 0) {
    for (const EffectSetting& s : Settings)
      if (Lookup(maps.Reverb, s.Parameter, parameter)) SetParameter(effect, parameter, s.Parameter, s.Value);
  } else if (EffectType == 1) {
    // The two pan vectors come as three settings each and are set whole
    // with their z.
    float reflections[3] = {0, 0, 0};
    float late[3] = {0, 0, 0};
    for (const EffectSetting& s : Settings) {
      if (s.Parameter >= 15 && s.Parameter <= 20) {
        float* pan = s.Parameter <= 17 ? reflections : late;
        // Setting 19 gives (19 - 15) % 3 = 1, the y of the late reverb pan. The vector is sent
        // when z arrives, so x and y must come before z in Settings.
        const int32_t axis = (s.Parameter - 15) % 3;
        pan[axis] = s.Value;
        if (axis == 2)
          alEffectfv(effect, s.Parameter == 17 ? AL_EAXREVERB_REFLECTIONS_PAN : AL_EAXREVERB_LATE_REVERB_PAN, pan);
      } else if (Lookup(maps.EaxReverb, s.Parameter, parameter)) {
        SetParameter(effect, parameter, s.Parameter, s.Value);
      }
    }
  } else {
    for (const EffectSetting& s : Settings)
      if (Lookup(maps.Params, s.Parameter, parameter)) SetParameter(effect, parameter, s.Parameter, s.Value);
  }
  // A slot works on a copy of the effect taken when it is attached, so changed settings are heard
  // only after attaching it again.
  if (SlotIndex != -1) alAuxiliaryEffectSloti(static_cast<ALuint>(SlotIndex), AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
}

// Slots are shared by object id: the first caller makes the slot and loads its own effect, later
// ones only add a use. Each call needs one release, even when it returned 0.
uint32_t AudioEffect::AcquireSlot() {
  TMutexLocker lock(RenderLock());
  TEffectSlotTable& table = SlotTable();
  const int32_t found = table.Find(ObjectId);
  if (found >= 0) {
    // In player mode this may raise an idle entry from 0 back to 1, which keeps its slot from
    // being deleted.
    ++table.UseCounts[static_cast<size_t>(found)];
    const ALuint slot = table.Slots[static_cast<size_t>(found)];
    if (slot != 0) SlotIndex = static_cast<int32_t>(slot);
    return slot;
  }
  EnsureEffect(*this);
  ALuint slot = 0;
  if (HasContext()) {
    alGenAuxiliaryEffectSlots(1, &slot);
    if (alGetError() != AL_NO_ERROR) slot = 0;
  }
  // The entry is recorded even with slot 0, so that the uses still balance.
  table.ObjectIds.push_back(ObjectId);
  table.Slots.push_back(slot);
  table.UseCounts.push_back(1);
  table.ReleaseTicks.push_back(0);
  if (slot != 0) {
    // Despite its name, SlotIndex holds the EFX slot name and not a position in the table.
    SlotIndex = static_cast<int32_t>(slot);
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(EffectName));
  }
  return slot;
}

void AudioEffect::ReleaseSlot() { ReleaseEffectSlot(ObjectId); }

void ReleaseEffectSlot(int32_t objectId) {
  TMutexLocker lock(RenderLock());
  TEffectSlotTable& table = SlotTable();
  for (size_t i = 0; i < table.ObjectIds.size(); ++i) {
    // An entry already at 0 is passed over, so a surplus release cannot push the count below 0.
    if (table.ObjectIds[i] != objectId || table.UseCounts[i] <= 0) continue;
    if (--table.UseCounts[i] > 0) continue;
    if (IsPlayerMode()) {
      // The slot is kept for a quick reuse, and DeleteIdleSlots removes it once it has been idle
      // long enough.
      table.ReleaseTicks[i] = SoundTicks();
    } else {
      DeleteSlotEntry(i);
      // The next entry has moved into position i. At i = 0 the unsigned value wraps and the loop's
      // increment brings it back to 0.
      --i;
    }
  }
}

void DeleteIdleSlots() {
  TMutexLocker lock(RenderLock());
  TEffectSlotTable& table = SlotTable();
  // With a release at 0xFFFFFF00 and now at 0x800, the difference is 0x900 = 2304 ms, so the slot
  // goes. A clock reading slightly before the release gives a huge difference, which the upper
  // bound rejects.
  const uint32_t now = SoundTicks();
  for (size_t i = 0; i < table.ObjectIds.size();) {
    // Unsigned difference: the tick count wraps after 49 days.
    if (table.UseCounts[i] == 0 && table.Slots[i] != 0 && now - table.ReleaseTicks[i] > kSlotIdleMs &&
        now - table.ReleaseTicks[i] < 0x80000000u) {
      DeleteSlotEntry(i);
    } else {
      ++i;
    }
  }
}

uint32_t GetEffectSlot(int32_t objectId) {
  TMutexLocker lock(RenderLock());
  const int32_t i = SlotTable().Find(objectId);
  // The result 0 means no entry or an entry without a slot; GetEffectSlotUses tells the two apart.
  return i < 0 ? 0 : SlotTable().Slots[static_cast<size_t>(i)];
}

int32_t GetEffectSlotUses(int32_t objectId) {
  TMutexLocker lock(RenderLock());
  const int32_t i = SlotTable().Find(objectId);
  return i < 0 ? -1 : SlotTable().UseCounts[static_cast<size_t>(i)];
}

size_t EffectSlotCount() {
  TMutexLocker lock(RenderLock());
  return SlotTable().ObjectIds.size();
}

// ---- the registry ----

namespace {

// The entry of `link` in the registry, or the mixer built from it and
// appended; never replaces an entry.
AudioMixer* FindOrBuild(TRuntimeRegistry& registry, const TLink& link);

// A mixer's equaliser comes from the settings 56..65 of the effect its "eq"
// names; any other object leaves the defaults.
void ResolveEqualisers(TRuntimeRegistry& registry, AudioMixer& top) {
  ForEachMixer(top, [&](AudioMixer& m) {
    if (m.EqLink.IsEmpty() || m.IsEffect()) return;
    // This may append to registry.Mixers, which does not disturb the walk, as that follows the
    // tree and not the vector.
    AudioMixer* found = FindOrBuild(registry, m.EqLink);
    if (!found || !found->IsEffect()) return;
    auto* effect = static_cast<AudioEffect*>(found);
    m.EqEffect = effect;
    // Gives the setting for each place in EqParams: the two middle bands first (58 to 63), then
    // the low band (56, 57) and the high band (64, 65).
    static constexpr int32_t kNumbers[10] = {58, 59, 60, 61, 62, 63, 56, 57, 64, 65};
    for (size_t i = 0; i < 10; ++i) m.EqParams[i] = effect->GetSetting(kNumbers[i], kDefaultEqParams[i]);
  });
}

AudioMixer* Append(TRuntimeRegistry& registry, std::unique_ptr<AudioMixer> built) {
  if (!built) return nullptr;
  AudioMixer* mixer = built.get();
  // The entry is added before its equalisers are resolved, so links that lead back to this mixer
  // find it instead of building it again without end.
  registry.Mixers.push_back(std::move(built));
  ResolveEqualisers(registry, *mixer);
  return mixer;
}

// Looks at top-level entries only; a mixer nested in another's tree is not found by its id here.
AudioMixer* FindOrBuild(TRuntimeRegistry& registry, const TLink& link) {
  for (auto& mixer : registry.Mixers)
    if (mixer && mixer->ObjectId == link.objectId) return mixer.get();
  if (!registry.Database) return nullptr;
  std::unique_ptr<IAudioBusObject> bus = registry.Database->GetBusObject(link);
  return bus ? Append(registry, BuildMixerFromObject(*bus)) : nullptr;
}

}  // namespace

void SetRuntimeMixerDatabase(IGraphDatabase* database) {
  TMutexLocker lock(RenderLock());
  // The slots go first, because deleting one walks the registry's mixers to clear their SlotIndex.
  TEffectSlotTable& table = SlotTable();
  while (!table.ObjectIds.empty()) DeleteSlotEntry(table.ObjectIds.size() - 1);
  TRuntimeRegistry& registry = Registry();
  registry.Mixers.clear();
  registry.Replaced.clear();
  registry.Database = database;
}

// Player mode reuses the entry with the same id. Otherwise the front entry is replaced whatever
// its id, and only an empty registry gets a new one appended.
AudioMixer* GetRuntimeMixer(IAudioBusObject& object) {
  TMutexLocker lock(RenderLock());
  TRuntimeRegistry& registry = Registry();
  const int32_t id = object.GetIdLink().objectId;
  if (IsPlayerMode()) {
    for (auto& mixer : registry.Mixers)
      if (mixer && mixer->ObjectId == id) return mixer.get();
  } else if (!registry.Mixers.empty()) {
    // Built before anything is moved, so a failed build leaves the current front entry in place.
    std::unique_ptr<AudioMixer> built = BuildMixerFromObject(object);
    if (!built) return nullptr;
    registry.Replaced.push_back(std::move(registry.Mixers.front()));
    registry.Mixers.front() = std::move(built);
    // Taken before the equalisers are resolved, since that may append and move the vector's
    // storage.
    AudioMixer* mixer = registry.Mixers.front().get();
    ResolveEqualisers(registry, *mixer);
    return mixer;
  }
  return Append(registry, BuildMixerFromObject(object));
}

AudioMixer* GetRuntimeMixer(const TLink& object) {
  TMutexLocker lock(RenderLock());
  TRuntimeRegistry& registry = Registry();
  // The player's search below needs no database, so a mixer already built is found even without
  // one.
  if (object.IsEmpty()) return nullptr;
  if (IsPlayerMode())
    for (auto& mixer : registry.Mixers)
      if (mixer && mixer->ObjectId == object.objectId) return mixer.get();
  if (!registry.Database) return nullptr;
  std::unique_ptr<IAudioBusObject> bus = registry.Database->GetBusObject(object);
  return bus ? GetRuntimeMixer(*bus) : nullptr;
}

size_t RuntimeMixerCount() {
  TMutexLocker lock(RenderLock());
  // Entries moved to Replaced are not counted.
  return Registry().Mixers.size();
}

}  // namespace soundengine
