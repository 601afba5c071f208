// Bitmap fonts from game data: an alphabet, letter rectangles, a kerning text
// and a font picture's alpha, as a Fonts object gives them. The glyph table
// is built, texts are measured and wrapped, and the letters are trimmed and
// packed into a glyph atlas over the picture's texels.
//
// Input: width (1 byte, 1..64), height (1 byte, 1..64); alphabet length n
// (1 byte, 0..31) and n UTF-16LE units; rectangle count m (1 byte, 0..31)
// and m rectangles of four little-endian int32 (x, y, width, height);
// kerning length k (1 byte) and k UTF-16LE units; letter spacing and space
// width (int32 LE each); then the alpha of the picture's texels, row by row
// (texels past the end are transparent).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/fonts/BitmapGlyphs.h"
#include "media/fonts/FontKerning.h"

namespace {

struct TReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return int32_t(v);
  }
  std::u16string Text(size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) text += char16_t(Byte() | Byte() << 8);
    return text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  TReader in{data, size};
  const int32_t width = 1 + in.Byte() % 64;
  const int32_t height = 1 + in.Byte() % 64;
  const std::u16string alphabet = in.Text(in.Byte() % 32);
  std::vector<TRect> letters(in.Byte() % 32);
  for (TRect& r : letters) {
    r.x = in.Int();
    r.y = in.Int();
    r.width = in.Int();
    r.height = in.Int();
  }
  const std::u16string kerningText = in.Text(in.Byte());
  const int32_t letterSpacing = in.Int();
  const int32_t spaceWidth = in.Int();
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 255);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) rgba[i * 4 + 3] = in.Byte();

  TBitmapGlyphs glyphs;
  glyphs.Build(alphabet, letters, spaceWidth, u"Fuzz", 1);
  TFontKerning kerning;
  kerning.Parse(kerningText, u"Fuzz", 1);
  const std::u16string text = alphabet + u"\r\n" + alphabet + u" \n\n" + alphabet;
  const TSize size1 = glyphs.MeasureText(text, kerning, letterSpacing, 3);
  const TSize size2 = glyphs.MeasureLines({alphabet, text}, kerning, letterSpacing, 3);
  std::vector<std::u16string> lines;
  glyphs.WrapText(text, lines, 30, kerning, letterSpacing);
  glyphs.WrapText(text, lines, -1, kerning, letterSpacing);
  fuzz::Check(!lines.empty(), "a wrap appends at least one line");

  std::vector<TRect> atlasRects;
  int32_t unplaced = 0;
  const int32_t atlasHeight = glyphs.PackAtlas(rgba.data(), width, height, alphabet, letters, atlasRects, unplaced);
  fuzz::Check(atlasHeight >= 0 && atlasHeight <= TBitmapGlyphs::kAtlasMaxHeight, "atlas height in range");
  std::vector<uint8_t> atlas(size_t(TBitmapGlyphs::kAtlasWidth) * size_t(atlasHeight) * 4);
  CopyAtlasTexels(rgba.data(), width, letters, atlasRects, atlas.data(), atlasHeight);
  (void)size1;
  (void)size2;
  return 0;
}
