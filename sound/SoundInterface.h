// The sound interface as the scene runtime, the actions and the shell call
// it: sounds and music by path, the volume settings, the voices' per-frame
// upkeep and the movie player. The sound subsystem's player fills the
// `sound` slot of the services record (foundation/Services.h);
// SoundInterface() answers it or, while there is none, the neutral one,
// which plays nothing but keeps the volumes it is given (so they are written
// back as they were read).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class TPellucineGame;
union SDL_Event;

class TSoundInterface {
 public:
  virtual ~TSoundInterface() = default;
  virtual void Update() = 0;
  // Kind 0 is background music.
  virtual void StartSound(const std::u16string& path, int32_t volume, int32_t balance, bool loop, int32_t kind,
                          int32_t fadeMs) = 0;
  virtual void StopSoundFile(const std::u16string& path) = 0;
  virtual void StopAndDeleteAll() = 0;
  // Each value applied only when 0-100 (-1 keeps one).
  virtual void SetVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) = 0;
  virtual int32_t GetMusicVolume() const = 0;
  virtual int32_t GetSoundVolume() const = 0;
  virtual int32_t GetSpeechVolume() const = 0;
  virtual int32_t GetMovieVolume() const = 0;
  virtual int32_t GetGlobalVolume() const = 0;
  virtual void SetSoundOff(bool off) = 0;
  // The main loop pauses every sound while the window has no focus and
  // resumes them with it; once a frame it updates the voices (freeing those
  // retired before) and retires the finished ones.
  virtual void PauseAll() {}
  virtual void ResumeAll() {}
  virtual void UpdateVoices() {}
  virtual void RetireFinishedVoices() {}
  // The movie player, while a video plays: every SDL event is offered to it
  // first (true when it took it); closing ends the video at the next paint.
  virtual bool HandleMovieEvent(const SDL_Event& /*event*/) { return false; }
  virtual void CloseMovie() {}
  // The game's volume categories, read once the game is loaded.
  virtual void ReadVolumeCategories(TPellucineGame& /*game*/) {}
  // Movies: opens and starts one (with the game's subtitle, audio-language,
  // encryption and pause-screen settings); false when it cannot be played.
  // UpdateMovie is the per-paint step: true while the movie goes on, false
  // once it has ended and is closed. Without a movie player nothing plays.
  virtual bool OpenMovie(const std::u16string& /*path*/) { return false; }
  virtual bool UpdateMovie() { return false; }
};

TSoundInterface& NeutralSoundInterface();
// The installed sound interface, else the neutral one.
TSoundInterface& SoundInterface();
