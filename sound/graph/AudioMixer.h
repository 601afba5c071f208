// The output side of the mixer graph: mixers (volume, pitch, filters,
// automation, sends and an equaliser) and effects, a kind of mixer carrying
// the parameters of one EFX effect.
//
// This is their model and JSON form; the run-time registry, the effect slots,
// the evaluation of a mixer's automation and the OpenAL effect behind an
// effect are in RuntimeMixers.cpp (sound/graph/RuntimeMixers.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/Link.h"
#include "sound/graph/AudioBus.h"

namespace soundengine {

class AudioEffect;

// A send from a mixer to an effect.
struct MixerSend {
  TLink Target;  // the effect's AudioBusses object
  float Level = 0;
  float Scale = 1.0f;
};

struct EffectSetting {
  int32_t Parameter = 0;
  float Value = 0;
};

class AudioMixer {
 public:
  AudioMixer() = default;
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;
  virtual ~AudioMixer();

  // Writes the mixer's settings as plain JSON (a one-element array) and
  // appends the objects it refers to, in position order, to `objects`.
  bool Save(std::string& text, std::vector<TLink>& objects) const;
  // Reads the mixer from one JSON object or writes it there (GraphJson.cpp).
  virtual void Sync(TGraphSync& sync);

  // The settings text as the AudioBusSettings field keeps it: Save's output
  // with the stored quote convention applied.
  bool WriteSettings(std::string& text, std::vector<TLink>& objects) const;

  virtual bool IsEffect() const { return false; }
  // Each automation's Value from ValueFloat of its link, then every child
  // mixer. Main thread.
  void UpdateValues();
  // Appends an owned child mixer and makes this mixer its parent.
  void AddChild(std::unique_ptr<AudioMixer> child);
  // Applies the automations to the mixer's settings, computes the effective
  // values (with the parent's), then evaluates every child mixer.
  void Evaluate();

  AudioMixer* Parent = nullptr;
  std::vector<std::unique_ptr<AudioMixer>> Children;
  std::string Name;
  int32_t ObjectId = -1;
  float Volume = 0;  // dB
  float Pitch = 0;   // semitones
  float Lpf = 0;
  float Hpf = 0;
  float EffectiveGain = 1.0f;
  float EffectivePitch = 0;
  float EffectiveLpf = 0;
  float EffectiveHpf = 0;
  std::vector<std::unique_ptr<MixerSend>> Sends;
  std::vector<std::unique_ptr<BusAutomation>> Automations;
  TLink EqLink;  // the effect object that defines the equaliser
  AudioEffect* EqEffect = nullptr;  // its run-time effect, not owned
  EqParamArray EqParams = kDefaultEqParams;
  // A voice found that the device grants fewer effect sends than the mixer
  // uses, and said so once.
  bool SendShortageLogged = false;
};

class AudioEffect : public AudioMixer {
 public:
  ~AudioEffect() override;
  void Sync(TGraphSync& sync) override;
  bool IsEffect() const override { return true; }

  // The value of the first setting with that parameter number, else `fallback`.
  float GetSetting(int32_t parameter, float fallback) const;

  // Loads EffectType and every setting into the OpenAL effect (made on first
  // use, when a context is current), and into the slot when it has one.
  void Apply();
  // The slot of this effect's object id, made on first use; one more use.
  uint32_t AcquireSlot();
  // One use less of this object id's slot.
  void ReleaseSlot();

  int32_t SlotIndex = -1;  // the auxiliary effect slot holding it; -1 none
  uint32_t EffectName = 0;  // the OpenAL effect; 0 until Apply or AcquireSlot
  int32_t EffectType = 0;
  std::vector<EffectSetting> Settings;
};

}  // namespace soundengine
