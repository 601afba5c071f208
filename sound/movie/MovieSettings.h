// The movie settings: one record for the process, replaced field by field by
// each movie's Open (the last settings win, as every movie shares them) and
// read by the players on the main thread; the fields the audio output
// threads read are atomic.
//
// The movie password keys the transform of movie part files stored with
// their start enciphered; it is the one the game packages were made with,
// given by the game (or a test), never a text of the program. Empty: part
// files are read as they are.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Geometry.h"

class TSignalSlot;

struct TMovieSettings {
  TSignalSlot* fonts = nullptr;  // draws subtitles; none while null
  int32_t subtitleFont = -1;
  TPoint subtitlePosition{-1, -1};  // (-1, -1): centred, 100 pixels above the bottom
  std::u16string subtitleLanguage;
  std::u16string audioLanguage;
  TSize videoSize;
  std::function<void()> drawPausePicture;  // empty: no pause picture
  std::u16string password;
  // Percent (the smaller of the movie and global volumes); gain = volume / 100.
  std::atomic<int32_t> volume{100};
  // The sound interface is paused (window without focus): movie sound at gain 0.
  std::atomic<bool> soundPaused{false};
  // Space pauses and resumes a movie; written by the Lua host.
  std::atomic<bool> pauseAllowed{true};
  // The open movies that have SDL ignore window-manager and user events, and
  // the states the first found: the last to close gives them back, whatever
  // the order the movies close in.
  int32_t eventStateHolders = 0;
  uint8_t systemEventState = 0;
  uint8_t userEventState = 0;
};

TMovieSettings& MovieSettings();
