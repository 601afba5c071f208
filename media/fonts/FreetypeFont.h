// TrueType fonts: one FreeType face at one pixel size, rasterised on demand
// into a glyph texture (TSpritePartTexture), with measuring of UTF-8 text.
// Glyphs are plain grey, LCD sub-pixel or outlined with a border (the
// outlined ones carry fill coverage in R, border coverage in G and the sum in
// A). Glyph bitmaps are stored bottom row first.
//
// Font files are read once per path into a process-wide, reference-counted
// FontFileCache; faces are opened over that memory, so an entry lives as long
// as any face made from it. LoadFontFromMemory opens a face over a private
// copy of caller bytes (fonts are outside input: a fuzz target feeds it).
//
// Main thread only: the cache, the FreeType library and the glyph cache are
// unsynchronised. Uploads into the glyph texture hold RenderMutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/HashTable.h"
#include "foundation/Geometry.h"
#include "media/fonts/SpritePartTexture.h"

struct FT_FaceRec_;
struct FontFileEntry;
struct TextRange;
struct TextVertexCache;

struct GlyphInfo {
  // -1 marks a character the face does not have.
  int32_t character = -1;
  // The bitmap's rectangle in the glyph texture (x1 - x0 wide, y1 - y0 high).
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;
  int32_t bearingX = 0;
  int32_t bearingY = 0;
  int32_t advance = 0;
};

class TFreetypeFont {
 public:
  static constexpr int32_t kTextureSize = 1024;

  TFreetypeFont();
  virtual ~TFreetypeFont();
  TFreetypeFont(const TFreetypeFont&) = delete;
  TFreetypeFont& operator=(const TFreetypeFont&) = delete;

  // Opens the face of the font file at path (a package path or a file on
  // disk) at the pixel size; false when the file cannot be read or is not a
  // font. A reload closes the previous face and clears the glyph cache.
  [[nodiscard]] bool LoadFont(const std::u16string& path, float size, int32_t color, bool border, float borderSize,
                              int32_t borderColor, bool shadow, const TPoint* shadowOffset);
  // The same over a copy of the bytes (not cached).
  [[nodiscard]] bool LoadFontFromMemory(const uint8_t* data, size_t bytes, float size, int32_t color, bool border,
                                        float borderSize, int32_t borderColor, bool shadow,
                                        const TPoint* shadowOffset);
  // Releases the face and the font file, clears the glyph cache and deletes
  // the glyph texture's back-end texture.
  void Unload();

  // The glyph of a character, rendered on first use; the missing-glyph
  // record while no face is loaded.
  const GlyphInfo& GetGlyph(uint32_t code);
  // Renders the character into the glyph texture and stores its record;
  // false for line breaks and characters the face lacks.
  bool RenderGlyph(uint32_t code);

  // Width in pixels of the widest line.
  int32_t GetTextWidth(std::string_view text);
  int32_t GetTextWidthRange(const char* begin, const char* end);
  // Advances (without letter spacing) of the characters from byte `start`
  // until `count` bytes are consumed or byte start + last is passed.
  int64_t SumAdvances(std::string_view text, size_t start, size_t last, int32_t count);
  // Byte offset of the first character in [start, start + length) at which
  // the summed advances exceed width (or of a final line feed).
  size_t CharIndexAtWidth(std::string_view text, size_t start, size_t length, int32_t width);

  // Draws the text with its top-left corner at (x, y) (TextDrawing.h);
  // nothing while no face is loaded. The two ints are ignored.
  void DrawString(float x, float y, std::string_view text, float scale, int32_t, int32_t, TextVertexCache* cache,
                  bool singleLine);
  // The bytes [begin, end); ranges colour characters counted from rangeBase.
  void DrawText(float x, float y, const char* begin, const char* end, float scale,
                const std::vector<TextRange>* ranges, int32_t rangeBase, TextVertexCache* cache, bool singleLine);

  // Per-frame recycling: a texture above 90 % use, or one that overflowed,
  // starts a new page and the glyph cache is cleared.
  void CheckGlyphTexture();

  bool IsLoaded() const { return mLoaded; }
  int32_t GetSize() const { return mSize; }
  int32_t GetLineHeight() const { return mLineHeight; }
  int32_t GetMaxAscent() const { return mMaxAscent; }
  bool IsTextureFull() const { return mTextureFull; }
  const std::string& GetPath() const { return mPath; }
  TSpritePartTexture& GetGlyphTexture() { return mGlyphTexture; }
  bool HasBorder() const { return mBorder; }
  bool HasShadow() const { return mShadow; }
  float GetBorderSize() const { return mBorderSize; }
  int32_t GetBorderColor() const { return mBorderColor; }
  int32_t GetColor() const { return mColor; }
  // The text colour of the next draws (0x00BBGGRR).
  void SetColor(int32_t color) { mColor = color; }
  TPoint GetShadowOffset() const { return mShadowOffset; }
  int32_t GetLetterSpacing() const { return mLetterSpacing; }
  void SetLetterSpacing(int32_t spacing) { mLetterSpacing = spacing; }
  // Number of glyph records cached.
  size_t GetCachedGlyphCount() const { return mGlyphs.Size(); }

  // Settings owners change between draws.
  float opacity = 1.0f;
  int32_t lcdBackgroundColor = 0;
  bool lcdMode = false;
  bool metricsLocked = false;

 private:
  bool OpenFace(FontFileEntry* entry, float size, int32_t color, bool border, float borderSize, int32_t borderColor,
                bool shadow, const TPoint* shadowOffset);
  void CloseFace();
  void ReleaseFile();
  void StoreGlyph(uint32_t code, const GlyphInfo& info) { mGlyphs.Insert(code, info); }
  bool RenderBordered(uint32_t code, int32_t& w, int32_t& h);
  void CopyBitmap(int32_t& w, int32_t& h);
  bool GlyphFitsTexture() const;
  GlyphInfo MetricsRecord(uint32_t code) const;
  void StoreUnplaced(uint32_t code, int32_t h);
  void GrowMetrics(const GlyphInfo& info, int32_t h);
  int32_t SpaceWidthFallback() const;

  int32_t mTextureWidth = kTextureSize;
  int32_t mTextureHeight = kTextureSize;
  TSpritePartTexture mGlyphTexture;
  // Character code to glyph, 1024 buckets.
  HashTable<GlyphInfo> mGlyphs;
  int32_t mLineHeight = 30;
  int32_t mMaxAscent = 0;
  float mBorderSize = 0.0f;
  bool mBorder = false;
  bool mShadow = false;
  int32_t mBorderColor = 0;
  int32_t mColor = 0;
  TPoint mShadowOffset;
  int32_t mLetterSpacing = 0;
  bool mLoaded = false;
  bool mTextureFull = false;
  FT_FaceRec_* mFace = nullptr;
  int32_t mSize = 0;
  std::string mPath;
  FontFileEntry* mFile = nullptr;
  // The RGBA block of the glyph being placed, reused between glyphs.
  std::vector<uint8_t> mBlock;
};

// One font file in memory, shared by every face opened from it.
struct FontFileEntry {
  std::vector<uint8_t> bytes;
  int32_t refCount = 1;
  // False for the private copies of LoadFontFromMemory.
  bool cached = false;
  std::u16string path;

  // Drops one reference; at 0 the entry leaves the cache and is deleted.
  void Release();
};

// How many font files have been read from disk or the package (for tests
// and statistics), and how many entries the cache holds now.
int32_t GetFontFileReadCount();
int32_t GetFontFileCacheSize();

// Called when the last font file is released (the text drawing frees its
// shared vertex buffers there). One listener; null removes it.
void SetLastFontFileReleasedListener(void (*listener)());
