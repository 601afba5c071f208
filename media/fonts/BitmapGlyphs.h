// The glyphs of a bitmap font: each character of the font's alphabet takes
// the letter rectangle at its index in the font picture, the space takes the
// font's space width. Measuring and wrapping of bitmap texts, with the
// font's kerning (FontKerning.h), and the x of an aligned line.
//
// The glyph atlas: the letters, trimmed of their transparent borders, packed
// bottom-left into one picture kAtlasWidth texels wide. Packing works on
// plain texels (a fuzz target drives it): letter rectangles are clipped to
// the picture first, and an alphabet longer than the rectangle list (or the
// reverse) uses only the pairs both have.
//
// Advances and offsets are 32-bit: letters wider than 127 pixels keep their
// width.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "media/fonts/FontKerning.h"

// Copies each trimmed letter from the picture to its place in the atlas
// (kAtlasWidth texels a row, 4 bytes a texel). Both lists come from
// TBitmapGlyphs::PackAtlas over the same picture.
void CopyAtlasTexels(const uint8_t* rgba, int32_t pictureWidth, const std::vector<TRect>& letters,
                     const std::vector<TRect>& atlasRects, uint8_t* atlas, int32_t atlasHeight);

// Text alignments (the scripts' constants).
enum ETextAlignment : int32_t {
  eAlignLeft = 0,
  eAlignRight = 1,
  eAlignCentered = 2,
  eAlignLeftWithCenterPos = 3,
  eAlignRightWithCenterPos = 4,
  eAlignCenteredWithLeftPos = 5,
};

// The x where a line of width `width` starts, for position x and the block
// width (the widest line); 0 for an unknown alignment.
int32_t AlignLineX(int32_t alignment, int32_t x, int32_t width, int32_t blockWidth);

struct BitmapGlyph {
  char16_t character = 0;
  TRect rect;           // in the font picture (after the atlas build, in the atlas)
  int32_t advance = 0;  // the untrimmed letter width
  int32_t offsetX = 0;  // where the trimmed rectangle lies in the letter
  int32_t offsetY = 0;
};

class TBitmapGlyphs {
 public:
  // Builds the table; logs the alphabet/rectangle mismatch and a font
  // without a letter (level 2) with the font's name and id.
  void Build(const std::u16string& alphabet, const std::vector<TRect>& letters, int32_t spaceWidth,
             const std::u16string& fontName, int32_t fontId);

  // The glyph of `c`; a character without one takes the lowest-coded glyph
  // (normally the space). Null only for an empty table.
  const BitmapGlyph* Find(char16_t c) const;
  int32_t GetAdvance(char16_t c) const;
  int32_t GetGlyphHeight() const { return mGlyphHeight; }

  TSize MeasureText(const std::u16string& text, const TFontKerning& kerning, int32_t letterSpacing,
                    int32_t lineSpacing) const;
  // Lines stacked with `lineSpacing` between them; {0, 0} for no lines.
  TSize MeasureLines(const std::vector<std::u16string>& lines, const TFontKerning& kerning, int32_t letterSpacing,
                     int32_t lineSpacing) const;
  // Appends the lines of `text` wrapped at `maxWidth` (-1: only at line
  // breaks). Words are never broken; a CR LF or LF LF pair is one break.
  void WrapText(const std::u16string& text, std::vector<std::u16string>& lines, int32_t maxWidth,
                const TFontKerning& kerning, int32_t letterSpacing) const;

  const std::map<char16_t, BitmapGlyph>& GetGlyphs() const { return mGlyphs; }

  static constexpr int32_t kAtlasWidth = 512;
  static constexpr int32_t kAtlasMaxHeight = 4096;
  // Trims letters[i] (clipped to the picture) for every i that both the
  // alphabet and the letters have, stores the trimmed rectangles back, packs
  // them and gives glyph[alphabet[i]] its place in the atlas (`atlasRects`,
  // one per trimmed letter; empty for an empty or unplaceable letter) and
  // its offset inside the letter. `rgba`: 4 bytes per texel with alpha
  // last, rows top-down, pictureWidth texels each. Answers the atlas
  // height; `unplaced` counts letters that found no room.
  int32_t PackAtlas(const uint8_t* rgba, int32_t pictureWidth, int32_t pictureHeight, const std::u16string& alphabet,
                    std::vector<TRect>& letters, std::vector<TRect>& atlasRects, int32_t& unplaced);

 private:
  std::map<char16_t, BitmapGlyph> mGlyphs;
  int32_t mGlyphHeight = 0;
};
