// The concrete sound system: the item list of the sound base played through
// OpenAL, the audio device of the process, the bus voices and the audio
// thread that feeds every voice, the playback and fade operations, and the
// routing of items and bus voices into the game's mixer tree.
//
// The audio device is one process-wide object (TAudioDevice, opened on first
// use, closed at process exit); tests swap in their loopback device. The
// audio thread runs from construction: every 2 ms a pass (RunAudioPass)
// updates the voices of all items, then every bus voice whose graph has no
// script generator; a bus voice that ends goes to the delete list, which the
// main thread empties (UpdateBuses). Bus voices with a script generator are
// pumped on the main thread alone (SweepVoices).
//
// Locks, always taken in this order: the item list, the voice list, the
// delete list. Fade fields of items are the main thread's alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Thread.h"
#include "sound/SoundBase.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace soundengine {
class AudioMixer;
class AudioVoice;
class DatabaseGraph;
}  // namespace soundengine

// The OpenAL device and context of the process. Opened by the first Ensure
// (three tries 200 ms apart); a device built on existing handles (a test's
// loopback device) counts as opened and never closes them.
class TAudioDevice {
 public:
  TAudioDevice() = default;
  TAudioDevice(ALCdevice_struct* device, ALCcontext_struct* context) : mDevice(device), mContext(context), mBorrowed(true) {
    mOpened = true;
  }
  ~TAudioDevice();
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;

  void Ensure();
  bool IsReady() const { return mContext != nullptr; }
  ALCdevice_struct* GetDevice() const { return mDevice; }

  // The wait between two tries (200 ms; tests may shorten it).
  int32_t RetryPauseMs = 200;

 private:
  void Open();
  ALCdevice_struct* mDevice = nullptr;
  ALCcontext_struct* mContext = nullptr;
  bool mBorrowed = false;
  std::atomic<bool> mOpened{false};
  std::mutex mOpenMutex;
};

// The process's device, opened now when it is not yet.
void EnsureAudioDevice();
bool IsAudioDeviceReady();
// Logs a pending OpenAL error with its name and description.
void CheckALError(const char* where, int32_t line);

class TSoundFFMPEG final : public TSoundBase {
 public:
  // Opens the device (when not yet) and starts the audio thread, unless
  // `startThread` is false (tests run passes by hand).
  explicit TSoundFFMPEG(bool startThread = true);
  ~TSoundFFMPEG() override;

  int32_t PlaySoundFile(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb, int32_t balance,
                        bool loop, bool resident, int32_t fadeInMs, int32_t kind, int32_t offsetMs) override;
  void StartBus(const TPelObjRef& bus, int32_t curve, int32_t fadeMs) override;
  void StopBus(const TPelObjRef& bus, int32_t curve, int32_t fadeMs) override;
  void SetActiveBuses(const std::vector<TPelObjRef>& buses) override;
  void UpdateBuses() override;
  void SweepVoices() override;
  void SetGame(TPellucine* database) override;
  void RebindMixers() override;
  void FadeSoundVolume(int32_t id, int32_t durationMs, int32_t targetDb, bool relative) override;
  void FadeAllSounds(int32_t durationMs, int32_t targetPercent) override;
  void UpdateSounds() override;
  bool IsAudioReady() override;
  void ApplyVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) override;

  // The mixer an item of `kind` belonging to `object` plays into; null
  // without a game or a fitting mixer. The caller holds its locks.
  soundengine::AudioMixer* ResolveMixer(const TPelObjRef& object, int32_t kind) const;
  // One pass of the audio thread.
  void RunAudioPass();

  // For tests: the category mixers, the bus voices, the delete list's size.
  soundengine::AudioMixer* GetMusicMixer() const { return mMusicMixer; }
  soundengine::AudioMixer* GetSoundMixer() const { return mSoundMixer; }
  soundengine::AudioMixer* GetSpeechMixer() const { return mSpeechMixer; }
  std::vector<soundengine::AudioVoice*> GetBusVoices();
  size_t GetDeleteListSize();
  TFFMPEGSoundItem* GetItem(int32_t id) const;
  float GetAppliedGlobalVolume() const { return mAppliedGlobalVolume; }
  // The next UpdateSounds sees exactly `ms` milliseconds passed since the
  // last, whatever the clock says meanwhile.
  void SetUpdateElapsed(int32_t ms) { mNextUpdateElapsed = ms; }

 protected:
  void PlayBusVoices() override;
  void PauseBusVoices() override;

 private:
  soundengine::AudioMixer* FindMixer(int32_t objectId) const;
  std::unique_ptr<soundengine::AudioVoice> MakeBusVoice(const TPelObjRef& object, int32_t curve, int32_t fadeMs);
  // Walks the voice list, updating the voices whose graph is `endless` and
  // moving those that end to the delete list. The caller holds the voice list.
  void PumpBusVoices(bool endless);
  void ThreadMain();

  float mAppliedGlobalVolume = 0.0f;
  int32_t mNextUpdateElapsed = -1;  // SetUpdateElapsed's, for the next UpdateSounds alone
  std::atomic<bool> mRunning{false};
  std::thread mThread;
  TPellucine* mDatabase = nullptr;
  std::unique_ptr<soundengine::DatabaseGraph> mGraph;
  std::vector<std::unique_ptr<soundengine::AudioMixer>> mMixers;
  soundengine::AudioMixer* mMusicMixer = nullptr;
  soundengine::AudioMixer* mSoundMixer = nullptr;
  soundengine::AudioMixer* mSpeechMixer = nullptr;
  TMutex mVoiceListMutex;
  std::vector<std::unique_ptr<soundengine::AudioVoice>> mVoices;
  TMutex mDeleteListMutex;
  std::vector<std::unique_ptr<soundengine::AudioVoice>> mDeleteList;
};
