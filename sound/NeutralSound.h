// The neutral sound system, and the base of the tests' sound fakes.
#pragma once

#include <string>
#include <vector>

#include "sound/SoundInterface.h"

// A sound system that plays nothing: every query answers "none", only the
// interface's own state (volumes, flags, music name) is kept. The installed
// neutral one (NeutralSoundInterface) has sound off; tests derive their
// recording fakes from it.
class TNeutralSound : public TSoundInterface {
 public:
  // There is no item here to mute, so storing the flag is the whole job; TSoundBase::SetPaused
  // also refreshes the gain of its items under a lock.
  void SetPaused(bool paused) override { mPaused = paused; }
  void ResumeSound(int32_t) override {}
  void ResumeSoundsOfKind(int32_t) override {}
  void PauseSound(int32_t) override {}
  void PauseSoundsOfKind(int32_t) override {}
  void ResumeAllSounds() override {}
  void PauseAllSounds() override {}
  void RemoveAllSounds() override {}
  int32_t PlaySoundFile(const std::u16string&, const TPelObjRef&, int32_t, int32_t, bool, bool, int32_t, int32_t,
                        int32_t) override {
    // Ids from TSoundBase::NextSoundItemId count up from 0, so -1 means that nothing was started.
    // TSoundFFMPEG::PlaySoundFile answers the same when a file gives no voice, so one check in the
    // caller covers both systems.
    return -1;
  }
  // False stands for an id that matches no item, as in TSoundBase::StopSound.
  bool StopSound(int32_t) override { return false; }
  void StopSoundByName(const std::u16string&) override {}
  bool ToggleSoundPause(int32_t) override { return false; }
  int32_t GetSoundId(const std::u16string&) override { return -1; }
  std::u16string GetSoundName(int32_t) override { return {}; }
  bool SetSoundProperties(int32_t, int32_t, int32_t, int32_t, bool, int32_t) override { return false; }
  bool SetSoundPropertiesByName(const std::u16string&, int32_t, int32_t, int32_t, bool, int32_t) override {
    return false;
  }
  bool IsSoundPlaying(int32_t) override { return false; }
  bool IsSoundPlayingByName(const std::u16string&) override { return false; }
  bool IsSoundPaused(int32_t) override { return false; }
  // -1 lies outside the percent range of a real volume, so a caller can tell a missing item from a
  // silent one.
  int32_t GetSoundItemVolume(int32_t) override { return -1; }
  // The balance runs from -100 to 100, where -1 is a real value, so a missing item reads as
  // centred.
  int32_t GetSoundItemBalance(int32_t) override { return 0; }
  int32_t GetSoundItemOffset(int32_t) override { return -1; }
  int32_t GetSoundItemDuration(int32_t) override { return -1; }
  float GetSoundItemValue(int32_t) override { return 0.0f; }
  bool IsSoundItemLooping(int32_t) override { return false; }
  void StartBus(const TPelObjRef&, int32_t, int32_t) override {}
  void StopBus(const TPelObjRef&, int32_t, int32_t) override {}
  void SetActiveBuses(const std::vector<TPelObjRef>&) override {}
  void UpdateBuses() override {}
  void SetGame(TPellucine*) override {}
  void RebindMixers() override {}
  void FadeSoundVolume(int32_t, int32_t, int32_t, bool) override {}
  void FadeAllSounds(int32_t, int32_t) override {}
  // The line is appended, as TSoundBase::ListSounds does for an empty list; lines already in the
  // vector stay.
  void ListSounds(std::vector<std::u16string>& lines) override { lines.emplace_back(u"No Loaded Sounds"); }
  void UpdateSounds() override {}
  bool IsAudioReady() override { return false; }
  void ApplyVolumes(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
};

