// The per-frame copy of game values into the graph: blend tracks, automations,
// switch values and sync markers read their linked Values objects through
// their handles (an empty handle reads 0.0 and -1).
#include "database/FieldIds.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"

namespace soundengine {

namespace {

void UpdateAutomations(std::vector<std::unique_ptr<BusAutomation>>& automations) {
  for (auto& a : automations) a->Value = a->ValueLink.GetFloat(fid::ValueFloat);
}

void UpdateAll(std::vector<std::unique_ptr<AudioBus>>& buses) {
  for (auto& bus : buses)
    if (bus) bus->UpdateValues();
}

}  // namespace

void AudioBus::UpdateValues() {}

void MixBus::UpdateValues() {
  for (auto& track : BlendTracks) {
    track->Value = track->ValueLink.GetFloat(fid::ValueFloat);
    track->Minimum = static_cast<float>(track->ValueLink.GetInt(fid::ValueRandomMin));
    track->Maximum = static_cast<float>(track->ValueLink.GetInt(fid::ValueRandomMax));
  }
  UpdateAutomations(Automations);
  UpdateAll(Children);
}

void RandomBus::UpdateValues() { UpdateAll(Instances); }

void SwitchBus::UpdateValues() {
  SwitchValue = SwitchLink.GetFloat(fid::ValueFloat);
  UpdateAll(Children);
}

void SyncBus::UpdateValues() {
  for (SyncMarker& marker : Markers) marker.CurrentValue = marker.ValueLink.GetInt(fid::ValueInt);
  UpdateAutomations(Automations);
  for (SyncInstance& instance : Instances)
    if (instance.Bus) instance.Bus->UpdateValues();
}

void AudioMixer::UpdateValues() {
  UpdateAutomations(Automations);
  for (auto& child : Children) child->UpdateValues();
}

}  // namespace soundengine
