// The sound interface: the abstract face of the sound system. Every other
// subsystem plays, stops, pauses and queries sounds, sets the user volumes and
// starts audio buses only through it; loosely coupled objects (the speech
// texts, the movie player) ask it questions through TSignal records. The sound
// subsystem's player fills the `sound` slot of the services record
// (foundation/Services.h); SoundInterface() answers it or, while there is
// none, the neutral one, which plays nothing but keeps the volumes it is given
// (so they are written back as they were read).
//
// The interface owns what does not depend on a back end: the sound-off and
// pause flags, the five user volumes, the current background music and the
// stopwatch of the per-frame update. It implements StartSound (with music
// continuity), SetVolumes, StopMusic and the signal handler itself; the item
// operations are the sound base's (sound/SoundBase.h), the playback, device
// and routing ones the concrete sound system's.
//
// Sound ids are ints, -1 for none. Volumes of single sounds are decibels
// (-100..0), balances -100 (left) .. 100 (right), offsets and durations
// milliseconds. Sound kinds: 0 background music, 1 sound effect, 2 speech,
// 3 walk sound (resident), 5 the pause group of all sounds.
//
// Main thread only; the item and voice lists have their own locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/SignalSlot.h"
#include "sound/Movie.h"
#include "storage/Stopwatch.h"

class TPellucine;
class TPellucineObject;
union SDL_Event;

// What a full-screen video is opened with besides its path: the game's video
// settings, and the calls the movie player makes while it plays (drawing the
// displayed interfaces over the video, the pause picture while paused, the
// developer windows, and SDL events it does not take itself). An empty call
// is not made.
struct TVideoOpenOptions {
  TFontManager* fonts = nullptr;
  TPoint subtitlePosition{-1, -1};
  std::u16string subtitleLanguage;
  std::u16string audioLanguage;
  int32_t subtitleFont = -1;  // object id; -1 for none
  bool encrypted = false;
  TPoint resolution;
  bool blackScreenAfter = false;
  std::function<void()> drawInterfaces;
  std::function<void()> drawPausePicture;  // empty without a pause picture
  std::function<void()> updateDebugWindows;
  std::function<void(const SDL_Event&)> onEvent;
};

// The sound interface's signal codes (request codes; the reply code is
// named beside each).
enum ESoundSignal : int32_t {
  kSignalSoundPlaying = 4096,   // name playing? reply 4096, value 1: 1 / 0
  kSignalSoundPaused = 4097,    // reply 4097, value 1: the pause flag
  kSignalSetSoundPaused = 4098, // SetPaused(value 1 != 0); no reply
  kSignalSoundOff = 4099,       // reply 4099, value 1: the sound-off flag
  kSignalMusicVolume = 4100,    // reply 4100, value 1: the music volume
  kSignalSpeechVolume = 4101,   // reply 4101, value 1: the speech volume
  kSignalMovieVolume = 4102,    // reply 4102, value 1: the movie volume
  kSignalGlobalVolume = 4103,   // reply 4103, value 1: the global volume
  kSignalStartSound = 4104,     // StartSound(name, object, value 1..4); reply 4096, value 1: the id
  kSignalStopSound = 4111,      // StopSoundByName(name); no reply
  kSignalUpdateSounds = 4112,   // UpdateSounds; reply 4114, value 1: audio ready
  kSignalAudioReady = 4114,     // reply 4114, value 1: audio ready
};

// The record of a sound signal; a request and its reply have the same
// layout. The base's code is the request code, or in a reply the answer code
// (0 for none); its two values are not used.
struct TSignal : TSignalMessage {
  std::u16string text;  // not used by the sound interface
  std::u16string name;  // sound file name (4096, 4104, 4111)
  int32_t value1 = 0;   // request: volume (4104), pause state (4098); reply: the answer
  int32_t value2 = 0;   // request: balance (4104)
  int32_t value3 = 0;   // request: loop when not 0 (4104)
  int32_t value4 = 0;   // request: sound kind (4104)
  TPellucineObject* object = nullptr;  // request: the object the sound belongs to (4104)
};

class TSoundInterface : public TSignalSlot {
 public:
  TSoundInterface();
  // A sound code (4096-4114) sent as a TSignal record: answered as
  // HandleSignal(request, reply) does, `result` = the reply's value 1.
  void HandleSignal(const TSignalMessage& message, int32_t& result) final;
  // The reply code is 0 first; see ESoundSignal for the codes answered.
  void HandleSignal(const TSignal& request, TSignal& reply);
  ~TSoundInterface() override;

  virtual void SetPaused(bool paused) = 0;
  virtual void ResumeSound(int32_t id) = 0;
  virtual void ResumeSoundsOfKind(int32_t kind) = 0;
  virtual void PauseSound(int32_t id) = 0;
  virtual void PauseSoundsOfKind(int32_t kind) = 0;
  virtual void ResumeAllSounds() = 0;
  virtual void PauseAllSounds() = 0;
  virtual void RemoveAllSounds() = 0;
  // The started sound's id, -1 when it cannot be played.
  virtual int32_t PlaySoundFile(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb,
                                int32_t balance, bool loop, bool resident, int32_t fadeInMs, int32_t kind,
                                int32_t offsetMs) = 0;
  virtual bool StopSound(int32_t id) = 0;
  virtual void StopSoundByName(const std::u16string& name) = 0;
  virtual bool ToggleSoundPause(int32_t id) = 0;
  virtual int32_t GetSoundId(const std::u16string& name) = 0;
  virtual std::u16string GetSoundName(int32_t id) = 0;
  virtual bool SetSoundProperties(int32_t id, int32_t volumeDb, int32_t balance, int32_t kind, bool loop,
                                  int32_t offsetMs) = 0;
  virtual bool SetSoundPropertiesByName(const std::u16string& name, int32_t volumeDb, int32_t balance, int32_t kind,
                                        bool loop, int32_t offsetMs) = 0;
  virtual bool IsSoundPlaying(int32_t id) = 0;
  virtual bool IsSoundPlayingByName(const std::u16string& name) = 0;
  virtual bool IsSoundPaused(int32_t id) = 0;
  virtual int32_t GetSoundItemVolume(int32_t id) = 0;   // 0-100, -1 none
  virtual int32_t GetSoundItemBalance(int32_t id) = 0;  // -100..100, 0 none
  virtual int32_t GetSoundItemOffset(int32_t id) = 0;   // ms, -1 none
  virtual int32_t GetSoundItemDuration(int32_t id) = 0; // ms, -1 none
  virtual float GetSoundItemValue(int32_t id) = 0;
  virtual bool IsSoundItemLooping(int32_t id) = 0;
  virtual void StartBus(const TPelObjRef& bus, int32_t curve, int32_t fadeMs) = 0;
  virtual void StopBus(const TPelObjRef& bus, int32_t curve, int32_t fadeMs) = 0;
  virtual void SetActiveBuses(const std::vector<TPelObjRef>& buses) = 0;
  virtual void UpdateBuses() = 0;
  virtual void SetGame(TPellucine* database) = 0;
  virtual void RebindMixers() = 0;
  virtual void FadeSoundVolume(int32_t id, int32_t durationMs, int32_t targetDb, bool relative) = 0;
  virtual void FadeAllSounds(int32_t durationMs, int32_t targetPercent) = 0;
  virtual void ListSounds(std::vector<std::u16string>& lines) = 0;
  virtual void UpdateSounds() = 0;
  virtual bool IsAudioReady() = 0;
  // The five values exactly as SetVolumes got them, -1 included.
  virtual void ApplyVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) = 0;

  // The main loop's share of the bus voices, once per iteration after
  // UpdateBuses (voices of graphs with a script generator).
  virtual void SweepVoices() {}

  // The movie player, while a video plays: every SDL event is offered to it
  // first (true when it took it); closing ends the video at the next paint.
  // These and the movie calls below play through the movie player
  // (sound/movie/) unless an interface plays movies its own way.
  virtual bool HandleMovieEvent(const SDL_Event& event);
  virtual void CloseMovie();
  // Movies: opens and starts one (with the game's subtitle, audio-language,
  // encryption and pause-screen settings); false when it cannot be played.
  // UpdateMovie is the per-paint step: true while the movie goes on, false
  // once it has ended and is closed.
  virtual bool OpenMovie(const std::u16string& path);
  virtual bool UpdateMovie();
  // The full-screen video of the shell (the game's video settings and the
  // shell's calls).
  virtual bool OpenVideo(const std::u16string& path, const TVideoOpenOptions& options);
  virtual void PauseMovie();
  virtual void ResumeMovie();
  // A new, empty movie (listed among the open movies once opened).
  virtual std::unique_ptr<TMovie> CreateMovie();

  int32_t GetSoundVolume() const { return mSoundVolume; }
  int32_t GetMusicVolume() const { return mMusicVolume; }
  int32_t GetSpeechVolume() const { return mSpeechVolume; }
  int32_t GetMovieVolume() const { return mMovieVolume; }
  int32_t GetGlobalVolume() const { return mGlobalVolume; }
  void SetSoundOff(bool off) { mSoundOff = off; }
  bool IsSoundOff() const { return mSoundOff; }
  bool IsPaused() const { return mPaused; }
  // Each value in 0..100 replaces its category's volume (-1 keeps one);
  // ApplyVolumes then gets all five as passed.
  void SetVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global);
  // Kind 0 is background music: a name equal to the current music's (both
  // cut at "#", letter case counts) answers -1 and the music plays on;
  // otherwise the old music fades out over `fadeMs` while the new one fades
  // in, looping. Other kinds play as given (kind 3 resident). -1 while sound
  // is off or when the sound cannot be played.
  int32_t StartSound(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb, int32_t balance,
                     bool loop, int32_t kind, int32_t fadeMs, int32_t offsetMs);
  // Fades the current music out over 1000 ms or stops it at once; then no
  // music is current.
  void StopMusic(bool fade);
  int32_t GetMusicId() const { return mMusicId; }
  const std::u16string& GetMusicName() const { return mMusicName; }

 protected:
  bool mSoundOff = false;
  bool mPaused = false;
  TStopwatch mUpdateStopwatch;
  int32_t mMusicId = -1;
  std::u16string mMusicName;  // as passed to StartSound, not cut
  int32_t mSoundVolume = 100;
  int32_t mMusicVolume = 100;
  int32_t mSpeechVolume = 100;
  int32_t mMovieVolume = 100;
  int32_t mGlobalVolume = 100;
};

TSoundInterface& NeutralSoundInterface();
// The installed sound interface, else the neutral one.
TSoundInterface& SoundInterface();
