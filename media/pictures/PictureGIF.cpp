/*
 * Turns GIF data into texels in two steps that share members. The header step walks the blocks up
 * to the first image and keeps the palette, the size, the minimum code size and the offset of the
 * compressed data. The decode seeks to that offset and resets the bit reader, so it needs a
 * successful header read first. NextDataByte strips the sub-block lengths, ReadCode cuts the bytes
 * into codes, and Decode expands these into palette indices.
 */
#include "media/pictures/PictureGIF.h"

#include <cstring>
#include <vector>

#include "foundation/Log.h"
#include "media/pictures/PictureMem.h"
#include "media/pictures/PictureStream.h"
#include "storage/File.h"

namespace {

constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kTrailer = 0x3B;
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 4097;

// The low three bits n of the packed byte give 2 << n entries: 0 means 2 colours, 7 means 256, the
// most the buffers hold. Colours are packed as 0x00BBGGRR.
bool ReadColorTable(TPictureStream& in, uint8_t packed, uint32_t* palette) {
  const int entries = 2 << (packed & 7);
  uint8_t rgb[3 * 256];
  if (!in.ReadExact(rgb, static_cast<size_t>(entries) * 3)) return false;
  for (int i = 0; i < entries; ++i)
    palette[i] = rgb[3 * i] | rgb[3 * i + 1] << 8 | rgb[3 * i + 2] << 16;
  return true;
}

}  // namespace

TPictureGIF::TPictureGIF() : TPictureFormat(TPictureKind::kGIF) {}
TPictureGIF::~TPictureGIF() = default;

bool TPictureGIF::ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) {
  mStream = &stream;
  std::memset(mPalette, 0, sizeof mPalette);
  TPictureStream& in = *mStream;
  uint8_t screen[13];
  if (!in.ReadExact(screen, sizeof screen) || std::memcmp(screen, "GIF", 3) != 0) {
    in.LogProblem(u"GIF", u"no GIF signature");
    return false;
  }
  if ((screen[10] & 0x80) && !ReadColorTable(in, screen[10], mPalette)) {
    in.LogProblem(u"GIF", u"the colour table ends early");
    return false;
  }
  // Blocks up to the first image; extensions are skipped by their sub-blocks.
  for (;;) {
    uint8_t introducer = 0;
    if (!in.ReadByte(introducer)) {
      in.LogProblem(u"GIF", u"no image");
      return false;
    }
    if (introducer == kImageSeparator) break;
    if (introducer == kTrailer) {
      in.LogProblem(u"GIF", u"no image before the trailer");
      return false;
    }
    if (introducer != kExtensionIntroducer) continue;  // stray bytes between blocks
    uint8_t label = 0;
    uint8_t length = 0;
    if (!in.ReadByte(label)) length = 1;  // fails below
    while (in.ReadByte(length) && length != 0) {
      if (!in.Skip(length)) break;
    }
    if (length != 0 || in.AtEnd()) {
      in.LogProblem(u"GIF", u"an extension block ends early");
      return false;
    }
  }
  uint8_t descriptor[9];
  if (!in.ReadExact(descriptor, sizeof descriptor)) {
    in.LogProblem(u"GIF", u"the image descriptor ends early");
    return false;
  }
  // Low byte first: 0x40, 0x01 gives 320. The position in bytes 0 to 3 is ignored.
  mImageWidth = descriptor[4] | descriptor[5] << 8;
  mImageHeight = descriptor[6] | descriptor[7] << 8;
  mInterlaced = (descriptor[8] & 0x40) ? 1 : 0;
  // The local table overwrites the global one from entry 0; entries past its end keep their global
  // colours.
  if ((descriptor[8] & 0x80) && !ReadColorTable(in, descriptor[8], mPalette)) {
    in.LogProblem(u"GIF", u"the local colour table ends early");
    return false;
  }
  if (!in.ReadByte(mMinimumCodeSize) || mMinimumCodeSize < 2 || mMinimumCodeSize > 9) {
    in.LogProblem(u"GIF", u"a minimum code size outside 2 to 9");
    return false;
  }
  if (!IsPictureSizeAllowed(mImageWidth, mImageHeight)) {
    in.LogProblem(u"GIF", u"the size is beyond the picture memory limit");
    return false;
  }
  mDataStart = in.Tell();
  width = mImageWidth;
  height = mImageHeight;
  return true;
}

// The end is latched in mDataEnded, so later calls do not take the bytes behind the terminator for
// a new sub-block.
bool TPictureGIF::NextDataByte(uint8_t& value) {
  if (mDataEnded) return false;
  if (mBytesLeft == 0) {
    uint8_t length = 0;
    if (!mStream->ReadByte(length) || length == 0) {
      mDataEnded = true;
      return false;
    }
    mBytesLeft = length;
  }
  if (!mStream->ReadByte(value)) {
    mDataEnded = true;
    return false;
  }
  --mBytesLeft;
  return true;
}

// Codes are packed from the lowest bit up and may span bytes. With a width of 3, byte 0x8C yields
// 4, then 1, and its last two bits wait for the next byte. At most 11 + 8 bits are held, which
// fits the buffer.
int TPictureGIF::ReadCode() {
  while (mBitCount < mCodeSize) {
    uint8_t byte = 0;
    if (!NextDataByte(byte)) return -1;
    mBitBuffer |= static_cast<uint32_t>(byte) << mBitCount;
    mBitCount += 8;
  }
  const int code = static_cast<int>(mBitBuffer & ((1u << mCodeSize) - 1));
  mBitBuffer >>= mCodeSize;
  mBitCount -= mCodeSize;
  return code;
}

bool TPictureGIF::DecodeStream(TPictureStream& stream, TPictureMEM& picture) {
  // Load can pass another stream than the one the header was read from, so the pointer is taken
  // again.
  mStream = &stream;
  return Decode(picture);
}

bool TPictureGIF::Decode(TPictureMEM& picture) {
  if (!mStream || !picture.GetPixels() || picture.GetPixelWidth() != mImageWidth ||
      picture.GetPixelHeight() != mImageHeight)
    return false;
  mStream->Seek(mDataStart);
  mBitBuffer = 0;
  mBitCount = 0;
  mBytesLeft = 0;
  mDataEnded = false;

  const int clearCode = 1 << mMinimumCodeSize;
  const int endCode = clearCode + 1;
  const int firstFree = clearCode + 2;
  std::vector<uint16_t> prefix(kTableSize, 0);
  std::vector<uint8_t> suffix(kTableSize, 0);
  std::vector<uint8_t> stack(kTableSize + 1);
  mCodeSize = mMinimumCodeSize + 1;
  int limit = 1 << mCodeSize;
  int nextFree = firstFree;
  int previous = 0;
  uint8_t first = 0;

  const bool keyed = picture.GetTransparency() == TSprite::eTransparencyColorKey;
  const uint32_t key = static_cast<uint32_t>(picture.GetTransparentColor()) & 0xFFFFFF;
  const int32_t texelBytes = picture.GetBytesPerTexel();
  const int32_t width = mImageWidth;
  const int32_t height = mImageHeight;
  int32_t column = 0;
  int32_t row = 0;
  int pass = 1;
  uint8_t* rowStart = picture.GetRow(0);
  bool complete = width == 0 || height == 0;

  // Writes one texel; false once the image is complete.
  auto put = [&](uint8_t index) {
    const uint32_t color = mPalette[index];
    picture.SetPixel(rowStart + static_cast<size_t>(column) * texelBytes, color & 0xFF,
                     (color >> 8) & 0xFF, (color >> 16) & 0xFF, keyed && color == key ? 0 : 255);
    if (++column < width) return true;
    column = 0;
    if (!mInterlaced) {
      ++row;
    } else {
      static const int kStep[] = {0, 8, 8, 4, 2};
      static const int kStart[] = {0, 0, 4, 2, 1};
      // Interlaced rows come in four passes. With height 5 the order is 0, 4, 2, 1, 3. The loop
      // below, rather than a single test, skips passes that have no row in a low picture: height 3
      // has no row 4 and goes from 0 to 2.
      row += kStep[pass];
      while (row >= height && pass < 4) row = kStart[++pass];
    }
    if (row >= height) {
      complete = true;
      return false;
    }
    rowStart = picture.GetRow(row);
    return true;
  };

  while (!complete) {
    int code = ReadCode();
    if (code < 0 || code == endCode) break;
    if (code == clearCode) {
      mCodeSize = mMinimumCodeSize + 1;
      limit = 1 << mCodeSize;
      nextFree = firstFree;
      do {
        code = ReadCode();
      } while (code == clearCode);
      if (code < 0 || code == endCode) break;
      if (code >= nextFree) code = 0;
      previous = code;
      first = static_cast<uint8_t>(code);
      put(first);
      continue;
    }
    const int read = code;
    int depth = 0;
    // A code not yet in the table stands for the previous string plus that string's own first
    // index. For indices 1 1 1 with a minimum size of 2, the codes 1, 6 arrive while 6 is still
    // free, and 6 expands to 1 1. The index is stacked first because the stack is popped from the
    // top, so it comes out last.
    if (code >= nextFree) {
      stack[depth++] = first;
      code = previous;
    }
    while (code >= firstFree && depth < kTableSize) {
      stack[depth++] = suffix[code];
      code = prefix[code];
    }
    if (depth >= kTableSize) break;  // a corrupt table that loops
    stack[depth++] = static_cast<uint8_t>(code);
    // The new entry is the previous string plus the first index of the current one. At 4096
    // entries the table stays as it is until a clear code.
    if (nextFree < limit) {
      suffix[nextFree] = static_cast<uint8_t>(code);
      prefix[nextFree] = static_cast<uint16_t>(previous);
      ++nextFree;
    }
    // With a minimum size of 2, entries 6 and 7 fill the 3-bit range; the next code is then read
    // with 4 bits.
    if (nextFree >= limit && mCodeSize < kMaxCodeBits) {
      limit <<= 1;
      ++mCodeSize;
    }
    first = static_cast<uint8_t>(code);
    previous = read < kTableSize ? read : 0;
    while (depth > 0 && put(stack[--depth])) {
    }
  }
  // An end code before the last texel is a failure too.
  if (!complete) {
    mStream->LogProblem(u"GIF", u"the image data ends early");
    return false;
  }
  return true;
}

bool TPictureGIF::Close() {
  // The base frees the stream, so the borrowed pointer is dropped first.
  mStream = nullptr;
  return TPictureFormat::Close();
}
