/*
 * Reads, decodes and writes WebP pictures through libwebp. For a file, the header step takes the
 * size from fixed byte positions where it can, and decoding later reads the whole file itself. For
 * a memory stream, the header step leaves mData pointing at the stream's block and decoding works
 * on that block, so the header step has to come first. mData, mSize and mOwned describe the one
 * compressed block at hand; mWidth and mHeight are the size the target picture has to match.
 * Saving touches none of this state.
 */
#include "media/pictures/PictureWebP.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureMem.h"
#include "media/pictures/PictureStream.h"
#include "storage/File.h"

namespace {

// The last byte the header step looks at is number 29: the VP8X height takes bytes 27 to 29, the
// VP8 height bytes 28 and 29.
constexpr size_t kHeadBytes = 30;
// Checked for VP8X only, whose 24-bit fields reach 16777216; the 14-bit sides of a VP8 frame end
// at 16383.
constexpr int32_t kMaxHeadSide = 19999;
constexpr size_t kDumpLimit = 200;
constexpr size_t kDumpLineBytes = 10;
constexpr float kQuality = 85.0f;

uint32_t Le24(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// Reaches the encoder's callback through custom_ptr. The file is borrowed from Save, and failed
// lets Save tell a write error from a refusal by the encoder.
struct WebPFileWriter {
  wxFile* file = nullptr;
  bool failed = false;
};

// The encoder's writer: each chunk goes to the open file. An empty chunk is
// taken as written; a chunk the file does not take whole fails the encode.
int WebPWriteToFile(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* writer = static_cast<WebPFileWriter*>(picture->custom_ptr);
  if (size == 0) return 1;
  if (writer->file->Write(data, static_cast<uint32_t>(size)) != size) {
    writer->failed = true;
    return 0;
  }
  return 1;
}

}  // namespace

std::vector<std::string> WebPDumpLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  const size_t end = std::min(size, kDumpLimit);
  // The strict comparison drops a line that would end exactly at the limit: 200 bytes give offsets
  // 0 to 180, 11 bytes give one line, 10 bytes none.
  for (size_t offset = 0; offset + kDumpLineBytes < end; offset += kDumpLineBytes) {
    // Eight offset digits and a space, ten times three hex characters, ten plain characters and
    // the terminator make 50 bytes, which one line fills exactly.
    char text[8 + 1 + 3 * kDumpLineBytes + kDumpLineBytes + 1];
    int n = std::snprintf(text, sizeof text, "%08x ", static_cast<unsigned>(offset));
    for (size_t i = 0; i < kDumpLineBytes; ++i)
      n += std::snprintf(text + n, sizeof text - n, "%02x ", data[offset + i]);
    for (size_t i = 0; i < kDumpLineBytes; ++i) {
      // As signed values, bytes from 0x80 up are negative and so become dots like the control
      // characters. 0x52 stays "R", 0x0A and 0xE9 turn into ".", and the line remains plain ASCII
      // for FromUtf8.
      const auto c = static_cast<signed char>(data[offset + i]);
      text[n++] = c < 32 ? '.' : static_cast<char>(c);
    }
    text[n] = '\0';
    lines.emplace_back(text);
  }
  return lines;
}

// Reads mData and mSize, so it has to run before ReleaseData.
void TPictureWebP::LogRefused(const std::u16string& path, int status) const {
  if (gLogLevel >= 0) {
    const std::u16string name = GetFileNameFromPath(path);
    const std::u16string base = GetFileBaseName(path);
    LogMessage(0, u"File %s %s has wrong format, error %d", name.c_str(), base.c_str(), status);
  }
  if (gLogLevel > 1) {
    for (const std::string& line : WebPDumpLines(mData, static_cast<size_t>(mSize))) {
      const std::u16string wide = FromUtf8(line);
      LogMessage(2, u"%s", wide.c_str());  // a plain line: "%" in the data stays as it is
    }
  }
}

bool TPictureWebP::ReadWhole(TPictureStream& stream, std::u16string& name) {
  ReleaseData();
  // Set ahead of the checks, so the caller has a name for its log lines even when the read fails.
  name = stream.GetName();
  // Tested before ReadAll, so an oversized file costs no memory.
  if (stream.Length() > kMaxPictureBytes) return false;
  size_t size = 0;
  // The result may point into mOwned, so mOwned must not change while mData is in use.
  const uint8_t* data = stream.ReadAll(mOwned, size);
  if (!data) {
    stream.LogProblem(u"WebP", u"the file cannot be read whole");
    return false;
  }
  mData = data;
  mSize = static_cast<int32_t>(size);
  return true;
}

bool TPictureWebP::ReadWholeAndFeatures(TPictureStream& stream, std::u16string& name) {
  if (!ReadWhole(stream, name)) return false;
  WebPBitstreamFeatures features;
  // This parses the headers only; a block that passes can still fail in DecodeInto.
  const VP8StatusCode status = WebPGetFeatures(mData, static_cast<size_t>(mSize), &features);
  if (status != VP8_STATUS_OK) {
    LogRefused(name, status);
    ReleaseData();
    return false;
  }
  mWidth = features.width;
  mHeight = features.height;
  return true;
}

bool TPictureWebP::ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) {
  if (stream.IsMemory()) return ReadMemoryHeader(stream, width, height);
  // Zero-filled, so that bytes a short file does not supply have a defined value; with no tag at
  // byte 12 the file goes to libwebp further down.
  uint8_t head[kHeadBytes] = {};
  std::u16string name = stream.GetName();
  stream.Seek(0);
  stream.Read(head, kHeadBytes);
  // The tag of the first chunk follows the 12-byte RIFF header.
  if (std::memcmp(head + 12, "VP8X", 4) == 0) {
    // VP8X stores each side minus one in three little-endian bytes: 7F 07 00 is 1919 and gives
    // 1920.
    mWidth = static_cast<int32_t>(1 + Le24(head + 24));
    mHeight = static_cast<int32_t>(1 + Le24(head + 27));
    // Filled before the check, so after a refusal they hold the refused size.
    width = mWidth;
    height = mHeight;
    if (mWidth < 1 || mWidth > kMaxHeadSide || mHeight < 1 || mHeight > kMaxHeadSide ||
        !IsPictureSizeAllowed(mWidth, mHeight)) {
      PEL_LOG_ERROR(u"error invalid size %dx%d", mWidth, mHeight);
      return false;
    }
    return true;
  }
  if (std::memcmp(head + 12, "VP8 ", 4) == 0) {
    if (head[23] != 0x9D || head[24] != 0x01 || head[25] != 0x2A) {
      PEL_LOG_ERROR(u"error VP8 detected but no chunk sign");
      return false;
    }
    // The upper two bits of each field are a scaling hint and are masked off: bytes 80 47 read as
    // 0x4780 and give 0x0780, which is 1920. mWidth and mHeight are not set here; DecodeStream
    // gets them from libwebp.
    width = static_cast<int32_t>(Le16(head + 26) & 0x3FFF);
    height = static_cast<int32_t>(Le16(head + 28) & 0x3FFF);
    if (!IsPictureSizeAllowed(width, height)) {
      PEL_LOG_ERROR(u"error invalid size %dx%d", width, height);
      return false;
    }
    return true;
  }
  // Other first chunks, such as lossless VP8L, come here. On success the block stays loaded until
  // the next ReleaseData, which DecodeStream's own read of the file starts with.
  if (!ReadWholeAndFeatures(stream, name)) return false;
  if (!IsPictureSizeAllowed(mWidth, mHeight)) {
    PEL_LOG_ERROR(u"error invalid size %dx%d", mWidth, mHeight);
    ReleaseData();
    return false;
  }
  width = mWidth;
  height = mHeight;
  return true;
}

bool TPictureWebP::ReadMemoryHeader(TPictureStream& stream, int32_t& width, int32_t& height) {
  ReleaseData();
  std::vector<uint8_t> unused;  // a memory stream hands out its own block
  size_t size = 0;
  const uint8_t* data = stream.ReadAll(unused, size);
  if (!data || size > kMaxPictureBytes) return false;
  // Borrowed from the stream: the block has to stay alive and unchanged until DecodeStream has
  // used it.
  mData = data;
  mSize = static_cast<int32_t>(size);
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data, size, &features);
  // A size that is not allowed also ends here, with the status still OK, and is logged as error 0.
  if (status != VP8_STATUS_OK || !IsPictureSizeAllowed(features.width, features.height)) {
    PEL_LOG_ERROR(u"Load from memory failed, error %d", static_cast<int32_t>(status));
    ReleaseData();
    return false;
  }
  mWidth = width = features.width;
  mHeight = height = features.height;
  return true;
}

bool TPictureWebP::DecodeInto(TPictureMEM& picture, bool premultiply) {
  const int32_t texelBytes = picture.GetBytesPerTexel();
  // The picture must already have its pixels, in exactly the size of the block, because libwebp
  // writes straight into them.
  if (!mData || !picture.GetPixels() || picture.GetPixelWidth() != mWidth ||
      picture.GetPixelHeight() != mHeight || (texelBytes != 3 && texelBytes != 4))
    return false;
  uint8_t* pixels = picture.GetPixels();
  // libwebp gets the buffer's size and returns null rather than write past it.
  const size_t bytes = static_cast<size_t>(picture.GetByteSize());
  const int stride = picture.GetRowBytes();
  const size_t size = static_cast<size_t>(mSize);
  const bool red = picture.IsRedFirst();
  uint8_t* out = nullptr;
  if (texelBytes == 4)
    out = red ? WebPDecodeRGBAInto(mData, size, pixels, bytes, stride)
              : WebPDecodeBGRAInto(mData, size, pixels, bytes, stride);
  else
    out = red ? WebPDecodeRGBInto(mData, size, pixels, bytes, stride)
              : WebPDecodeBGRInto(mData, size, pixels, bytes, stride);
  if (!out) return false;
  if (picture.IsBottomUp()) {
    // Decoded top-down into the buffer: reverse the stored rows.
    for (int32_t top = 0, bottom = mHeight - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels + static_cast<size_t>(top) * stride,
                       pixels + static_cast<size_t>(top + 1) * stride,
                       pixels + static_cast<size_t>(bottom) * stride);
  }
  // Runs over the buffer as one sequence of width times height texels, which relies on four-byte
  // rows having no padding.
  if (premultiply && texelBytes == 4)
    PremultiplyTexels(pixels, static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight));
  return true;
}

bool TPictureWebP::DecodeStream(TPictureStream& stream, TPictureMEM& picture) {
  if (stream.IsMemory()) {
    // The block of the header read; no premultiplying.
    const bool ok = DecodeInto(picture, false);
    // After this mData is null, so another decode needs a new header read first.
    ReleaseData();
    return ok;
  }
  std::u16string name;
  if (!ReadWholeAndFeatures(stream, name)) return false;
  const bool ok = DecodeInto(picture, picture.GetPremultiply());
  if (!ok) PEL_LOG_WARNING(u"WebP picture %s could not be decoded", name.c_str());
  ReleaseData();
  return ok;
}

void TPictureWebP::ReleaseData() {
  mOwned.clear();
  // clear alone would keep the capacity, and with it the memory of the last file.
  mOwned.shrink_to_fit();
  mData = nullptr;
  mSize = 0;
}

bool TPictureWebP::Close() {
  ReleaseData();
  return TPictureFormat::Close();
}

bool TPictureWebP::Save(const std::u16string& path, const TPictureMEM& picture, int32_t width,
                        int32_t height, int32_t, bool) {
  wxFile file;
  if (!file.OpenWithMode(path, u"wb")) {
    PEL_LOG_WARNING(u"Could not create webp-file %s", path.c_str());
    return false;
  }
  const int32_t texelBytes = picture.GetBytesPerTexel();
  // The sides may be smaller than the picture's, which saves only part of it. Zero passes this
  // check and is refused by WebPEncode.
  if (!picture.GetPixels() || width < 0 || height < 0 || width > picture.GetPixelWidth() ||
      height > picture.GetPixelHeight()) {
    PEL_LOG_WARNING(u"Error writing webp-file %s", path.c_str());
    return false;
  }
  WebPConfig config;
  WebPPicture source;
  // The default preset; quality 85 set below.
  if (!WebPPictureInit(&source) || !WebPConfigInit(&config)) {
    // The init calls fail when the libwebp headers and the linked library disagree about their ABI
    // version.
    file.Close();
    return false;
  }
  config.quality = kQuality;
  config.alpha_quality = 85;
  config.filter_strength = 20;
  config.use_sharp_yuv = 1;
  config.lossless = 0;

  // The encoder reads 32-bit words 0xAARRGGBB: bytes B, G, R, A. A four-byte,
  // top-down, blue-first picture is passed as it is; anything else is copied.
  std::vector<uint32_t> words;
  const uint32_t* argb = nullptr;
  // The width has to match because the stride handed over below is the saved width, and the
  // address has to be a multiple of 4 because the encoder reads whole words.
  if (texelBytes == 4 && !picture.IsRedFirst() && !picture.IsBottomUp() &&
      width == picture.GetPixelWidth() && reinterpret_cast<uintptr_t>(picture.GetPixels()) % 4 == 0) {
    argb = reinterpret_cast<const uint32_t*>(picture.GetPixels());
  } else {
    words.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* p = picture.GetRow(y);
      uint32_t* out = words.data() + static_cast<size_t>(y) * width;
      for (int32_t x = 0; x < width; ++x) {
        // Alpha starts opaque, so a texel without alpha is not saved as transparent. GetPixel
        // returns the position of the next texel.
        uint8_t r = 0, g = 0, b = 0, a = 255;
        p = picture.GetPixel(p, r, g, b, a);
        // Red 0x11, green 0x22, blue 0x33 and alpha 0xFF give 0xFF112233.
        out[x] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
      }
    }
    argb = words.data();
  }
  source.width = width;
  source.height = height;
  source.argb = const_cast<uint32_t*>(argb);
  // Counted in pixels, not in bytes.
  source.argb_stride = width;
  WebPFileWriter writer;
  writer.file = &file;
  source.writer = WebPWriteToFile;
  source.custom_ptr = &writer;
  const bool encoded = WebPEncode(&config, &source) != 0;
  // Frees what libwebp allocated for itself; the argb words still belong to the picture or to the
  // vector.
  WebPPictureFree(&source);
  // Buffered bytes may fail only when they reach the disk, so the flush result counts as part of
  // the write.
  const bool flushed = file.Flush();
  file.Close();
  if (!encoded || writer.failed || !flushed) {
    if (writer.failed || !flushed) PEL_LOG_WARNING(u"Error writing webp-file %s", path.c_str());
    return false;
  }
  return true;
}
