// TSignalSlot: the one-call message interface between the player's
// long-lived services (the master control, the sound interface, the font
// manager). A sender hands a record whose first field is its int32 code;
// the receiver sets the result to 0 first and answers only the codes it knows.
//
// A code that needs more than two numbers has a record of its own that
// derives from TSignalMessage; each such code names exactly one record type,
// so a receiver casts down by the code alone. Send those codes only with
// their record (TSubtitleSignal for kSignalDrawSubtitles).
//
// Main thread only; records are borrowed for the call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct TSignalMessage {
  int32_t code = 0;
  int32_t values[2] = {0, 0};
};

class TSignalSlot {
 public:
  // `result` is set to 0 first.
  virtual void HandleSignal(const TSignalMessage& message, int32_t& result) = 0;

  virtual ~TSignalSlot() = default;
};

// Subtitles of a playing movie: the text (lines split at line feeds) drawn
// centred on (x, y) with the font whose data object has `fontId`.
inline constexpr int32_t kSignalDrawSubtitles = 8196;

struct TSubtitleSignal : TSignalMessage {
  TSubtitleSignal(std::u16string text_, int32_t x_, int32_t y_, int32_t fontId_)
      : TSignalMessage{kSignalDrawSubtitles, {0, 0}}, text(std::move(text_)), x(x_), y(y_), fontId(fontId_) {}

  std::u16string text;
  int32_t x = 0;
  int32_t y = 0;
  int32_t fontId = -1;
};
