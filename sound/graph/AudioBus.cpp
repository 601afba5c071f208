/*
 * Copies bus trees and keeps the parent links of bus and mixer trees. Each kind's Clone makes a
 * new bus, copies the settings of its own kind and then calls CopyFrom, which takes the common
 * settings and clones the children recursively through AddChild. Playing instances and play
 * positions are not carried over, so a clone starts its own playback.
 */
#include "sound/graph/AudioBus.h"

#include "sound/graph/AudioMixer.h"
#include "sound/graph/ScriptAudio.h"

namespace soundengine {

namespace {

// Copies each record rather than the pointer, so that the game values written into one bus's
// automations don't change its clone's. The entries must not be null.
std::vector<std::unique_ptr<BusAutomation>> CopyAutomations(
    const std::vector<std::unique_ptr<BusAutomation>>& source) {
  std::vector<std::unique_ptr<BusAutomation>> copy;
  copy.reserve(source.size());
  for (const auto& a : source) copy.push_back(std::make_unique<BusAutomation>(*a));
  return copy;
}

}  // namespace

AudioBus::~AudioBus() = default;

void AudioBus::AddChild(std::unique_ptr<AudioBus> child) {
  if (!child) return;
  child->Parent = this;
  Children.push_back(std::move(child));
}

// One endless child is enough; a container without children is not endless.
bool AudioBus::AnyChildEndless() const {
  for (const auto& c : Children)
    if (c->IsEndless()) return true;
  return false;
}

std::unique_ptr<AudioBus> AudioBus::Clone() const { return nullptr; }

void AudioBus::Seek(double) {}

std::string AudioBus::GetDescription() const { return std::string(); }

bool AudioBus::IsEndless() const { return false; }

// Meant for a freshly made bus: the clones are appended, so a second call would double the
// children. Parent, OutputMixer and LoopCount keep the new bus's own values.
void AudioBus::CopyFrom(const AudioBus& source) {
  Pitch = source.Pitch;
  Volume = source.Volume;
  Lpf = source.Lpf;
  Hpf = source.Hpf;
  PitchRatio = source.PitchRatio;
  Gain = source.Gain;
  PreviousGain = source.PreviousGain;
  Loops = source.Loops;
  Looping = source.Looping;
  ObjectId = source.ObjectId;
  Name = source.Name;
  for (const auto& c : source.Children) AddChild(c->Clone());
}

std::unique_ptr<AudioBus> AudioSourceBus::Clone() const {
  auto bus = std::make_unique<AudioSourceBus>();
  bus->SetSource(SourcePath);
  bus->CopyFrom(*this);
  return bus;
}

std::unique_ptr<AudioBus> GeneratorBus::Clone() const {
  auto bus = std::make_unique<GeneratorBus>();
  bus->ClassName = ClassName;
  bus->SampleRate = SampleRate;
  // Needs ClassName, so it comes after that is copied.
  bus->CreateScriptSource();
  bus->CopyFrom(*this);
  return bus;
}

std::unique_ptr<AudioBus> MixBus::Clone() const {
  auto bus = std::make_unique<MixBus>();
  for (const auto& t : BlendTracks) bus->BlendTracks.push_back(std::make_unique<BlendTrack>(*t));
  bus->Automations = CopyAutomations(Automations);
  bus->CopyFrom(*this);
  return bus;
}

std::unique_ptr<AudioBus> RandomBus::Clone() const {
  auto bus = std::make_unique<RandomBus>();
  bus->Random = Random;
  bus->Continuous = Continuous;
  bus->ContinuousType = ContinuousType;
  bus->ContinuousDelay = ContinuousDelay;
  bus->StartDelay = StartDelay;
  bus->PitchRange = PitchRange;
  bus->VolumeRange = VolumeRange;
  bus->DontRepeat = DontRepeat;
  bus->CopyFrom(*this);
  return bus;
}

std::unique_ptr<AudioBus> SwitchBus::Clone() const {
  auto bus = std::make_unique<SwitchBus>();
  bus->SwitchValue = SwitchValue;
  bus->ContinuePosition = ContinuePosition;
  bus->CrossFade = CrossFade;
  bus->CrossFadeLength = CrossFadeLength;
  bus->SwitchLink = SwitchLink;
  bus->CopyFrom(*this);
  return bus;
}

// During a cross-fade both instances move, so they stay at the same place.
void SwitchBus::Seek(double seconds) {
  Position = seconds;
  Seeked = true;
  if (CurrentInstance) CurrentInstance->Seek(seconds);
  if (NextInstance) NextInstance->Seek(seconds);
}

std::unique_ptr<AudioBus> SyncBus::Clone() const {
  auto bus = std::make_unique<SyncBus>();
  // The tracks name children by index, which still fits because CopyFrom appends the clones in
  // source order.
  bus->Markers = Markers;
  bus->Tracks = Tracks;
  bus->Automations = CopyAutomations(Automations);
  bus->CopyFrom(*this);
  return bus;
}

AudioMixer::~AudioMixer() = default;

void AudioMixer::AddChild(std::unique_ptr<AudioMixer> child) {
  if (!child) return;
  child->Parent = this;
  Children.push_back(std::move(child));
}

// With duplicates the first wins: settings (3, 0.5) and (3, 0.8) give 0.5 for parameter 3.
float AudioEffect::GetSetting(int32_t parameter, float fallback) const {
  for (const EffectSetting& s : Settings)
    if (s.Parameter == parameter) return s.Value;
  return fallback;
}

}  // namespace soundengine
