// TMovie: a movie as the scene runtime and the actions draw it (an object
// movie, a movie on an entity). Made by the sound interface
// (TSoundInterface::CreateMovie); the caller owns it and deletes it through
// the virtual destructor after Close. Until the movie player exists the
// neutral sound interface hands out movies that never open: no size, nothing
// drawn.
//
// Main thread only; an open movie runs its own reader, decoder and audio
// threads behind this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Geometry.h"

class TFontManager;
struct TScriptObject;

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
};

class TMovie {
 public:
  virtual ~TMovie() = default;
  // Allocates the player state.
  virtual bool Init(bool withAudio) = 0;
  // Opens the file (from the data package when needed) and starts its
  // threads; false when it cannot be played.
  virtual bool Open(const std::u16string& path, const TMovieOpenOptions& options) = 0;
  virtual void SetBlendMode(int32_t mode) = 0;
  virtual void SetLoop(bool loop) = 0;
  // Pixel size; 0 without player state.
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Stores the draw rectangle and runs one player update; false once the
  // movie has ended.
  virtual bool Draw(float x, float y, float width, float height) = 0;
  // Leaves the open movies, deletes its temporary file, stops its threads
  // and frees the player state.
  virtual void Close() = 0;

  // The pending end callback: a script object (one reference held) and a
  // Lua registry reference (-1 for none); whoever runs or drops the
  // callback clears both.
  TScriptObject* endCallbackObject = nullptr;
  int32_t endCallbackLuaReference = -1;
};
