// The per-frame copy of game values into the graph: blend tracks, automations,
// switch values and sync markers read their linked Values objects.
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/AudioMixer.h"

namespace soundengine {

namespace {

void UpdateAutomations(std::vector<std::unique_ptr<BusAutomation>>& automations, IGraphDatabase& values) {
  for (auto& a : automations) a->Value = values.GetValueFloat(a->ValueLink);
}

void UpdateAll(std::vector<std::unique_ptr<AudioBus>>& buses, IGraphDatabase& values) {
  for (auto& bus : buses)
    if (bus) bus->UpdateValues(values);
}

}  // namespace

int32_t IGraphDatabase::GetValueInt(const TLink&, EValueInt) { return -1; }

void AudioBus::UpdateValues(IGraphDatabase&) {}

void MixBus::UpdateValues(IGraphDatabase& values) {
  using EValueInt = IGraphDatabase::EValueInt;
  for (auto& track : BlendTracks) {
    track->Value = values.GetValueFloat(track->ValueLink);
    track->Minimum = static_cast<float>(values.GetValueInt(track->ValueLink, EValueInt::kRandomMin));
    track->Maximum = static_cast<float>(values.GetValueInt(track->ValueLink, EValueInt::kRandomMax));
  }
  UpdateAutomations(Automations, values);
  UpdateAll(Children, values);
}

void RandomBus::UpdateValues(IGraphDatabase& values) { UpdateAll(Instances, values); }

void SwitchBus::UpdateValues(IGraphDatabase& values) {
  SwitchValue = values.GetValueFloat(SwitchLink);
  UpdateAll(Children, values);
}

void SyncBus::UpdateValues(IGraphDatabase& values) {
  for (SyncMarker& marker : Markers)
    marker.CurrentValue = values.GetValueInt(marker.ValueLink, IGraphDatabase::EValueInt::kValue);
  UpdateAutomations(Automations, values);
  for (SyncInstance& instance : Instances)
    if (instance.Bus) instance.Bus->UpdateValues(values);
}

void AudioMixer::UpdateValues(IGraphDatabase& values) {
  UpdateAutomations(Automations, values);
  for (auto& child : Children) child->UpdateValues(values);
}

}  // namespace soundengine
