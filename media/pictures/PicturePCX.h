// TPicturePCX: PCX files decoded by the engine: one plane of 8-bit palette
// indices with the 256-colour palette at the end of the file, or three
// planes of red, green and blue; run-length encoded. A colour key
// (transparency 1) is applied while decoding.
#pragma once

#include <cstdint>
#include <memory>

#include "media/pictures/PictureFormat.h"

class TPictureStream;

class TPicturePCX : public TPictureFormat {
 public:
  TPicturePCX();
  ~TPicturePCX() override;

  bool ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) override;
  // False, with a log line naming the offset, when the data ends before the
  // last row.
  bool DecodeStream(TPictureStream& stream, TPictureMEM& picture) override;
  bool Close() override;

 private:
  bool Decode(TPictureMEM& picture);
  bool DecodePalette(TPictureMEM& picture);
  bool DecodePlanes(TPictureMEM& picture);

  TPictureStream* mStream = nullptr;  // the base's, from the header read to Close
  uint32_t mPalette[256] = {};
  uint8_t mPaletteMode = 0;
  uint8_t mHeader[128] = {};
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mBytesPerLine = 0;
};
