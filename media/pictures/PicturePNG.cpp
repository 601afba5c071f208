/*
 * Reads and writes PNG pictures through libpng, whose errors leave by longjmp. The functions
 * marked as guarded hold the setjmp and plain locals, while vectors and job structures live in
 * their callers, so a jump skips no destructor. For reading, ReadStreamHeader creates the decoder
 * and picks the conversion to 8-bit RGB or RGBA, then DecodeRows decodes into the picture and
 * releases the decoder, so one header read serves one decode. Save works apart from that state: it
 * chooses a palette, RGB or RGBA layout and writes the rows in groups.
 */
#include "media/pictures/PicturePNG.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureMem.h"
#include "media/pictures/PictureStream.h"
#include "storage/File.h"

namespace {

// The version text every libpng structure is created with.
constexpr const char* kPngVersionText = "1.6.20";
// Rows handed to libpng per call. Save sizes its scratch memory by it, one row per slot, so slots
// run from 0 to 9.
constexpr uint32_t kRowGroup = 10;

const char* const kTextKeys[] = {"Title", "Author", "Description"};
const char* const kTextValues[] = {"Pellucine", "Pellucine Team", "https://www.pellucine.org"};

using PngErrorContext = TPngErrorSink;

// Messages above the current log level are dropped: errors come in at level 1, warnings at 3. The
// text string is destroyed on return, before PngError jumps.
void LogPngError(const PngErrorContext* context, const char* message, int level) {
  if (gLogLevel < level || !context) return;
  const std::u16string text = FromUtf8(message ? message : "");
  if (context->stream) {
    LogMessage(level, u"PNG error in %s at byte offset %d: %s", context->name.c_str(),
               static_cast<int32_t>(context->stream->Tell()), text.c_str());
  } else {
    LogMessage(level, u"PNG error in %s: %s", context->name.c_str(), text.c_str());
  }
}

// libpng requires that an error handler does not return. The jump lands in the setjmp of the
// guarded function now running, which returns false.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  LogPngError(static_cast<const PngErrorContext*>(png_get_error_ptr(png)), message, 1);
  png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message) {
  LogPngError(static_cast<const PngErrorContext*>(png_get_error_ptr(png)), message, 3);
}

// The libpng read callbacks over the picture stream. A short read is an
// error: libpng never sees stale bytes.
void PngReadOrFail(png_structp png, png_bytep data, size_t count) {
  auto* stream = static_cast<TPictureStream*>(png_get_io_ptr(png));
  if (stream->Read(data, count) != count) png_error(png, "the file ends early");
}

// A file or package entry; the stream deciphers the size words of an entry
// marked header-enciphered.
void PngReadFromFile(png_structp png, png_bytep data, size_t count) { PngReadOrFail(png, data, count); }

// The caller's block from the current position, never past its end.
void PngReadFromMemory(png_structp png, png_bytep data, size_t count) { PngReadOrFail(png, data, count); }

void PngWriteToFile(png_structp png, png_bytep data, size_t count) {
  auto* file = static_cast<wxFile*>(png_get_io_ptr(png));
  if (file->Write(data, static_cast<uint32_t>(count)) != count) png_error(png, "write failed");
}

// libpng gets an empty function because a null one would select its default flush, which expects a
// C FILE. Save flushes the file itself.
void PngFlush(png_structp) {}

struct PngHeader {
  // Filled through a pointer into the caller's frame. channels counts the channels after
  // conversion, 3 or 4, not those in the file.
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  int channels = 0;
  int passes = 1;
};

// The largest ancillary chunk (text, colour profile) read into memory.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u << 20;

// Guarded: reads IHDR and requests the transformations to 8-bit RGB(A).
bool ReadPngHeaderGuarded(png_structp png, png_infop info, PngHeader* header) {
  // Each guarded function needs its own setjmp, since a jump into a function that has already
  // returned is undefined.
  if (setjmp(png_jmpbuf(png))) return false;
  // Has to come before png_read_info, which checks the sides against these limits.
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  // libpng allocates a text or profile chunk whole, at the length the file
  // claims, before it reads the data: a 78-byte file asked for 1.7 GB. None
  // of them is used when reading, so they are skipped unread (no buffer).
  static const png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
  // Six names of five bytes each, four letters and a zero; the last zero is the literal's own. The
  // count has to follow the list.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, 6);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  png_set_sig_bytes(png, 0);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType,
               &header->interlace, nullptr, nullptr);
  if (header->bitDepth == 16) png_set_scale_16(png);
  if (header->bitDepth < 8) png_set_packing(png);
  if (header->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header->colorType == PNG_COLOR_TYPE_GRAY && header->bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (header->colorType == PNG_COLOR_TYPE_GRAY || header->colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  const bool transparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (transparencyChunk) png_set_tRNS_to_alpha(png);
  // Adam7 needs 7 passes over the rows, and the request has to be made before
  // png_read_update_info.
  header->passes = header->interlace == PNG_INTERLACE_ADAM7 ? png_set_interlace_handling(png) : 1;
  // A palette image with tRNS ends up with 4 channels, plain grey with 3, because grey was
  // expanded to RGB above.
  header->channels = (header->colorType & PNG_COLOR_MASK_ALPHA) || transparencyChunk ? 4 : 3;
  return true;
}

// The per-mode rule applied to each group of finished rows.
struct PngRowJob {
  png_bytepp rows = nullptr;
  png_uint_32 height = 0;
  int passes = 1;
  size_t rowBytes = 0;
  bool filler = false;
  bool stripAlpha = false;
  bool bgr = false;
  void (*finish)(const PngRowJob* job, png_uint_32 first, png_uint_32 count) = nullptr;
  TPictureMEM* picture = nullptr;
  int32_t width = 0;
  uint8_t key[3] = {};  // the colour key's bytes in the picture's order
};

// Guarded: decodes every pass into the picture's rows.
bool ReadPngRowsGuarded(png_structp png, png_infop info, const PngRowJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  // The filler goes last in both red-first and blue-first order, giving a source without alpha the
  // opaque value 255.
  if (job->filler) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (job->stripAlpha) png_set_strip_alpha(png);
  if (job->bgr) png_set_bgr(png);
  png_read_update_info(png, info);
  // Checked before a row is read, since libpng writes this many bytes through each row pointer. A
  // width of 100 at 4 bytes per texel must give 400.
  if (png_get_rowbytes(png, info) != job->rowBytes) png_error(png, "unexpected row size");
  for (int pass = 0; pass < job->passes; ++pass) {
    // Each pass runs over the full height and adds its pixels to the same rows. A height of 25 is
    // read as 10, 10 and 5 rows.
    for (png_uint_32 y = 0; y < job->height; y += kRowGroup) {
      const png_uint_32 count = std::min<png_uint_32>(kRowGroup, job->height - y);
      png_read_rows(png, job->rows + y, nullptr, count);
      // Finishing waits for the last pass: before that the rows are incomplete, and a texel
      // premultiplied twice would come out too dark.
      if (pass == job->passes - 1 && job->finish) job->finish(job, y, count);
    }
  }
  // Reads on to the end chunk, so a file cut off after its last row still fails, although the rows
  // are filled by then.
  png_read_end(png, nullptr);
  return true;
}

// The finishers assume 4-byte texels; DecodeRows sets them for no other size.
void FinishPremultiply(const PngRowJob* job, png_uint_32 first, png_uint_32 count) {
  for (png_uint_32 y = first; y < first + count; ++y)
    PremultiplyTexels(job->rows[y], static_cast<size_t>(job->width));
}

void FinishZeroTransparent(const PngRowJob* job, png_uint_32 first, png_uint_32 count) {
  for (png_uint_32 y = first; y < first + count; ++y) {
    uint8_t* t = job->rows[y];
    for (int32_t x = 0; x < job->width; ++x, t += 4)
      if (t[3] == 0) std::memset(t, 0, 4);
  }
}

// Replaces the alpha outright: a texel gets 0 on an exact match and 255 otherwise, whatever alpha
// the file had.
void FinishColorKey(const PngRowJob* job, png_uint_32 first, png_uint_32 count) {
  for (png_uint_32 y = first; y < first + count; ++y) {
    uint8_t* t = job->rows[y];
    for (int32_t x = 0; x < job->width; ++x, t += 4)
      t[3] = t[0] == job->key[0] && t[1] == job->key[1] && t[2] == job->key[2] ? 0 : 255;
  }
}

// What Save hands the guarded writer.
struct PngWriteJob {
  // The pointers borrow from Save, whose locals must outlive the write.
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colorType = 0;
  png_textp texts = nullptr;
  int textCount = 0;
  png_colorp palette = nullptr;
  int paletteCount = 0;
  png_bytep paletteAlpha = nullptr;  // tRNS of a palette image, or null
  const png_color_16* keyColor = nullptr;  // tRNS of an RGB image, or null
  // Row y in the file's layout (may reuse one scratch row per group slot).
  const uint8_t* (*row)(const PngWriteJob* job, png_uint_32 y, int slot) = nullptr;
  const TPictureMEM* picture = nullptr;
  uint8_t* scratch = nullptr;  // kRowGroup rows of the file's row size
  size_t scratchRowBytes = 0;
  const uint8_t* indexes = nullptr;  // palette images: width x height indexes
  bool alphaFromPicture = false;
};

// Guarded: writes the whole file.
bool WritePngGuarded(png_structp png, png_infop info, const PngWriteJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  // The png_set calls here only fill info; png_write_info writes the chunks and puts PLTE before
  // tRNS, whatever the order below.
  png_set_text(png, info, job->texts, job->textCount);
  png_set_IHDR(png, info, job->width, job->height, 8, job->colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->colorType == PNG_COLOR_TYPE_PALETTE) {
    if (job->paletteAlpha) png_set_tRNS(png, info, job->paletteAlpha, job->paletteCount, nullptr);
    png_set_PLTE(png, info, job->palette, job->paletteCount);
  } else if (job->keyColor) {
    png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(job->keyColor));
  }
  png_write_info(png, info);
  png_bytep group[kRowGroup];
  for (png_uint_32 y = 0; y < job->height; y += kRowGroup) {
    const png_uint_32 count = std::min<png_uint_32>(kRowGroup, job->height - y);
    // Each row of a group has its own slot, as libpng reads them all in the one call below. After
    // that call the slots can be reused.
    for (png_uint_32 i = 0; i < count; ++i)
      group[i] = const_cast<png_bytep>(job->row(job, y + i, static_cast<int>(i)));
    png_write_rows(png, group, count);
  }
  png_write_end(png, info);
  return true;
}

const uint8_t* IndexRow(const PngWriteJob* job, png_uint_32 y, int) {
  return job->indexes + static_cast<size_t>(y) * job->width;
}

const uint8_t* ColorRow(const PngWriteJob* job, png_uint_32 y, int slot) {
  const TPictureMEM& picture = *job->picture;
  const uint8_t* from = picture.GetRow(static_cast<int32_t>(y));
  const bool withAlpha = job->colorType == PNG_COLOR_TYPE_RGB_ALPHA;
  // A red-first RGBA picture is already in the file's layout.
  if (picture.IsRedFirst() && withAlpha == (picture.GetBytesPerTexel() == 4)) return from;
  uint8_t* to = job->scratch + static_cast<size_t>(slot) * job->scratchRowBytes;
  uint8_t* out = to;
  for (png_uint_32 x = 0; x < job->width; ++x) {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    from = picture.GetPixel(from, r, g, b, a);
    *out++ = r;
    *out++ = g;
    *out++ = b;
    if (withAlpha) *out++ = job->alphaFromPicture ? a : 255;
  }
  return to;
}

// The distinct colours of a picture, at most 256 (counting stops at the
// 256th: the file is RGB then), each with the index of its first entry.
class TColorTable {
 public:
  // Index of the colour, adding it while there is room; -1 when full.
  int Find(uint32_t rgb) {
    // The top 10 bits of the product pick one of 1024 slots: colour 1 starts at slot 632. With at
    // most 256 colours most slots stay free, so the search ends.
    uint32_t slot = (rgb * 2654435761u) >> (32 - kBits);
    for (;;) {
      if (mSlots[slot] == 0) {
        // Reached for a new colour only; a known one is still found in a full table.
        if (mCount == 256) return -1;
        mColors[mCount] = rgb;
        // Storing the index plus one keeps 0 free to mean an empty slot: the first colour has
        // index 0 and stores 1.
        mSlots[slot] = static_cast<uint16_t>(++mCount);
        return mCount - 1;
      }
      if (mColors[mSlots[slot] - 1] == rgb) return mSlots[slot] - 1;
      slot = (slot + 1) & (kSlots - 1);
    }
  }
  int Count() const { return mCount; }
  uint32_t Color(int i) const { return mColors[i]; }

 private:
  static constexpr int kBits = 10;
  static constexpr uint32_t kSlots = 1u << kBits;
  uint16_t mSlots[kSlots] = {};  // entry index + 1, 0 when free
  uint32_t mColors[256] = {};
  int mCount = 0;
};

}  // namespace

TPicturePNG::TPicturePNG() : TPictureFormat(TPictureKind::kPNG) {}

TPicturePNG::~TPicturePNG() { ReleaseDecoder(); }

bool TPicturePNG::ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) {
  ReleaseDecoder();
  mStream = &stream;
  mSink.name = stream.GetName();
  mSink.stream = &stream;
  // libpng keeps the address of mSink, so the sink has to live as long as the decoder.
  mPng = png_create_read_struct(kPngVersionText, &mSink, PngError, PngWarning);
  if (!mPng) return false;
  mInfo = png_create_info_struct(mPng);
  if (!mInfo) {
    ReleaseDecoder();
    return false;
  }
  png_set_read_fn(mPng, &stream, stream.IsMemory() ? PngReadFromMemory : PngReadFromFile);
  PngHeader header;
  if (!ReadPngHeaderGuarded(mPng, mInfo, &header)) {
    ReleaseDecoder();
    return false;
  }
  mBitDepth = header.bitDepth;
  mColorType = header.colorType;
  mInterlace = header.interlace;
  // Bits after conversion, 24 or 32, while mBitDepth and mColorType keep the file's own values.
  mPixelBits = header.channels * 8;
  mPasses = header.passes;
  mWidth = static_cast<int32_t>(header.width);
  mHeight = static_cast<int32_t>(header.height);
  if (!IsPictureSizeAllowed(mWidth, mHeight)) {
    PEL_LOG_WARNING(u"PNG picture %s of %dx%d is beyond the picture memory limit",
                    mSink.name.c_str(), mWidth, mHeight);
    ReleaseDecoder();
    return false;
  }
  width = mWidth;
  height = mHeight;
  return true;
}

// A picture that does not fit is refused before the decoder is touched, so the call can be
// repeated with a fitting one. Once reading rows has begun, the decoder is released whether that
// worked or not.
bool TPicturePNG::DecodeRows(TPictureMEM& picture, bool fromMemory) {
  if (!mPng || !mInfo) return false;
  const int32_t texelBytes = picture.GetBytesPerTexel();
  if (!picture.GetPixels() || picture.GetPixelWidth() != mWidth ||
      picture.GetPixelHeight() != mHeight || (texelBytes != 3 && texelBytes != 4)) {
    PEL_LOG_WARNING(u"PNG picture %s: the pixel buffer does not fit %dx%d", mSink.name.c_str(),
                    mWidth, mHeight);
    return false;
  }
  std::vector<png_bytep> rows;
  rows.reserve(static_cast<size_t>(mHeight));
  for (int32_t y = 0; y < mHeight; ++y) rows.push_back(picture.GetRow(y));

  PngRowJob job;
  job.rows = rows.data();
  job.height = static_cast<png_uint_32>(mHeight);
  job.passes = mPasses;
  job.rowBytes = static_cast<size_t>(mWidth) * static_cast<size_t>(texelBytes);
  job.bgr = !picture.IsRedFirst();
  job.picture = &picture;
  job.width = mWidth;
  const bool sourceAlpha = mPixelBits == 32;
  if (texelBytes == 4) {
    job.filler = !sourceAlpha;
    const int32_t mode = picture.GetTransparency();
    // From memory, neither a colour key nor premultiplying is applied; in alpha mode the fully
    // transparent texels are just zeroed.
    if (fromMemory) {
      if (mode == TSprite::eTransparencyAlpha && sourceAlpha) job.finish = FinishZeroTransparent;
    } else if (mode == TSprite::eTransparencyColorKey) {
      const uint32_t key = static_cast<uint32_t>(picture.GetTransparentColor());
      const uint8_t r = key & 0xFF, g = (key >> 8) & 0xFF, b = (key >> 16) & 0xFF;
      // The key holds red in its lowest byte: 0x0000FF is pure red and becomes the bytes 0, 0, 255
      // in a blue-first picture.
      job.key[0] = picture.IsRedFirst() ? r : b;
      job.key[1] = g;
      job.key[2] = picture.IsRedFirst() ? b : r;
      job.finish = FinishColorKey;
    } else if (mode == TSprite::eTransparencyAlpha && sourceAlpha && picture.GetPremultiply()) {
      job.finish = FinishPremultiply;
    }
  } else {
    // Three bytes per texel hold no alpha to apply a rule to.
    job.stripAlpha = sourceAlpha;
  }
  const bool ok = ReadPngRowsGuarded(mPng, mInfo, &job);
  ReleaseDecoder();
  return ok;
}

bool TPicturePNG::DecodeStream(TPictureStream& stream, TPictureMEM& picture) {
  // The decoder is tied to the stream of its header read. After a decode mStream is null, so a
  // second call fails here too.
  if (&stream != mStream) return false;
  return DecodeRows(picture, stream.IsMemory());
}

void TPicturePNG::ReleaseDecoder() {
  // Clearing the pointers lets this be called repeatedly; the stream itself is not deleted.
  if (mPng) png_destroy_read_struct(&mPng, mInfo ? &mInfo : nullptr, nullptr);
  mPng = nullptr;
  mInfo = nullptr;
  mStream = nullptr;
  mSink.stream = nullptr;
}

bool TPicturePNG::Close() {
  ReleaseDecoder();
  return TPictureFormat::Close();
}

// width and height may be smaller than the picture; the part from row 0 and column 0 is written
// then. hasAlpha gives an RGBA file, otherwise up to 255 colours give a palette file and more give
// RGB.
bool TPicturePNG::Save(const std::u16string& path, const TPictureMEM& picture, int32_t width,
                       int32_t height, int32_t /*bytesPerTexel*/, bool hasAlpha) {
  wxFile file;
  if (!file.OpenWithMode(path, u"wb")) {
    PEL_LOG_WARNING(u"Could not create png-file %s", path.c_str());
    return false;
  }
  const int32_t texelBytes = picture.GetBytesPerTexel();
  if (!picture.GetPixels() || width <= 0 || height <= 0 || width > picture.GetPixelWidth() ||
      height > picture.GetPixelHeight()) {
    PEL_LOG_WARNING(u"Error writing png-file %s", path.c_str());
    return false;
  }

  PngWriteJob job;
  job.width = static_cast<png_uint_32>(width);
  job.height = static_cast<png_uint_32>(height);
  job.picture = &picture;
  job.alphaFromPicture = texelBytes == 4;
  png_text texts[3] = {};
  for (int i = 0; i < 3; ++i) {
    texts[i].compression = i == 2 ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(kTextKeys[i]);
    texts[i].text = const_cast<char*>(kTextValues[i]);
    texts[i].text_length = std::strlen(kTextValues[i]);
  }
  job.texts = texts;
  job.textCount = 3;

  const bool colorKey = picture.GetTransparency() == TSprite::eTransparencyColorKey;
  const uint32_t key = static_cast<uint32_t>(picture.GetTransparentColor());
  // Turns the key, red in the low byte, into the colour table's order with red on top: 0x0000FF
  // becomes 0xFF0000.
  const uint32_t keyRgb = (key & 0xFF) << 16 | ((key >> 8) & 0xFF) << 8 | ((key >> 16) & 0xFF);
  // Declared out here because job keeps pointers to these buffers until the file is written.
  std::vector<uint8_t> indexes;
  png_color palette[256];
  png_byte paletteAlpha[256];
  png_color_16 keyColor = {};
  std::vector<uint8_t> scratch;
  bool usePalette = false;
  if (!hasAlpha) {
    TColorTable colors;
    indexes.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    usePalette = true;
    for (int32_t y = 0; y < height && usePalette; ++y) {
      const uint8_t* p = picture.GetRow(y);
      uint8_t* out = indexes.data() + static_cast<size_t>(y) * width;
      // No 24-bit colour equals this, so the first pixel of a row does a lookup. Following pixels
      // of the same colour reuse lastIndex.
      uint32_t last = 0xFFFFFFFF;
      int lastIndex = 0;
      for (int32_t x = 0; x < width; ++x, p += texelBytes) {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        picture.GetPixel(p, r, g, b, a);
        const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (rgb != last) {
          lastIndex = colors.Find(rgb);
          last = rgb;
        }
        // The 256th colour ends the count: the file is RGB.
        if (lastIndex < 0 || colors.Count() == 256) {
          // The break leaves the row, and the cleared flag ends the outer loop.
          usePalette = false;
          break;
        }
        out[x] = static_cast<uint8_t>(lastIndex);
      }
    }
    if (usePalette) {
      job.colorType = PNG_COLOR_TYPE_PALETTE;
      job.paletteCount = colors.Count();
      bool keyFound = false;
      for (int i = 0; i < colors.Count(); ++i) {
        const uint32_t c = colors.Color(i);
        // The entries are copied out because colors ends with the enclosing block, before the
        // write.
        palette[i] = png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                               static_cast<png_byte>(c)};
        paletteAlpha[i] = 255;
        // The table's colours are distinct, so one entry at most matches. If none does, the alphas
        // are written as all 255.
        if (colorKey && !keyFound && c == keyRgb) {
          paletteAlpha[i] = 0;
          keyFound = true;
        }
      }
      job.palette = palette;
      if (colorKey) job.paletteAlpha = paletteAlpha;
      job.indexes = indexes.data();
      job.row = IndexRow;
    } else {
      indexes.clear();
      indexes.shrink_to_fit();
      job.colorType = PNG_COLOR_TYPE_RGB;
      if (colorKey) {
        // PNG stores the transparent colour in 16-bit samples, with the 8-bit value in the low
        // byte.
        keyColor.red = static_cast<png_uint_16>(key & 0xFF);
        keyColor.green = static_cast<png_uint_16>((key >> 8) & 0xFF);
        keyColor.blue = static_cast<png_uint_16>((key >> 16) & 0xFF);
        job.keyColor = &keyColor;
      }
    }
  } else {
    job.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  }
  if (!usePalette) {
    // For 100 RGB pixels a row takes 300 bytes and the ten slots 3000.
    job.scratchRowBytes = static_cast<size_t>(width) * (hasAlpha ? 4 : 3);
    scratch.resize(job.scratchRowBytes * kRowGroup);
    job.scratch = scratch.data();
    job.row = ColorRow;
  }

  TPngErrorSink sink;
  sink.name = path;
  png_structp png = png_create_write_struct(kPngVersionText, &sink, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info) {
    png_set_write_fn(png, &file, PngWriteToFile, PngFlush);
    written = WritePngGuarded(png, info, &job);
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  // Flush stands first so that it runs after a failed write too; its result counts, as buffered
  // bytes may fail only here.
  written = file.Flush() && written;
  file.Close();
  if (!written) {
    PEL_LOG_WARNING(u"Error writing png-file %s", path.c_str());
    return false;
  }
  return true;
}
