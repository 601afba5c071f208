/*
 * Decodes run-length encoded PCX pictures, either one plane of palette indexes or three colour
 * planes, into the rows of a TPictureMEM. ReadStreamHeader has to come first: it sets the size,
 * the bytes per line and the palette that the decoders rely on. Decode then checks the target,
 * clears columns the data cannot reach and hands over to DecodePalette or DecodePlanes. These
 * differ at line ends: DecodePalette cuts a run there, DecodePlanes carries it on.
 */
#include "media/pictures/PicturePCX.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Log.h"
#include "media/pictures/PictureMem.h"
#include "media/pictures/PictureStream.h"
#include "storage/File.h"

namespace {

constexpr uint64_t kHeaderBytes = 128;
constexpr uint64_t kPaletteBlock = 769;  // marker 12 + 256 x RGB
constexpr uint8_t kPaletteMarker = 12;

// Low byte first: the bytes 0x40 0x01 give 0x140, or 320.
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The colour key as the decoders compare it.
struct TKey {
  bool active = false;
  uint8_t r = 0, g = 0, b = 0;
  // Red sits in the lowest byte of the key: 0xFF8000 means r 0, g 128, b 255. Without colour-key
  // transparency active stays false, so black pixels do not match the zero defaults.
  explicit TKey(const TPictureMEM& picture) {
    if (picture.GetTransparency() != TSprite::eTransparencyColorKey) return;
    const uint32_t key = static_cast<uint32_t>(picture.GetTransparentColor());
    active = true;
    r = key & 0xFF;
    g = (key >> 8) & 0xFF;
    b = (key >> 16) & 0xFF;
  }
  bool Matches(uint8_t red, uint8_t green, uint8_t blue) const {
    return active && red == r && green == g && blue == b;
  }
};

}  // namespace

TPicturePCX::TPicturePCX() : TPictureFormat(TPictureKind::kPCX) {}
TPicturePCX::~TPicturePCX() = default;

bool TPicturePCX::ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) {
  mStream = &stream;
  TPictureStream& in = *mStream;
  if (!in.ReadExact(mHeader, kHeaderBytes)) {
    in.LogProblem(u"PCX", u"the header ends early");
    return false;
  }
  // Both bounds are inclusive, so 0 to 319 gives 320. The mask keeps 16 bits: a maximum of 5 below
  // a minimum of 10 gives 65532, which the size check below has to judge.
  mWidth = static_cast<int32_t>((Le16(mHeader + 8) - Le16(mHeader + 4) + 1) & 0xFFFF);
  mHeight = static_cast<int32_t>((Le16(mHeader + 10) - Le16(mHeader + 6) + 1) & 0xFFFF);
  mBytesPerLine = static_cast<int32_t>(Le16(mHeader + 66));
  // Any plane count other than 1 is decoded as three planes.
  mPaletteMode = mHeader[65] == 1 ? 1 : 0;
  if (mBytesPerLine == 0) {
    // Nothing would ever complete a line.
    in.LogProblem(u"PCX", u"0 bytes per line");
    return false;
  }
  if (!IsPictureSizeAllowed(mWidth, mHeight)) {
    in.LogProblem(u"PCX", u"the size is beyond the picture memory limit");
    return false;
  }
  if (mPaletteMode) {
    uint8_t marker = 0;
    uint8_t colors[768];
    // The length test comes first because the unsigned subtraction would wrap on a file shorter
    // than 769 bytes. The smallest length accepted is 128 + 769 = 897.
    if (in.Length() < kHeaderBytes + kPaletteBlock || !in.Seek(in.Length() - kPaletteBlock) ||
        !in.ReadByte(marker) || marker != kPaletteMarker || !in.ReadExact(colors, sizeof colors)) {
      in.LogProblem(u"PCX", u"no 256-colour palette");
      return false;
    }
    for (int i = 0; i < 256; ++i)
      mPalette[i] = colors[3 * i] | colors[3 * i + 1] << 8 | colors[3 * i + 2] << 16;
    // The pixel data ends where the palette block starts.
    in.Limit(in.Length() - kPaletteBlock);
  }
  in.Seek(kHeaderBytes);
  width = mWidth;
  height = mHeight;
  return true;
}

bool TPicturePCX::DecodeStream(TPictureStream& stream, TPictureMEM& picture) {
  mStream = &stream;
  return Decode(picture);
}

bool TPicturePCX::Decode(TPictureMEM& picture) {
  if (!mStream || !picture.GetPixels() || picture.GetPixelWidth() != mWidth ||
      picture.GetPixelHeight() != mHeight)
    return false;
  mStream->Seek(kHeaderBytes);
  // Lines shorter than the picture leave columns no value reaches: they are
  // transparent black (zero bytes in every layout), never what the memory
  // held before.
  const size_t texelBytes = static_cast<size_t>(picture.GetBytesPerTexel());
  // With 96 bytes per line, a width of 100 and 4 bytes per texel, this clears 16 bytes from offset
  // 384 of each row.
  for (int32_t row = 0; row < mHeight && mBytesPerLine < mWidth; ++row)
    std::memset(picture.GetRow(row) + static_cast<size_t>(mBytesPerLine) * texelBytes, 0,
                static_cast<size_t>(mWidth - mBytesPerLine) * texelBytes);
  const bool ok = mPaletteMode ? DecodePalette(picture) : DecodePlanes(picture);
  if (!ok) mStream->LogProblem(u"PCX", u"the data ends early");
  return ok;
}

bool TPicturePCX::DecodePalette(TPictureMEM& picture) {
  TPictureStream& in = *mStream;
  const TKey key(picture);
  const int32_t texelBytes = picture.GetBytesPerTexel();
  int32_t column = 0;
  int32_t row = 0;
  uint8_t* rowStart = picture.GetRow(0);
  while (row < mHeight) {
    uint8_t value = 0;
    if (!in.ReadByte(value)) return false;
    int count = 1;
    // Two set top bits mark a run and the low six give its length: 0xC5 0x07 is five pixels of
    // index 7. An index of 0xC0 or more therefore needs a run even for one pixel. A run of length
    // 0 consumes its value and writes nothing.
    const bool run = (value & 0xC0) == 0xC0;
    if (run) {
      count = value & 0x3F;
      if (!in.ReadByte(value)) return false;
    }
    const uint32_t color = mPalette[value];
    const uint8_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    const bool keyed = key.Matches(r, g, b);
    for (int i = 0; i < count; ++i) {
      // column counts bytes of the file's line; padding beyond the picture's width is consumed but
      // not written.
      if (column < mWidth) {
        uint8_t* p = rowStart + static_cast<size_t>(column) * texelBytes;
        // A keyed run becomes transparent black; a keyed single byte keeps
        // its colour with alpha 0.
        if (keyed && run)
          picture.SetPixel(p, 0, 0, 0, 0);
        else
          picture.SetPixel(p, r, g, b, keyed ? 0 : 255);
      }
      if (++column == mBytesPerLine) {
        column = 0;
        rowStart = picture.GetRow(++row);
        break;  // a run ends with its line
      }
    }
  }
  return true;
}

bool TPicturePCX::DecodePlanes(TPictureMEM& picture) {
  TPictureStream& in = *mStream;
  const TKey key(picture);
  const size_t lineBytes = static_cast<size_t>(mBytesPerLine);
  // Holds one line of all three planes, because a row can be written only once its blue plane is
  // complete.
  std::vector<uint8_t> lines(3 * lineBytes);
  int plane = 0;
  size_t column = 0;
  int32_t row = 0;
  while (row < mHeight) {
    uint8_t value = 0;
    if (!in.ReadByte(value)) return false;
    int count = 1;
    if ((value & 0xC0) == 0xC0) {
      count = value & 0x3F;
      if (!in.ReadByte(value)) return false;
    }
    // Runs go on across planes and lines.
    for (int i = 0; i < count && row < mHeight; ++i) {
      // With 4 bytes per line, a run of 6 starting at red column 2 fills red 2 and 3, then green 0
      // to 3.
      lines[plane * lineBytes + column] = value;
      if (++column < lineBytes) continue;
      column = 0;
      if (++plane < 3) continue;
      plane = 0;
      uint8_t* p = picture.GetRow(row);
      const size_t visible = std::min<size_t>(lineBytes, static_cast<size_t>(mWidth));
      for (size_t x = 0; x < visible; ++x) {
        const uint8_t r = lines[x], g = lines[lineBytes + x], b = lines[2 * lineBytes + x];
        // Unlike a keyed run in DecodePalette, a keyed pixel here keeps its colour.
        p = picture.SetPixel(p, r, g, b, key.Matches(r, g, b) ? 0 : 255);
      }
      ++row;
    }
  }
  return true;
}

bool TPicturePCX::Close() {
  mStream = nullptr;
  return TPictureFormat::Close();
}
