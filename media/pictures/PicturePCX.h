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

  bool ReadHeader(TFile& file, int32_t& width, int32_t& height) override;
  bool ReadHeaderFromMemory(const uint8_t* data, size_t size, int32_t& width,
                            int32_t& height) override;
  bool DecodeFromMemory(TPictureMEM& picture) override;
  // False, with a log line naming the offset, when the data ends before the
  // last row.
  bool Load(TFile& file, TPictureMEM& picture) override;
  bool Close() override;

 private:
  bool ReadHeaderFrom(std::unique_ptr<TPictureStream> stream, int32_t& width, int32_t& height);
  bool Decode(TPictureMEM& picture);
  bool DecodePalette(TPictureMEM& picture);
  bool DecodePlanes(TPictureMEM& picture);

  std::unique_ptr<TPictureStream> mStream;
  uint32_t mPalette[256] = {};
  uint8_t mPaletteMode = 0;
  uint8_t mHeader[128] = {};
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mBytesPerLine = 0;
};
