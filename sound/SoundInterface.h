// The sound interface as the scene runtime, the actions and the shell call
// it: sounds and music by path and by sound id, the request operation, the
// volume settings, the voices' per-frame upkeep and the movie player. The sound subsystem's player fills the
// `sound` slot of the services record (foundation/Services.h);
// SoundInterface() answers it or, while there is none, the neutral one,
// which plays nothing but keeps the volumes it is given (so they are written
// back as they were read).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "sound/Movie.h"

class TPellucineGame;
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

// A request to the sound interface (HandleRequest) and its answer.
struct TSoundRequest {
  enum ECode : int32_t {
    kFilePlaying = 4096,     // answer value 0: the path's file does not play
    kSoundDisabled = 4099,   // answer value non-zero: sound output is off
    kStartSound = 4104,      // answer value: the sound id, -1 while sound is off
    kStopFile = 4111,        // stops the sound of the path's file
    kAudioAvailable = 4114,  // answer value non-zero: audio output exists
  };
  int32_t code = 0;
  std::u16string path;
  int32_t volume = 100;
  int32_t balance = 0;
  bool loop = false;
  int32_t kind = 0;
  TPelObjRef object;
};
struct TSoundAnswer {
  int32_t code = 0;
  int32_t value = 0;
};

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
  // These and the movie calls below play through the movie player
  // (sound/movie/) unless an interface plays movies its own way.
  virtual bool HandleMovieEvent(const SDL_Event& event);
  virtual void CloseMovie();
  // The game's volume categories, read once the game is loaded.
  virtual void ReadVolumeCategories(TPellucineGame& /*game*/) {}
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

  // Scene changes: every sound fades to `level` percent over `ms`; the
  // scene's audio buses (its SceneAudioBusses as listed); the music stops,
  // fading out when `fade` is set.
  virtual void FadeAllSounds(int32_t /*ms*/, int32_t /*level*/) {}
  virtual void SetSceneAudioBuses(const std::vector<TPelObjRef>& /*buses*/) {}
  virtual void StopMusic(bool /*fade*/) {}

  // The request operation; the neutral answer: nothing plays, sound output
  // is off, no audio output exists, a start gives -1.
  virtual void HandleRequest(const TSoundRequest& request, TSoundAnswer& answer);
  // Starts the path's sound for an object; the sound id, -1 when nothing
  // plays. Kind 0 is background music: the same file (name cut at "#") keeps
  // playing, else the playing music fades out over `fadeMs` and the new one
  // starts looping.
  virtual int32_t StartSound(const std::u16string& /*path*/, const TPelObjRef& /*object*/, int32_t /*volume*/,
                             int32_t /*balance*/, bool /*loop*/, int32_t /*kind*/, int32_t /*fadeMs*/,
                             int32_t /*value*/) {
    return -1;
  }
  // By sound id: change the parameters, read one, fade to a level in
  // decibels (target gain 10^(dB/20)) over `ms`, stop, the play position in
  // ms (-1 when the id does not play).
  virtual void ChangeSound(int32_t /*id*/, int32_t /*volume*/, int32_t /*balance*/, bool /*flagA*/, bool /*flagB*/,
                           int32_t /*value*/) {}
  virtual int32_t GetSoundParameter(int32_t /*id*/, int32_t /*parameter*/) { return 0; }
  virtual void FadeSound(int32_t /*id*/, float /*decibels*/, int32_t /*ms*/) {}
  virtual void StopSound(int32_t /*id*/) {}
  virtual int32_t GetSoundPosition(int32_t /*id*/) { return -1; }
  // Changes the parameters of a playing file (normalised path).
  virtual void ChangePlayingFile(const std::u16string& /*path*/, float /*decibels*/, int32_t /*balance*/,
                                 int32_t /*value*/) {}
  // Re-maps every sound to the audio bus the game's bus fields name.
  virtual void RemapSoundsToBusses() {}
  // A new, empty movie (listed among the open movies once opened).
  virtual std::unique_ptr<TMovie> CreateMovie();
};

TSoundInterface& NeutralSoundInterface();
// The installed sound interface, else the neutral one.
TSoundInterface& SoundInterface();
