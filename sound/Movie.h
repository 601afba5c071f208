// TMovie: the one object through which the rest of the system plays a movie
// file (the game control's full-screen movie, the Lua graphics library, the
// script class, a scene object's movie component). Made by the sound
// interface (TSoundInterface::CreateMovie); the caller owns it, calls Close
// and then deletes it through the virtual destructor. Every movie is listed
// in MovieOpenList from its construction until Close (or its destruction).
//
// Operations on a movie without player state (before Init, after Close, or
// when it could not start) do nothing and answer false or 0.
//
// Main thread only; an open movie runs its own reader, decoder and audio
// threads behind this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Geometry.h"

class TFontManager;
class TSoundInterface;
struct TScriptObject;
union SDL_Event;

// What Open takes besides the path: the game's video settings as its data
// holds them (a subtitle position of (-1, -1) and empty languages are the
// player's defaults) and the object id of the subtitle font (-1 for none).
struct TMovieOpenOptions {
  std::function<void()> onEnd;  // none: nothing is called
  TFontManager* fonts = nullptr;
  TPoint subtitlePosition{-1, -1};
  std::u16string subtitleLanguage;
  std::u16string audioLanguage;
  int32_t subtitleFont = -1;
  // The movie volume (the smaller of its movie and global volumes); none:
  // the volume of the last movie opened with one.
  TSoundInterface* sound = nullptr;
  // The movie's part file is stored with its start enciphered (the movie
  // password of the movie settings).
  bool encrypted = false;
  TSize videoSize;  // the picture size until the first picture is decoded
  bool blackScreenAfter = false;
  std::function<void()> drawPausePicture;  // empty: no pause picture
};

class TMovie {
 public:
  TMovie();
  virtual ~TMovie();
  TMovie(const TMovie&) = delete;
  TMovie& operator=(const TMovie&) = delete;

  // Allocates the player state.
  virtual bool Init(bool withAudio) = 0;
  virtual void PrepareOpen() {}
  // Opens the file (from the data package when needed) and starts its
  // threads; false when no player runs.
  virtual bool Open(const std::u16string& path, const TMovieOpenOptions& options) = 0;
  // 0 opaque, 1 additive, 2 multiplied by the picture's colour.
  virtual void SetBlendMode(int32_t mode) = 0;
  virtual void SetLoop(bool loop) = 0;
  // Pixel size; 0 without player state.
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Stores the draw rectangle and runs one player pass that draws into the
  // client's frame; false (the movie closed) once the movie has ended.
  // x = -1: letterboxed position; width -1: own size, -2: letterboxed size.
  virtual bool Draw(float x, float y, float width, float height) = 0;
  // One pass of a self-painting movie (each picture a frame of its own);
  // false (the movie closed) once it has ended.
  virtual bool Update() { return false; }
  // True when the player took the event.
  virtual bool HandleEvent(const SDL_Event& /*event*/) { return false; }
  // Leaves MovieOpenList, stops the threads and frees the player state.
  virtual void Close() = 0;
  virtual void Pause() {}
  virtual void Resume() {}
  // Ignored while an earlier seek is pending.
  virtual void Seek(float /*seconds*/) {}
  // Seconds; 0 without player state.
  virtual float GetTime() const { return 0.0f; }
  virtual float GetDuration() const { return 0.0f; }
  virtual void SetColor(uint8_t /*r*/, uint8_t /*g*/, uint8_t /*b*/, uint8_t /*a*/) {}
  // Red, green, blue, alpha.
  virtual const uint8_t* GetColor() const;
  virtual bool GetBlendFlag() const { return false; }
  virtual bool IsLooping() const { return false; }

  // Called after each displayed picture: the interfaces first, then the
  // developer windows. The event callback is held for the owner.
  std::function<void()> developerWindowCallback;
  std::function<void()> interfaceCallback;
  std::function<void(const SDL_Event&)> eventCallback;
  std::u16string callStack;   // where the movie was made
  std::u16string openedFile;  // the file the player reads
  std::u16string moviePath;   // as given to Open

  // The pending end callback: a script object (one reference held) and a
  // Lua registry reference (-1 for none); whoever runs or drops the
  // callback clears both.
  TScriptObject* endCallbackObject = nullptr;
  int32_t endCallbackLuaReference = -1;
};

// Every movie constructed and not yet closed or destroyed, in construction
// order (main thread).
const std::vector<TMovie*>& MovieOpenList();
// Close: the first entry equal to the movie leaves the list.
void LeaveMovieOpenList(const TMovie* movie);
