/*
 * Loads a font file through a shared cache, opens a FreeType face over its bytes and turns
 * characters into pixel blocks in a glyph texture as they are asked for. LoadFont and
 * LoadFontFromMemory both end in OpenFace, which takes over the file entry's reference. GetGlyph
 * looks in the glyph table first; on a miss RenderGlyph loads the glyph, CopyBitmap or
 * RenderBordered fills mBlock, and the placed rectangle is stored with the metrics. The measuring
 * methods go through GetGlyph too, so measuring text can add glyphs to the texture.
 */
#include "media/fonts/FreetypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cfloat>
#include <map>
#include <memory>

#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "storage/MemoryFile.h"

namespace {

// Buckets of the glyph cache (character code mod 1024).
constexpr uint32_t kGlyphBuckets = 1024;

// The one FreeType library of the process, made on first use with the
// default LCD filter; faces are closed only while it is alive.
struct TFreetypeLibrary {
  FT_Library library = nullptr;
  bool alive = false;
  TFreetypeLibrary() {
    // If FreeType cannot start, alive stays false and OpenFace refuses every font.
    if (FT_Init_FreeType(&library) == 0) {
      FT_Library_SetLcdFilter(library, FT_LCD_FILTER_DEFAULT);
      alive = true;
    }
  }
  ~TFreetypeLibrary() {
    alive = false;
    if (library) FT_Done_FreeType(library);
  }
};

TFreetypeLibrary& Library() {
  static TFreetypeLibrary library;
  return library;
}

// FontFileCache: path (by code units) to the shared file. Created on the
// first load, deleted with its last entry. It lives with the count of file
// reads and the listener in TProcessWide<TFontFiles> (main thread, made on
// first use).
using TFontFileCache = std::map<std::u16string, FontFileEntry*>;
struct TFontFiles {
  std::unique_ptr<TFontFileCache> cache;
  int32_t reads = 0;
  void (*lastFileReleased)() = nullptr;
};
TFontFiles& FontFiles() { return TProcessWide<TFontFiles>::Instance(); }

// GetGlyph returns this by reference for characters without a record, so it has to outlive the
// call.
const GlyphInfo kMissingGlyph{};

struct GlyphSpan {
  int32_t x;
  int32_t y;
  int32_t length;
  int32_t coverage;
};

// FreeType hands over runs of pixels on one scan line. Positions count from the glyph's origin,
// can be negative, and y grows upwards.
void CollectGlyphSpans(int y, int count, const FT_Span* spans, void* user) {
  auto* list = static_cast<std::vector<GlyphSpan>*>(user);
  for (int i = 0; i < count; ++i) list->push_back({spans[i].x, y, spans[i].len, spans[i].coverage});
}

// With the direct flag the rasteriser fills no bitmap and passes its runs to the callback. They
// are appended to what spans already holds.
void RenderSpans(FT_Library library, FT_Outline* outline, std::vector<GlyphSpan>& spans) {
  FT_Raster_Params params{};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = CollectGlyphSpans;
  params.user = &spans;
  FT_Outline_Render(library, outline, &params);
}

// One UTF-8 character from pos (moved past it); invalid sequences give -1.
int32_t NextChar(const uint8_t*& pos, const uint8_t* end) {
  // The lead byte is read without a test, so callers must make sure that pos is before end.
  const uint8_t lead = *pos++;
  if (lead < 0x80) return lead;
  return DecodeUtf8Char(lead, pos, end);
}

}  // namespace

void FontFileEntry::Release() {
  if (--refCount > 0) return;
  TFontFiles& files = FontFiles();
  if (cached && files.cache) {
    for (auto it = files.cache->begin(); it != files.cache->end(); ++it) {
      if (it->second == this) {
        files.cache->erase(it);
        break;
      }
    }
  }
  delete this;
  // Releasing a private copy does not get here, as a cache becomes empty through the erase above.
  // The cache is dropped before the call, so a listener asking for its size gets 0.
  if (files.cache && files.cache->empty()) {
    files.cache.reset();
    if (files.lastFileReleased) files.lastFileReleased();
  }
}

int32_t GetFontFileReadCount() { return FontFiles().reads; }

int32_t GetFontFileCacheSize() {
  const TFontFiles& files = FontFiles();
  return files.cache ? static_cast<int32_t>(files.cache->size()) : 0;
}

void SetLastFontFileReleasedListener(void (*listener)()) { FontFiles().lastFileReleased = listener; }

TFreetypeFont::TFreetypeFont() { mGlyphs.InitBuckets(kGlyphBuckets); }

TFreetypeFont::~TFreetypeFont() {
  CloseFace();
  ReleaseFile();
  mGlyphTexture.DestroyTexture();
}

void TFreetypeFont::CloseFace() {
  // FT_Done_FreeType also frees faces that are still open, so once it has run the handle is just
  // forgotten.
  if (mFace && Library().alive) FT_Done_Face(mFace);
  mFace = nullptr;
  mLoaded = false;
}

void TFreetypeFont::ReleaseFile() {
  if (mFile) mFile->Release();
  mFile = nullptr;
}

void TFreetypeFont::Unload() {
  // The face reads the file's memory: it goes first.
  CloseFace();
  ReleaseFile();
  mGlyphs.Clear();
  mGlyphTexture.DestroyTexture();
}

bool TFreetypeFont::LoadFont(const std::u16string& path, float size, int32_t color, bool border, float borderSize,
                             int32_t borderColor, bool shadow, const TPoint* shadowOffset) {
  mPath = ToUtf8(path);
  CloseFace();
  ReleaseFile();

  TFontFiles& files = FontFiles();
  // ReleaseFile may have deleted the cache with its last entry, so this must come after it.
  if (!files.cache) files.cache = std::make_unique<TFontFileCache>();
  FontFileEntry* entry = nullptr;
  // The key is the path as the caller spelled it, before NormalizePath; two spellings of one file
  // give two entries.
  auto it = files.cache->find(path);
  if (it != files.cache->end()) {
    entry = it->second;
    // A hit adds this font's reference; a new entry already starts with a count of 1 for it.
    ++entry->refCount;
  } else {
    std::u16string normalized = path;
    NormalizePath(normalized);
    TMemoryFile file;
    const bool read = file.LoadFromPath(normalized) && file.GetSize() > 0;
    if (!read) {
      // Keeps the rule that a cache exists only while it has entries, also when the very first
      // load fails.
      if (files.cache->empty()) files.cache.reset();
      return false;
    }
    ++files.reads;
    entry = new FontFileEntry();
    entry->bytes.assign(file.GetData(), file.GetData() + file.GetSize());
    entry->cached = true;
    entry->path = path;
    files.cache->emplace(path, entry);
  }
  return OpenFace(entry, size, color, border, borderSize, borderColor, shadow, shadowOffset);
}

bool TFreetypeFont::LoadFontFromMemory(const uint8_t* data, size_t bytes, float size, int32_t color, bool border,
                                       float borderSize, int32_t borderColor, bool shadow,
                                       const TPoint* shadowOffset) {
  mPath.clear();
  CloseFace();
  ReleaseFile();
  if (!data || bytes == 0) return false;
  // This entry stays out of the cache. Its single reference goes to OpenFace, so the copy is freed
  // with this font's file or by a failed open.
  auto* entry = new FontFileEntry();
  entry->bytes.assign(data, data + bytes);
  return OpenFace(entry, size, color, border, borderSize, borderColor, shadow, shadowOffset);
}

// Takes over one reference to entry: it becomes mFile on success and is released on failure.
// Callers must have closed the old face and file first, since both pointers are overwritten.
bool TFreetypeFont::OpenFace(FontFileEntry* entry, float size, int32_t color, bool border, float borderSize,
                             int32_t borderColor, bool shadow, const TPoint* shadowOffset) {
  mMaxAscent = 0;
  TFreetypeLibrary& library = Library();
  FT_Face face = nullptr;
  if (!library.alive ||
      FT_New_Memory_Face(library.library, entry->bytes.data(), static_cast<FT_Long>(entry->bytes.size()), 0,
                         &face) != 0) {
    entry->Release();
    return false;
  }
  mFile = entry;
  mFace = face;
  mLoaded = true;

  // AddPart does not upload the gaps between parts, so without the zeroing they would still show
  // pixels of the previous face.
  if (mGlyphTexture.GetUsed() > 0) {
    mGlyphTexture.Reset();
    mGlyphTexture.ClearPixels();
  }

  mLetterSpacing = 0;
  // Cut to whole pixels here, while FreeType gets the fraction: 16.8 gives an mSize of 16 and a
  // character size of 1075 in 1/64 units.
  mSize = static_cast<int32_t>(size);
  mColor = color;
  mBorder = border;
  mBorderSize = borderSize;
  mBorderColor = borderColor;
  mShadow = shadow;
  mShadowOffset = shadowOffset ? *shadowOffset : TPoint();
  metricsLocked = false;
  // A size FreeType refuses (0, negative, absurd) leaves the face unscaled:
  // glyphs then come out empty, never as a failure further on.
  FT_Set_Char_Size(mFace, 0, static_cast<FT_F26Dot6>(static_cast<double>(size) * 64.0), 0, 0);
  mGlyphs.Clear();
  // A starting value; GrowMetrics raises it when a taller glyph is rendered.
  mLineHeight = mSize;
  return true;
}

const GlyphInfo& TFreetypeFont::GetGlyph(uint32_t code) {
  if (!mLoaded) return kMissingGlyph;
  if (const GlyphInfo* cached = mGlyphs.Find(code)) return *cached;
  RenderGlyph(code);
  // Reached on a table miss only, to complete records that RenderGlyph left without an advance.
  switch (code) {
    // A tab without an advance of its own becomes two spaces plus the letter spacing: a space of 5
    // and a spacing of 1 give 11.
    case 9: {
      const int32_t advance = 2 * GetGlyph(32).advance + mLetterSpacing;
      GlyphInfo* tab = mGlyphs.Find(9);
      if (!tab) {
        GlyphInfo info;
        info.character = 9;
        info.advance = advance;
        return mGlyphs.Insert(9, info);
      }
      if (tab->advance == 0) tab->advance = advance;
      return *tab;
    }
    case 10:
    case 13:
      return kMissingGlyph;
    // RenderBordered stores a space with advance 0, as it has no filled pixels, so its width is
    // estimated from the font size.
    case 32: {
      GlyphInfo& space = mGlyphs.GetOrAdd(32);
      if (space.advance == 0) space.advance = SpaceWidthFallback();
      return space;
    }
    default: {
      const GlyphInfo* found = mGlyphs.Find(code);
      return found ? *found : kMissingGlyph;
    }
  }
}

// The sum is truncated: size 24 with a letter spacing of 1 gives 5.71 + 1, so 6.
int32_t TFreetypeFont::SpaceWidthFallback() const {
  return static_cast<int32_t>(static_cast<double>(mSize) / 4.2 + mLetterSpacing);
}

// Apart from line breaks and an unloaded face, each way out has stored a record, failures
// included, so GetGlyph does not load the same character again. True can still mean a record with
// an empty rectangle.
bool TFreetypeFont::RenderGlyph(uint32_t code) {
  if (code == 10 || code == 13 || !mLoaded) return false;
  // Made with the first glyph, not at load; after Unload and a new load it is made again here.
  if (!mGlyphTexture.GetTexture()) mGlyphTexture.Create(mTextureWidth, mTextureHeight);

  // The glyph is loaded unrendered first: one too large for the glyph
  // texture is refused on its metrics, before FreeType or we allocate its
  // bitmap (a huge size or a broken face would cost gigabytes).
  FT_Error error = FT_Load_Char(mFace, code, lcdMode || mBorder ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT);
  // FT_Load_Char also succeeds for a character the face lacks, by loading glyph 0, hence the
  // separate index test.
  if (error != 0 || FT_Get_Char_Index(mFace, code) == 0) {
    StoreGlyph(code, kMissingGlyph);
    return false;
  }
  // The metrics are still stored, so text is measured with the right advance.
  if (!GlyphFitsTexture()) {
    StoreUnplaced(code, 0);
    return true;
  }
  // A bordered glyph is not rendered here, because RenderBordered needs the slot to hold the
  // outline still. LCD mode takes precedence over the border.
  if (lcdMode) {
    error = FT_Render_Glyph(mFace->glyph, FT_RENDER_MODE_LCD);
  } else if (!mBorder) {
    error = FT_Render_Glyph(mFace->glyph, FT_RENDER_MODE_NORMAL);
  }
  if (error != 0) {
    StoreGlyph(code, kMissingGlyph);
    return false;
  }

  int32_t w = 0;
  int32_t h = 0;
  if (mBorder && !lcdMode) {
    if (!RenderBordered(code, w, h)) return true;
  } else {
    CopyBitmap(w, h);
  }

  // Blank glyphs such as a space arrive as 0 x 0 and keep only their metrics. The added 1 is the
  // gap that AddPart reserves.
  if (w <= 0 || h <= 0 || w + 1 > mTextureWidth || h + 1 > mTextureHeight) {
    StoreUnplaced(code, h);
    return true;
  }
  const TPartRect placed = mGlyphTexture.AddPart(w, h, mBlock.data());
  if (placed.width == 0.0f) {
    // No room left: the record points at no texels (a rectangle of the
    // glyph's size at the corner would lie partly outside the texture).
    mTextureFull = true;
    // CheckGlyphTexture sees the flag and clears the table, so the glyph is rendered again on the
    // fresh page.
    StoreUnplaced(code, h);
    return true;
  }
  GlyphInfo info = MetricsRecord(code);
  // The end coordinates are exclusive: a 12 x 15 block placed at (40, 20) gets x 40 to 52 and y 20
  // to 35.
  info.x0 = static_cast<int32_t>(placed.x);
  info.x1 = static_cast<int32_t>(static_cast<float>(w) + placed.x);
  info.y0 = static_cast<int32_t>(placed.y);
  info.y1 = static_cast<int32_t>(static_cast<float>(h) + placed.y);
  StoreGlyph(code, info);
  GrowMetrics(info, h);
  return true;
}

// Reads the face's current slot, so the glyph of code must be the last one loaded. FreeType
// metrics are in 1/64 pixel and the division truncates towards zero: an advance of 672 gives 10, a
// bearing of -32 gives 0.
GlyphInfo TFreetypeFont::MetricsRecord(uint32_t code) const {
  const FT_Glyph_Metrics& m = mFace->glyph->metrics;
  GlyphInfo info;
  info.character = static_cast<int32_t>(code);
  info.bearingX = static_cast<int32_t>(m.horiBearingX / 64);
  info.bearingY = static_cast<int32_t>(m.horiBearingY / 64);
  info.advance = static_cast<int32_t>(m.horiAdvance / 64);
  return info;
}

void TFreetypeFont::StoreUnplaced(uint32_t code, int32_t h) {
  const GlyphInfo info = MetricsRecord(code);
  StoreGlyph(code, info);
  GrowMetrics(info, h);
}

// Both values only grow until the next OpenFace: at size 16, a glyph of 19 rows raises the line
// height to 20. Locking them keeps the layout steady while new glyphs come in.
void TFreetypeFont::GrowMetrics(const GlyphInfo& info, int32_t h) {
  if (metricsLocked) return;
  mMaxAscent = std::max(mMaxAscent, info.bearingY);
  mLineHeight = std::max(mLineHeight, h + 1);
}

bool TFreetypeFont::GlyphFitsTexture() const {
  // The loaded glyph's box in pixels, with a pixel of antialiasing on each
  // side and the border's width around it; every part also takes one pixel
  // of gap in the texture.
  const FT_Glyph_Metrics& m = mFace->glyph->metrics;
  double pad = 2.0;
  // A border of 2 makes the padding 2 + 2 * 3 = 8, so with the gap a glyph may be 1015 pixels wide
  // in a 1024 texture.
  if (mBorder && !lcdMode) pad += 2.0 * (static_cast<double>(mBorderSize) + 1.0);
  const double w = static_cast<double>(m.width) / 64.0 + pad + 1.0;
  const double h = static_cast<double>(m.height) / 64.0 + pad + 1.0;
  // A border size that is not a number makes these comparisons false, so the glyph is refused.
  return w <= static_cast<double>(mTextureWidth) && h <= static_cast<double>(mTextureHeight) && pad < 1e6;
}

void TFreetypeFont::CopyBitmap(int32_t& w, int32_t& h) {
  // The rendered bitmap is read by its own pixel mode (a bitmap-only face or
  // an embedded strike gives 1 bit per pixel whatever was asked for); a mode
  // we do not read, or rows shorter than their pixels, give no glyph. Nothing
  // is read beyond rows x |pitch| bytes.
  const FT_Bitmap& bitmap = mFace->glyph->bitmap;
  const int32_t rows = static_cast<int32_t>(bitmap.rows);
  const int64_t pitch = std::abs(static_cast<int64_t>(bitmap.pitch));
  int32_t width = static_cast<int32_t>(bitmap.width);
  int64_t rowBytes = width;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      break;
    case FT_PIXEL_MODE_MONO:
      // Eight pixels share a byte and a started byte counts whole: 10 pixels need 2 bytes.
      rowBytes = (static_cast<int64_t>(width) + 7) / 8;
      break;
    case FT_PIXEL_MODE_LCD:
      // LCD bitmaps count sub-pixels, three to a pixel: a width of 30 is 10 pixels, while a row
      // still takes 30 bytes.
      width /= 3;
      break;
    default:
      width = 0;
      break;
  }
  w = h = 0;
  if (width <= 0 || rows <= 0 || !bitmap.buffer || rowBytes > pitch) return;
  // RenderGlyph tests the size again, but here it has to happen before mBlock is enlarged.
  if (width + 1 > mTextureWidth || rows + 1 > mTextureHeight) return;
  w = width;
  h = rows;
  mBlock.resize(static_cast<size_t>(width) * static_cast<size_t>(rows) * 4);
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* s = bitmap.buffer + static_cast<size_t>(i) * static_cast<size_t>(pitch);
    // Turns the rows over: of 10 rows, bitmap row 0 goes to block row 9.
    uint8_t* d = mBlock.data() + static_cast<size_t>(rows - 1 - i) * static_cast<size_t>(width) * 4;
    for (int32_t j = 0; j < width; ++j, d += 4) {
      switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_LCD:
          d[0] = s[3 * j];
          d[1] = s[3 * j + 1];
          d[2] = s[3 * j + 2];
          // Alpha is the mean of the three sub-pixels: 30, 90 and 150 give 90.
          d[3] = static_cast<uint8_t>((d[0] + d[1] + d[2]) / 3);
          break;
        case FT_PIXEL_MODE_MONO:
          // The leftmost pixel is the highest bit: pixel 10 is tested in byte 1 with mask 0x20.
          d[0] = d[1] = d[2] = d[3] = (s[j >> 3] & (0x80 >> (j & 7))) != 0 ? 255 : 0;
          break;
        default:
          d[0] = d[1] = d[2] = d[3] = s[j];
          break;
      }
    }
  }
}

// Rasterises the glyph's shape and its stroked outer edge into two span lists, then combines them
// in mBlock. False means that nothing was filled; the record is then already stored and w and h
// are unchanged.
bool TFreetypeFont::RenderBordered(uint32_t code, int32_t& w, int32_t& h) {
  FT_Library library = Library().library;
  FT_GlyphSlot slot = mFace->glyph;
  std::vector<GlyphSpan> fill;
  std::vector<GlyphSpan> outline;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) RenderSpans(library, &slot->outline, fill);

  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(library, &stroker) == 0) {
    // The stroker's radius is in 1/64 pixel: a border of 1.5 becomes 96.
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(static_cast<int32_t>(mBorderSize * 64.0f)), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) == 0) {
      // Works on the copy from FT_Get_Glyph, so the slot keeps its outline and metrics. The last
      // argument lets FreeType free the copy when it puts the stroked glyph in its place, which
      // leaves one glyph to free below. If stroking fails, the fill is drawn without a border.
      if (FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        RenderSpans(library, &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, outline);
      }
      FT_Done_Glyph(glyph);
    }
    FT_Stroker_Done(stroker);
  }

  // Has to come before the bounds are computed, which need at least one span.
  if (fill.empty()) {
    GlyphInfo info{};
    info.character = static_cast<int32_t>(code);
    StoreGlyph(code, info);
    return false;
  }

  float minX = FLT_MAX;
  float minY = FLT_MAX;
  float maxX = -FLT_MAX;
  float maxY = -FLT_MAX;
  for (const std::vector<GlyphSpan>* list : {&fill, &outline}) {
    for (const GlyphSpan& s : *list) {
      minX = std::min(minX, static_cast<float>(s.x));
      minY = std::min(minY, static_cast<float>(s.y));
      // The extra 1 leaves an empty column on the right: a single span at x 2 of length 5 makes
      // the block 6 wide.
      maxX = std::max(maxX, static_cast<float>(s.x + s.length + 1));
      maxY = std::max(maxY, static_cast<float>(s.y + 1));
    }
  }
  w = static_cast<int32_t>(maxX - minX);
  h = static_cast<int32_t>(maxY - minY);
  const int64_t total = int64_t(w) * int64_t(h);
  mBlock.assign(static_cast<size_t>(std::max<int64_t>(total, 0)) * 4, 0);
  auto at = [&](const GlyphSpan& s, int32_t i) -> uint8_t* {
    // The lowest scan line becomes row 0, which gives the same bottom-first order as CopyBitmap.
    // With w 6, minX 2 and minY -1, a span at (3, 1) starts at pixel 2 * 6 + 3 - 2 = 13.
    const int64_t index = static_cast<int64_t>((static_cast<float>(s.y) - minY) * static_cast<float>(w) +
                                               static_cast<float>(s.x) - minX + static_cast<float>(i));
    return index >= 0 && index < total ? &mBlock[static_cast<size_t>(index) * 4] : nullptr;
  };
  // The border goes in first, because the fill is blended over it.
  for (const GlyphSpan& s : outline) {
    for (int32_t i = 0; i < s.length; ++i) {
      if (uint8_t* p = at(s, i)) {
        p[0] = 0;
        p[1] = static_cast<uint8_t>(s.coverage);
        p[2] = 0;
        p[3] = static_cast<uint8_t>(s.coverage);
      }
    }
  }
  for (const GlyphSpan& s : fill) {
    for (int32_t i = 0; i < s.length; ++i) {
      if (uint8_t* p = at(s, i)) {
        // The border shows only as far as the fill leaves it uncovered: border 255 under fill 200
        // gives G 55, R 200 and A 255, the sum being capped.
        p[1] = static_cast<uint8_t>((255 - s.coverage) * p[1] / 255);
        p[0] = static_cast<uint8_t>(s.coverage);
        p[3] = static_cast<uint8_t>(std::min(255, p[3] + s.coverage));
      }
    }
  }
  return true;
}

// Letter spacing follows each character, the last one too: advances of 10 and 12 with a spacing of
// 1 give 24. A null or reversed range has width 0.
int32_t TFreetypeFont::GetTextWidthRange(const char* begin, const char* end) {
  if (!begin || !end || end < begin) return 0;
  int32_t width = 0;
  int32_t widest = 0;
  const auto* pos = reinterpret_cast<const uint8_t*>(begin);
  const auto* stop = reinterpret_cast<const uint8_t*>(end);
  while (pos < stop) {
    const int32_t c = NextChar(pos, stop);
    const GlyphInfo& g = GetGlyph(static_cast<uint32_t>(c));
    int32_t base = width;
    if (c == 10) {
      widest = std::max(widest, width);
      base = 0;
    }
    // GetGlyph fills in the space's advance only while a face is loaded; without one the estimate
    // is made here.
    if (c == 32 && g.advance == 0) {
      width = static_cast<int32_t>(static_cast<double>(mSize) / 4.2 + mLetterSpacing + base);
    } else {
      width = base + g.advance + mLetterSpacing;
    }
  }
  return std::max(widest, width);
}

int32_t TFreetypeFont::GetTextWidth(std::string_view text) {
  return GetTextWidthRange(text.data(), text.data() + text.size());
}

int64_t TFreetypeFont::SumAdvances(std::string_view text, size_t start, size_t last, int32_t count) {
  if (count <= 0 || start >= text.size()) return 0;
  const auto* base = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = base + text.size();
  const uint8_t* pos = base + start;
  int64_t sum = 0;
  // The limits are in bytes but are tested between characters, so one that starts inside them
  // counts whole: with a count of 2, a three-byte character is still added. A character starting
  // exactly at start + last is included.
  while (pos < end && pos - (base + start) < count && static_cast<size_t>(pos - base) <= start + last) {
    const int32_t c = NextChar(pos, end);
    sum += GetGlyph(static_cast<uint32_t>(c)).advance;
  }
  return sum;
}

// With advances of 10 and a width of 25 the third character takes the sum to 30, so its offset is
// returned. Letter spacing is not counted.
size_t TFreetypeFont::CharIndexAtWidth(std::string_view text, size_t start, size_t length, int32_t width) {
  if (width <= 0) return start;
  const auto* base = reinterpret_cast<const uint8_t*>(text.data());
  const size_t stopAt = std::min(text.size(), start + length);
  const uint8_t* end = base + stopAt;
  const uint8_t* pos = base + std::min(start, stopAt);
  int64_t sum = 0;
  while (pos < end) {
    const size_t here = static_cast<size_t>(pos - base);
    // Only a line feed in the last byte of the range ends the search here; earlier ones are
    // measured like other characters.
    if (*pos == '\n' && here + 1 == start + length) return here;
    const int32_t c = NextChar(pos, end);
    sum += GetGlyph(static_cast<uint32_t>(c)).advance;
    if (sum > width) return here;
  }
  // Everything fitted. The result is not cut to the text's size, so it can lie past the end if the
  // range does.
  return start + length;
}

void TFreetypeFont::CheckGlyphTexture() {
  if (!mLoaded) return;
  const int32_t limit = static_cast<int32_t>(mTextureWidth * mTextureHeight * 0.9);
  if (mGlyphTexture.GetUsed() > limit || mTextureFull) {
    // Page and table must be emptied together, since old records would point at places that are
    // about to be given to other glyphs.
    mTextureFull = false;
    mGlyphTexture.Reset();
    mGlyphs.Clear();
  }
}
