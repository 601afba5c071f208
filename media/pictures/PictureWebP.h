// TPictureWebP: WebP through libwebp. The header step reads the size from
// the first 30 bytes for "VP8X" and "VP8 " files and asks libwebp for the
// features of any other file (read whole); Load decodes the whole file into
// the picture; Save writes a lossy file (quality 85, sharp YUV) through a
// writer that checks every write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/pictures/PictureFormat.h"

class TPictureStream;

class TPictureWebP : public TPictureFormat {
 public:
  TPictureWebP() : TPictureFormat(TPictureKind::kWebP) {}

  bool ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) override;
  // A memory block: decodes the block of the header read, no premultiplying.
  // A file: reads it whole and premultiplies when the picture asks.
  bool DecodeStream(TPictureStream& stream, TPictureMEM& picture) override;
  bool Close() override;
  bool Save(const std::u16string& path, const TPictureMEM& picture, int32_t width, int32_t height,
            int32_t bytesPerTexel, bool hasAlpha) override;

 private:
  // The whole file into mOwned (deciphered where the entry says so).
  bool ReadWhole(TPictureStream& stream, std::u16string& name);
  // The whole file and the block's size (mWidth, mHeight); a refused block is
  // logged with its first bytes and released.
  bool ReadWholeAndFeatures(TPictureStream& stream, std::u16string& name);
  // The size of a memory block through libwebp's features.
  bool ReadMemoryHeader(TPictureStream& stream, int32_t& width, int32_t& height);
  void ReleaseData();
  // Logs the refusal of a block with its first bytes.
  void LogRefused(const std::u16string& path, int status) const;
  bool DecodeInto(TPictureMEM& picture, bool premultiply);

  int32_t mSize = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  const uint8_t* mData = nullptr;  // mOwned's bytes or the caller's block
  std::vector<uint8_t> mOwned;
};

// The lines of the hex dump of a refused WebP block: offsets 0, 10, ... while
// offset + 10 stays below min(size, 200); "%08x " offset, ten "%02x " bytes,
// the ten bytes as characters (signed values below 32 as ".").
std::vector<std::string> WebPDumpLines(const uint8_t* data, size_t size);
