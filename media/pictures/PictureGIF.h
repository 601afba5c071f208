// TPictureGIF: the first image of a GIF file, decoded by the engine (LZW,
// interlaced or not) with its global or local colour table. Extension blocks
// are skipped by their sub-block structure; the file's own transparency is
// not used: a colour key (transparency 1) gives alpha 0 where the colour
// matches.
#pragma once

#include <cstdint>
#include <memory>

#include "media/pictures/PictureFormat.h"

class TPictureStream;

class TPictureGIF : public TPictureFormat {
 public:
  TPictureGIF();
  ~TPictureGIF() override;

  bool ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) override;
  // False, with a log line naming the offset, when the data ends before
  // every texel was written.
  bool DecodeStream(TPictureStream& stream, TPictureMEM& picture) override;
  bool Close() override;

 private:
  bool Decode(TPictureMEM& picture);
  // The next byte of the image data; false at the end of the data (the
  // zero-length block or the end of the file).
  bool NextDataByte(uint8_t& value);
  // The next LZW code of the current width; -1 at the end of the data.
  int ReadCode();

  TPictureStream* mStream = nullptr;  // the base's, from the header read to Close
  uint64_t mDataStart = 0;
  int32_t mImageWidth = 0;
  int32_t mImageHeight = 0;
  uint8_t mInterlaced = 0;
  uint8_t mMinimumCodeSize = 0;
  int32_t mCodeSize = 0;
  uint32_t mBitBuffer = 0;
  int32_t mBitCount = 0;
  int32_t mBytesLeft = 0;  // in the current data sub-block
  bool mDataEnded = false;
  uint32_t mPalette[256] = {};
};
