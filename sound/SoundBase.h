// The sound base: the item list of the sound system and every operation of
// the sound interface that works on single items or groups of items (look-ups
// by id and by name, pause and resume, stop, property queries and changes,
// removal of everything, the debug listing).
//
// An item is one started sound: an id, the name it was started with (cut at
// its first "#"), its volume, balance, fade state, pause and stop flags, its
// kind, the object it belongs to and the mixer it plays into. Its sound comes
// from its AudioVoice (sound/graph/AudioVoice.h), which the item owns. A
// stopped item is a resident one (walk sounds) that waits to be started
// again; a dead one has finished and goes at the next per-frame update. The
// look-ups see neither.
//
// Threads: the item list, the items' voices and their pause, stop and dead
// flags are guarded by the item-list mutex, which the audio thread takes on
// each pass; every operation here takes it for its whole run. The fade fields
// are the main thread's alone. While the global pause flag is set every item
// stays silent (RefreshGain mutes it) and the resume operations start items
// muted; clearing the flag gives every item its gain back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Thread.h"
#include "sound/SoundInterface.h"

class TMemoryFile;
namespace soundengine {
class AudioMixer;
class AudioVoice;
}  // namespace soundengine

class TSoundItem {
 public:
  // `name` is cut at its first "#".
  explicit TSoundItem(const std::u16string& name);
  virtual ~TSoundItem();
  TSoundItem(const TSoundItem&) = delete;
  TSoundItem& operator=(const TSoundItem&) = delete;

  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void ApplyGain() = 0;
  virtual void Mute() = 0;
  virtual void SetFadeFactor(float factor) = 0;
  virtual int32_t GetVolume() const = 0;
  virtual int32_t GetBalance() const = 0;
  virtual bool IsPlaying() const = 0;
  virtual int32_t GetOffset() const = 0;
  virtual int32_t GetDuration() const = 0;
  virtual float GetValue() const = 0;
  virtual bool IsLooping() const = 0;
  virtual void Pause() = 0;

  const std::u16string& GetName() const { return mName; }

 private:
  std::u16string mName;
};

// The item of the sound system. Every operation on the voice does nothing
// (or answers the neutral value) without one.
class TFFMPEGSoundItem final : public TSoundItem {
 public:
  TFFMPEGSoundItem(const std::u16string& name, int32_t id, int32_t kind, bool resident, const TPelObjRef& object,
                   int32_t offsetMs);
  // Stops and destroys the voice (its graph, its decoder, and the file's
  // reference in the sound data cache).
  ~TFFMPEGSoundItem() override;

  void Play() override;
  void Stop() override;
  // The voice's gain: volume percent x 0.01 x fade factor; clears Muted.
  void ApplyGain() override;
  // Gain 0 until the next ApplyGain.
  void Mute() override;
  // Stores the factor; the voice takes the new gain unless the item is muted.
  void SetFadeFactor(float factor) override;
  int32_t GetVolume() const override;
  int32_t GetBalance() const override;
  bool IsPlaying() const override;
  int32_t GetOffset() const override;
  int32_t GetDuration() const override;
  float GetValue() const override { return 0.0f; }
  bool IsLooping() const override;
  void Pause() override;

  int32_t Id;
  int32_t FadeElapsed = 0;   // ms
  int32_t FadeDuration = 0;  // ms
  float FadeStartFactor = 0.0f;
  float FadeEndFactor = 0.0f;
  bool Paused = false;
  bool Stopped = false;
  bool Resident;
  bool Dead = false;
  bool Fading = false;
  bool RelativeFade = false;
  bool Muted = false;  // the voice is at gain 0 (the global pause)
  int32_t Kind;
  std::unique_ptr<soundengine::AudioVoice> Voice;
  float VolumeDb = 0.0f;         // -100..0
  float VolumePercent = 100.0f;  // 10^(VolumeDb / 20) x 100
  float Balance = 0.0f;          // -1..1
  float FadeFactor = 1.0f;
  soundengine::AudioMixer* Mixer = nullptr;
  TPelObjRef Object;
  int32_t Offset;  // ms
  TMemoryFile* SoundData = nullptr;  // the source bus holds the cache reference
};

class TSoundBase : public TSoundInterface {
 public:
  TSoundBase();
  ~TSoundBase() override;

  void SetPaused(bool paused) override;
  void ResumeSound(int32_t id) override;
  void ResumeSoundsOfKind(int32_t kind) override;
  void PauseSound(int32_t id) override;
  void PauseSoundsOfKind(int32_t kind) override;
  void ResumeAllSounds() override;
  void PauseAllSounds() override;
  void RemoveAllSounds() override;
  bool StopSound(int32_t id) override;
  void StopSoundByName(const std::u16string& name) override;
  bool ToggleSoundPause(int32_t id) override;
  int32_t GetSoundId(const std::u16string& name) override;
  std::u16string GetSoundName(int32_t id) override;
  bool SetSoundProperties(int32_t id, int32_t volumeDb, int32_t balance, int32_t kind, bool loop,
                          int32_t offsetMs) override;
  bool SetSoundPropertiesByName(const std::u16string& name, int32_t volumeDb, int32_t balance, int32_t kind,
                                bool loop, int32_t offsetMs) override;
  bool IsSoundPlaying(int32_t id) override;
  bool IsSoundPlayingByName(const std::u16string& name) override;
  bool IsSoundPaused(int32_t id) override;
  int32_t GetSoundItemVolume(int32_t id) override;
  int32_t GetSoundItemBalance(int32_t id) override;
  int32_t GetSoundItemOffset(int32_t id) override;
  int32_t GetSoundItemDuration(int32_t id) override;
  float GetSoundItemValue(int32_t id) override;
  bool IsSoundItemLooping(int32_t id) override;
  void ListSounds(std::vector<std::u16string>& lines) override;

  // Clamps the volume (-100..0 dB) and the balance (-100..100) and stores
  // them; with a voice: the gain (muted under the global pause), the
  // position (balance, 0, -0.1), the looping (a change lets the bus loop
  // without limit) and, for a non-zero offset, a seek there. False for a
  // null item. The kind is not used. The caller holds the item-list mutex.
  virtual bool SetItemProperties(TFFMPEGSoundItem* item, int32_t volumeDb, int32_t balance, int32_t kind, bool loop,
                                 int32_t offsetMs);

  // For the developer tools, which read it under GetItemListMutex().
  const std::vector<std::unique_ptr<TFFMPEGSoundItem>>& GetItems() const { return mItems; }
  TMutex& GetItemListMutex() { return mItemListMutex; }

  // The next id of the process-wide item counter (0 first).
  static int32_t NextSoundItemId();

 protected:
  // Look-ups; the caller holds the item-list mutex. By id and by name (cut
  // at "#", letter case ignored): the first item neither dead nor stopped.
  // The stopped resident item: not dead, stopped, the exact name.
  TFFMPEGSoundItem* FindItem(int32_t id) const;
  TFFMPEGSoundItem* FindItem(const std::u16string& name) const;
  TFFMPEGSoundItem* FindStoppedResident(const std::u16string& name) const;
  // ApplyGain, or Mute while the global pause flag is set: what every gain
  // change of the per-frame update goes through.
  void RefreshGain(TFFMPEGSoundItem& item) const;
  // The start of an item whose voice is set up: kicked at offset 0, its
  // properties set, faded in from silence over `fadeInMs` or played at its
  // gain, its voice updated once; a newly `made` item then joins the list.
  // Answers the item's id.
  int32_t StartItem(TFFMPEGSoundItem& item, std::unique_ptr<TFFMPEGSoundItem> made, int32_t volumeDb,
                    int32_t balance, int32_t kind, bool loop, int32_t fadeInMs, int32_t offsetMs);
  // The bus voices (which the concrete system keeps) played or paused by
  // ResumeAllSounds and PauseAllSounds before the items.
  virtual void PlayBusVoices() {}
  virtual void PauseBusVoices() {}

  std::vector<std::unique_ptr<TFFMPEGSoundItem>> mItems;  // in start order
  mutable TMutex mItemListMutex;

 private:
  // `read` of the item with the id under the item-list mutex; `none` without one.
  template <typename TResult, typename TRead>
  TResult ReadItem(int32_t id, TResult none, TRead read) const;
  void UnmutePlay(TFFMPEGSoundItem& item) const;
  static void PauseItem(TFFMPEGSoundItem& item);
  // Stops the item; a resident one stays (stopped), another is destroyed.
  void StopItem(TFFMPEGSoundItem* item);
};
