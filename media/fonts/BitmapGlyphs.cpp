/*
 * Holds the character-to-glyph map of a bitmap font and does the text arithmetic on it: line
 * widths, wrapping, aligned starts and the packing of trimmed letters into an atlas. Build fills
 * the map from the alphabet and the letter rectangles; PackAtlas later replaces the rectangle and
 * offsets of the paired glyphs but leaves their advance alone, so a text measures the same before
 * and after. Measuring and wrapping go through Find, where a character without a glyph borrows the
 * advance of another one. CopyAtlasTexels needs the two lists as PackAtlas left them.
 */
#include "media/fonts/BitmapGlyphs.h"

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "graphicslib/texture/RectPacker.h"
#include "graphicslib/texture/TextureMemory.h"

namespace {

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Widths are summed in 64 bits and answered clamped: advances, spacings and
// kerning values come from game data.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The part of a letter rectangle inside a width x height picture (computed
// in 64 bits: rectangles come from game data); width and height 0 when none.
TRect ClipToPicture(const TRect& r, int32_t width, int32_t height) {
  // A letter at x -5 with width 20 keeps x 0 and width 15. A negative width puts right below left
  // and ends as the empty rectangle.
  const int64_t left = std::max<int64_t>(r.x, 0);
  const int64_t top = std::max<int64_t>(r.y, 0);
  const int64_t right = std::min<int64_t>(int64_t(r.x) + r.width, width);
  const int64_t bottom = std::min<int64_t>(int64_t(r.y) + r.height, height);
  if (right <= left || bottom <= top) return TRect(0, 0, 0, 0);
  return TRect(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
}

}  // namespace

int32_t AlignLineX(int32_t alignment, int32_t x, int32_t width, int32_t blockWidth) {
  switch (alignment) {
    case eAlignLeft: return x;
    case eAlignRight: return x - width;
    case eAlignCentered: return x - (width >> 1);
    case eAlignLeftWithCenterPos: return x - (blockWidth >> 1);
    case eAlignRightWithCenterPos: return x + (blockWidth >> 1) - width;
    case eAlignCenteredWithLeftPos: return x + ((blockWidth - width) >> 1);
    default: return 0;
  }
}

void TBitmapGlyphs::Build(const std::u16string& alphabet, const std::vector<TRect>& letters, int32_t spaceWidth,
                          const std::u16string& fontName, int32_t fontId) {
  mGlyphs.clear();
  // A character that occurs twice in the alphabet keeps its last rectangle.
  for (size_t i = 0; i < alphabet.size() && i < letters.size(); ++i)
    mGlyphs[alphabet[i]] = BitmapGlyph{alphabet[i], letters[i], letters[i].width, 0, 0};
  if (alphabet.size() != letters.size())
    PEL_LOG_INFO(u"Font \"%s\" (Id: %d): Number of font characters does not match with alphabet. Alphabet has %d "
                 u"characters, but there are %d characters in the font picture.",
                 fontName.c_str(), fontId, static_cast<int32_t>(alphabet.size()),
                 static_cast<int32_t>(letters.size()));
  if (letters.empty()) {
    mGlyphHeight = 0;
    PEL_LOG_INFO(u"Font '%s' (id: %d) does not have a single character.", fontName.c_str(), fontId);
  } else {
    // The first letter alone sets the height of a text line; taller letters further on do not
    // raise it.
    mGlyphHeight = letters[0].height;
  }
  // Written after the letters, so a space in the alphabet loses its rectangle and takes the space
  // width. It also means the map is not empty once Build has run.
  mGlyphs[u' '] = BitmapGlyph{u' ', TRect(), spaceWidth, 0, 0};
}

const BitmapGlyph* TBitmapGlyphs::Find(char16_t c) const {
  const auto it = mGlyphs.find(c);
  if (it != mGlyphs.end()) return &it->second;
  return mGlyphs.empty() ? nullptr : &mGlyphs.begin()->second;
}

int32_t TBitmapGlyphs::GetAdvance(char16_t c) const {
  const BitmapGlyph* glyph = Find(c);
  return glyph ? glyph->advance : 0;
}

TSize TBitmapGlyphs::MeasureText(const std::u16string& text, const TFontKerning& kerning, int32_t letterSpacing,
                                 int32_t lineSpacing) const {
  int64_t width = 0;
  int64_t height = mGlyphHeight;
  int64_t line = 0;
  char16_t previous = 0;
  bool hasPrevious = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsLineBreak(c)) {
      // With glyph height 20 and line spacing 4, one break makes the height 20 + 24 = 44, even
      // when no text follows it. An empty text still has the height of one line.
      height += int64_t(lineSpacing) + mGlyphHeight;
      // Only two different break characters form a pair, so CR LF counts once and LF LF counts as
      // two breaks.
      if (i + 1 < text.size() && IsLineBreak(text[i + 1]) && text[i + 1] != c) ++i;
      width = std::max(width, line);
      line = 0;
      hasPrevious = false;
      continue;
    }
    // Kerning and letter spacing come in between two letters only: a line of n letters has n - 1
    // lookups, and the first letter after a break has none.
    if (hasPrevious) line += kerning.Get(c, previous, letterSpacing);
    line += GetAdvance(c);
    previous = c;
    hasPrevious = true;
  }
  // The last line has no break behind it, so its width is compared here.
  return TSize(Clamp32(std::max(width, line)), Clamp32(height));
}

TSize TBitmapGlyphs::MeasureLines(const std::vector<std::u16string>& lines, const TFontKerning& kerning,
                                  int32_t letterSpacing, int32_t lineSpacing) const {
  int32_t width = 0;
  int64_t height = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Two lines of height 20 with spacing 4 give 20 + 4 + 20 = 44, the same as MeasureText for
    // both joined by one break.
    if (i > 0) height += lineSpacing;
    const TSize line = MeasureText(lines[i], kerning, letterSpacing, lineSpacing);
    width = std::max(width, line.width);
    height += line.height;
  }
  return TSize(width, Clamp32(height));
}

void TBitmapGlyphs::WrapText(const std::u16string& text, std::vector<std::u16string>& lines, int32_t maxWidth,
                             const TFontKerning& kerning, int32_t letterSpacing) const {
  int64_t s = 0;
  size_t start = 0;
  size_t lastSpace = std::u16string::npos;
  char16_t previous = 0;
  bool hasPrevious = false;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (hasPrevious) s += kerning.Get(c, previous, letterSpacing);
    s += GetAdvance(c);
    // A line must stay below maxWidth; reaching it is already too wide. With advances of 10, no
    // kerning and maxWidth 50, "ab cde" reaches 50 at the d and is cut into "ab" and "cde".
    // Without a space to cut at, the word runs on past the limit.
    if (s < maxWidth || maxWidth == -1 || lastSpace == std::u16string::npos) {
      if (IsLineBreak(c)) {
        lines.push_back(text.substr(start, i - start));
        size_t next = i + 1;
        // Any second break character is swallowed here, an equal one too, unlike in MeasureText.
        if (next < text.size() && IsLineBreak(text[next])) ++next;
        start = i = next;
        s = 0;
        hasPrevious = false;
        lastSpace = std::u16string::npos;
        continue;
      }
      if (c == u' ') lastSpace = i;
      previous = c;
      hasPrevious = true;
      ++i;
    } else {
      lines.push_back(text.substr(start, lastSpace - start));
      // The scan goes back to the letter after the space and measures the moved word again from 0.
      // The space itself is in neither line, and start has moved past it, so the loop makes
      // progress.
      start = i = lastSpace + 1;
      s = 0;
      hasPrevious = false;
      lastSpace = std::u16string::npos;
    }
  }
  // The rest is added even when empty: an empty text gives one empty line, and a break at the end
  // gives an empty last line.
  lines.push_back(text.substr(start));
}

int32_t TBitmapGlyphs::PackAtlas(const uint8_t* rgba, int32_t pictureWidth, int32_t pictureHeight,
                                 const std::u16string& alphabet, std::vector<TRect>& letters,
                                 std::vector<TRect>& atlasRects, int32_t& unplaced) {
  RectPacker packer(kAtlasWidth, kAtlasMaxHeight, false);
  int32_t atlasHeight = 0;
  unplaced = 0;
  atlasRects.clear();
  const size_t count = std::min(alphabet.size(), letters.size());
  atlasRects.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // A copy, because letters[i] is overwritten below while the offsets still need the untrimmed
    // corner.
    const TRect letter = letters[i];
    // Clipping comes first so that the search for opaque texels stays inside the picture.
    TRect trimmed = ClipToPicture(letter, pictureWidth, pictureHeight);
    FindOpaqueBoundsInRect(rgba, pictureWidth, trimmed.x, trimmed.y, trimmed.width, trimmed.height);
    if (trimmed.width <= 0 || trimmed.height <= 0) trimmed = TRect(trimmed.x, trimmed.y, 0, 0);
    letters[i] = trimmed;
    TRect placed(0, 0, 0, 0);
    if (trimmed.width > 0) {
      placed = packer.FindBottomLeft(trimmed.width, trimmed.height);
      // A height of 0 is the packer's answer for no room; such a letter gets an empty rectangle.
      if (placed.height > 0) {
        packer.CommitRect(placed);
        atlasHeight = std::max(atlasHeight, placed.y + placed.height);
      } else {
        placed = TRect(0, 0, 0, 0);
        ++unplaced;
      }
    }
    atlasRects.push_back(placed);
    // Normally Build has made the entry already. For a repeated character each copy takes room in
    // the atlas, and the last one gives the glyph its place.
    auto [it, created] = mGlyphs.try_emplace(alphabet[i]);
    BitmapGlyph& glyph = it->second;
    if (created) glyph.character = alphabet[i];
    // A letter at x 100 whose first opaque column is 103 gets offset 3, which drawing adds back to
    // the pen position.
    glyph.offsetX = trimmed.width > 0 ? int32_t(int64_t(trimmed.x) - letter.x) : 0;
    glyph.offsetY = trimmed.width > 0 ? int32_t(int64_t(trimmed.y) - letter.y) : 0;
    glyph.rect = placed;
  }
  return atlasHeight;
}

void CopyAtlasTexels(const uint8_t* rgba, int32_t pictureWidth, const std::vector<TRect>& letters,
                     const std::vector<TRect>& atlasRects, uint8_t* atlas, int32_t atlasHeight) {
  const size_t count = std::min(letters.size(), atlasRects.size());
  for (size_t i = 0; i < count; ++i) {
    const TRect& from = letters[i];
    const TRect& to = atlasRects[i];
    // Empty rectangles mark blank or unplaced letters; there is nothing to copy for them.
    if (to.height <= 0 || to.width != from.width || to.height != from.height) continue;
    if (to.x < 0 || to.y < 0 || to.x + to.width > TBitmapGlyphs::kAtlasWidth || to.y + to.height > atlasHeight)
      continue;
    // The two pictures differ in row length, so the copy goes row by row: a letter at (10, 2)
    // starts at byte (2 * 512 + 10) * 4 = 4136 of the atlas. The source rectangle is not checked
    // here and relies on the clipping in PackAtlas.
    for (int32_t row = 0; row < to.height; ++row)
      std::memcpy(atlas + (size_t(to.y + row) * TBitmapGlyphs::kAtlasWidth + size_t(to.x)) * 4,
                  rgba + (size_t(from.y + row) * size_t(pictureWidth) + size_t(from.x)) * 4, size_t(to.width) * 4);
  }
}
