/*
 * Measures, wraps and draws text for a font object of the game data, which is a TrueType font, a
 * bitmap font or a link to another font. The public measuring, wrapping and drawing calls first
 * run Resolve to reach the font that holds the glyphs, then branch on mTrueType; spacing and
 * kerning come from the font reached, the colour from the last link before it. A bitmap font reads
 * its letters in the constructor but loads and packs its picture only when a draw calls
 * BuildAtlas, which also rewrites mLetters and the glyph rectangles. TrueType colour and opacity
 * are state of the shared TFreetypeFont, set before each draw.
 */
#include "media/fonts/CFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "database/FieldIds.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/fonts/FreetypeFont.h"
#include "media/fonts/TextDrawing.h"
#include "storage/UnreadableGameFiles.h"

namespace {

// Whether drawn texts are kept inside the screen, a setting of the
// process: one object, TProcessWide<TKeepTextOnScreen>, made on first use.
struct TKeepTextOnScreen {
  bool keep = false;
};
bool& KeepTextOnScreen() { return TProcessWide<TKeepTextOnScreen>::Instance().keep; }

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Colour -1 leaves the texture untinted.
TColorBytes ColorBytes(int32_t color) {
  if (color == -1) return TColorBytes{};
  // The lowest byte comes first and the top byte is ignored: 0x00112233 gives 0x33, 0x22, 0x11 and
  // 255.
  return TColorBytes{uint8_t(color & 0xFF), uint8_t((color >> 8) & 0xFF), uint8_t((color >> 16) & 0xFF), 255};
}

std::u16string NameOf(const TPelObjRef& object) { return object.GetName().ToWString(); }
int32_t IdOf(const TPelObjRef& object) { return object.GetIdLink().objectId; }

// The lines of a text cut at CR, LF, CR LF and LF CR (one break each).
void SplitLines(const std::u16string& text, std::vector<std::u16string>& lines) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsLineBreak(text[i])) continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && IsLineBreak(text[i + 1]) && text[i + 1] != text[i]) ++i;
    start = i + 1;
  }
  // Added even when empty, so the list has at least one line and a break at the end yields an
  // empty last line.
  lines.push_back(text.substr(start));
}

int32_t Widest(const std::vector<int32_t>& widths) {
  int32_t widest = 0;
  for (int32_t w : widths) widest = std::max(widest, w);
  return widest;
}

// The script text matrix, when scripts set one, holds nine values.
bool HasScriptTextMatrix() { return FontShaderSettings().textMatrix.size() == 9; }

}  // namespace

void SetKeepTextOnScreen(bool keep) { KeepTextOnScreen() = keep; }
bool GetKeepTextOnScreen() { return KeepTextOnScreen(); }

// --- building ---------------------------------------------------------------------

TCFont::TCFont(const TPelObjRef& fontObject, TFontOwner* owner) : mObject(fontObject), mOwner(owner) {
  // A link wins over the font's own data: with one set, neither glyphs nor a TrueType face are
  // loaded here, and Resolve passes this font by.
  const TPelObjRef linked = mObject.GetLinkedObject(fid::FontFont);
  if (mObject.GetBool(fid::FontTrueTypeFont)) {
    if (!linked.IsEmpty()) {
      mLinkedFont = linked;
      return;
    }
    mObject.AttachScriptObject(this, false);
    // Remembered for the destructor, since linked and bitmap fonts return or go on without
    // attaching.
    mAttached = true;
    LoadTrueType();
    return;
  }
  if (!linked.IsEmpty()) {
    mLinkedFont = linked;
    return;
  }
  mObject.GetRectList(fid::FontLetters, mLetters);
  if (const TSprite* sprite = mObject.GetSprite(fid::FontSprite)) mSprite = *sprite;
  // The picture only learns its sprite here; BuildAtlas does the loading.
  mPicture.Assign(mSprite);
  mAlphabet = mObject.GetString(fid::FontAlphabet);
  const std::u16string name = NameOf(mObject);
  // Needs mLetters and mAlphabet, which are read just above, because glyphs are paired with
  // rectangles by index.
  mGlyphs.Build(mAlphabet, mLetters, mObject.GetInt(fid::FontSpaceWidth), name, IdOf(mObject));
  mKerning.Parse(mObject.GetString(fid::FontKerning), name, IdOf(mObject));
}

TCFont::~TCFont() {
  if (mAttached) mObject.DetachScriptObject(this);
}

void TCFont::LoadTrueType() {
  // Made once and kept, so a reload after a field change loads into the same object. It also stays
  // after a failed load, and the font then still takes the TrueType branches.
  if (!mTrueType) mTrueType = std::make_unique<TFreetypeFont>();
  const std::u16string path = mObject.GetPath(fid::FontTrueTypeFontPath);
  const TPoint* shadowOffset = mObject.GetPoint(fid::FontShadowOffset);
  const bool loaded =
      mTrueType->LoadFont(path, mObject.GetFloat(fid::FontSize), mObject.GetInt(fid::FontColor),
                          mObject.GetBool(fid::FontBorder), mObject.GetFloat(fid::FontBorderSize),
                          mObject.GetInt(fid::FontBorderColor), mObject.GetBool(fid::FontShadow), shadowOffset);
  if (loaded) {
    // The letter spacing is not among the arguments of LoadFont, so it is handed over after each
    // successful load; WrapTrueType reads it back from there.
    mTrueType->SetLetterSpacing(LetterSpacing());
  } else {
    PEL_LOG_ERROR(u"Failed to create Freetype font '%s' (id: %d) with font file '%s'", NameOf(mObject).c_str(),
                  IdOf(mObject), path.c_str());
    ReportUnreadableGameFile(path);
  }
}

void TCFont::OnFieldChanged(int32_t, TPellucineObject*) {
  // The changed field is not looked at: any change reads the link again and, when there is none,
  // loads the whole font anew. When a link has appeared, a face loaded earlier stays in memory but
  // Resolve no longer stops at this font.
  mLinkedFont = mObject.GetLinkedObject(fid::FontFont);
  if (mLinkedFont.IsEmpty()) {
    mLinkedFont.Reset();
    LoadTrueType();
  }
}

int32_t TCFont::LetterSpacing() const { return mObject.GetInt(fid::FontLetterSpacing); }
int32_t TCFont::LineSpacing() const { return mObject.GetInt(fid::VerticalLetterSpacing); }

// --- links ------------------------------------------------------------------------

TCFont* TCFont::Resolve(int32_t& linkColor) {
  // Follows the links until a font has none. If A links to B and B to C, the answer is C and
  // linkColor ends as the colour of B. For a font without a link linkColor is left as the caller
  // set it. Null means that a linked font was not found, an owner is missing or the chain is too
  // long, and the callers then measure 0 or draw nothing.
  TCFont* font = this;
  // The font itself is checked at depth 0, so a chain of exactly kMaxFontLinkDepth links still
  // resolves.
  for (int32_t depth = 0; depth <= kMaxFontLinkDepth; ++depth) {
    if (font->mLinkedFont.IsEmpty()) return font;
    linkColor = font->mObject.GetInt(fid::FontColor);
    TCFont* next = font->mOwner ? font->mOwner->FindFont(font->mLinkedFont) : nullptr;
    if (!next) return nullptr;
    font = next;
  }
  // Resolve runs for each measuring and drawing call, so the message is limited to one per font.
  if (!mCycleLogged) {
    mCycleLogged = true;
    PEL_LOG_ERROR(u"Font '%s' (id: %d): its FontFont links do not end after %d fonts (a cycle?); the font is not "
                  u"used.",
                  NameOf(mObject).c_str(), IdOf(mObject), kMaxFontLinkDepth);
  }
  return nullptr;
}

// --- bitmap glyphs ----------------------------------------------------------------

int32_t TCFont::GetKerning(char16_t current, char16_t previous) const {
  // Works on this font's own table without following links; the drawing code calls it on a font
  // that is already resolved.
  return mKerning.Get(current, previous, LetterSpacing());
}

int32_t TCFont::GetAdvance(char16_t c) const { return mGlyphs.GetAdvance(c); }

bool TCFont::BuildAtlas() {
  // With a texture in place the atlas is ready, and the glyph rectangles already refer to it. A
  // false answer makes the bitmap draws return without drawing.
  if (mPicture.GetTextureEntry()) return true;
  if (mSprite.IsEmpty()) return false;
  // The decode goes to the picture's own path; the atlas then takes a key of
  // its own, so no other picture of the same file finds it in the sprite
  // cache (nor does the atlas pick up that picture's texture).
  mPicture.Unload();
  mPicture.Assign(mSprite);
  if (!mPicture.LoadFromFile(mSprite.GetPath(), 2) || !mPicture.GetPixels()) return false;
  const int32_t width = mPicture.GetPixelWidth();
  const int32_t height = mPicture.GetPixelHeight();
  // Trimming and packing read 4-byte texels, top row first.
  std::vector<uint8_t> normalised;
  const uint8_t* texels = mPicture.GetPixels();
  // Other texel sizes and bottom-up pictures are converted into a copy; a picture that already
  // fits is read in place.
  if (mPicture.GetBytesPerTexel() != 4 || mPicture.IsBottomUp()) {
    normalised.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* p = mPicture.GetRow(y);
      uint8_t* out = &normalised[size_t(y) * size_t(width) * 4];
      for (int32_t x = 0; x < width; ++x, out += 4) {
        uint8_t r = 0, g = 0, b = 0, a = 255;
        // GetPixel hands back the position of the next texel, so p walks along the row whatever
        // the texel size is.
        p = mPicture.GetPixel(p, r, g, b, a);
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = a;
      }
    }
    texels = normalised.data();
  }
  // The converted copy was written red first. Without it the atlas takes over the picture's texels
  // unchanged, and with them the picture's channel order. Read now, because Attach below replaces
  // the pixels.
  const bool redFirst = normalised.empty() ? mPicture.IsRedFirst() : true;
  int32_t unplaced = 0;
  // Leaves mLetters trimmed and clipped to the picture, which is the form CopyAtlasTexels needs as
  // its source rectangles.
  mAtlasHeight = mGlyphs.PackAtlas(texels, width, height, mAlphabet, mLetters, mAtlasRects, unplaced);
  if (unplaced > 0)
    PEL_LOG_WARNING(u"Font '%s' (id: %d): %d letters do not fit into the glyph atlas and are not drawn.",
                    NameOf(mObject).c_str(), IdOf(mObject), unplaced);
  // A font with only blank letters has atlas height 0; one row is kept so that there is still a
  // picture to upload.
  const int32_t atlasHeight = std::max(mAtlasHeight, 1);
  // Zeroed memory makes the gaps between the letters transparent.
  auto* atlas = static_cast<uint8_t*>(std::calloc(size_t(TBitmapGlyphs::kAtlasWidth) * size_t(atlasHeight), 4));
  if (!atlas) return false;
  // texels points into normalised or into the picture's own pixels, so both may be released only
  // after this copy.
  CopyAtlasTexels(texels, width, mLetters, mAtlasRects, atlas, mAtlasHeight);
  normalised = {};
  mPicture.FreePixels();
  mPicture.SetPixelMemory(nullptr);
  mPicture.Attach(atlas, TBitmapGlyphs::kAtlasWidth, atlasHeight, true, redFirst, false);
  // The object id keeps the keys of two fonts apart when they use the same sprite file.
  mPicture.SetPath(TCompactString(FormatString(u"%s#glyph atlas %d", mSprite.GetPath().c_str(), IdOf(mObject))));
  const bool uploaded = mPicture.UploadTexture(true);
  // The texels in main memory are released whether or not the upload worked.
  mPicture.FreePixels();
  return uploaded && mPicture.GetTextureEntry();
}

// --- measuring and wrapping -------------------------------------------------------

int32_t TCFont::GetLineHeight() {
  int32_t linkColor = -1;
  TCFont* font = Resolve(linkColor);
  if (!font) return 0;
  const int64_t glyphs =
      font->mTrueType ? font->mTrueType->GetLineHeight() : font->mGlyphs.GetGlyphHeight();
  // The sum is made in 64 bits and clamped, as the spacing comes from game data. Glyph height 20
  // and spacing 4 give 24, the same step the line drawing uses.
  return int32_t(std::clamp<int64_t>(glyphs + font->LineSpacing(), INT32_MIN, INT32_MAX));
}

TSize TCFont::MeasureText(const std::u16string& text) {
  int32_t linkColor = -1;
  TCFont* font = Resolve(linkColor);
  if (!font) return TSize(0, 0);
  // The TrueType height is that of one line with its spacing, whatever breaks the text holds; the
  // bitmap branch counts the breaks.
  if (font->mTrueType)
    return TSize(font->mTrueType->GetTextWidth(ToUtf8(text)),
                 font->mTrueType->GetLineHeight() + font->LineSpacing());
  return font->mGlyphs.MeasureText(text, font->mKerning, font->LetterSpacing(), font->LineSpacing());
}

TSize TCFont::MeasureLines(const std::vector<std::u16string>& lines) {
  int32_t linkColor = -1;
  TCFont* font = Resolve(linkColor);
  if (!font) return TSize(0, 0);
  if (!font->mTrueType)
    return font->mGlyphs.MeasureLines(lines, font->mKerning, font->LetterSpacing(), font->LineSpacing());
  TSize total(0, 0);
  const int32_t lineSpacing = font->LineSpacing();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) total.height += lineSpacing;
    // The call resolves again, but a resolved font has no link and answers itself at once.
    const TSize line = font->MeasureText(lines[i]);
    total.width = std::max(total.width, line.width);
    total.height += line.height;
  }
  return total;
}

void TCFont::WrapText(const std::u16string& text, std::vector<std::u16string>& lines, int32_t maxWidth) {
  int32_t linkColor = -1;
  TCFont* font = Resolve(linkColor);
  // An unresolved font appends nothing, so the caller's list stays as it was.
  if (!font) return;
  if (font->mTrueType) {
    font->WrapTrueType(text, lines, maxWidth);
    return;
  }
  font->mGlyphs.WrapText(text, lines, maxWidth, font->mKerning, font->LetterSpacing());
}

void TCFont::WrapTextAuto(const std::u16string& text, std::vector<std::u16string>& lines) {
  // Both wrap settings are read from this font, even when the glyphs come from a linked one.
  const int32_t width = mObject.GetBool(fid::FontAutoLineBreak) ? mObject.GetInt(fid::FontLineWidth) : -1;
  WrapText(text, lines, width);
}

// The TrueType wrap runs over the UTF-8 form; every CR and every LF ends a
// line by itself, so a double line feed gives an empty line.
void TCFont::WrapTrueType(const std::u16string& text, std::vector<std::u16string>& lines, int32_t maxWidth) {
  const std::string utf8 = ToUtf8(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const uint8_t* end = bytes + utf8.size();
  const int32_t spacing = mTrueType->GetLetterSpacing();
  // The cuts fall on the starts of characters, so each piece is whole UTF-8 and can be converted
  // back by itself.
  auto append = [&](size_t from, size_t to) { lines.push_back(FromUtf8(std::string_view(utf8).substr(from, to - from))); };
  int64_t s = 0;
  size_t start = 0;
  size_t lastSpace = std::string::npos;
  size_t i = 0;
  while (i < utf8.size()) {
    // Starts after the lead byte; decoding moves it past the rest of the character, which makes
    // next the start of the following one.
    const uint8_t* pos = bytes + i + 1;
    const uint8_t lead = bytes[i];
    int32_t code = lead;
    if (lead >= 0x80) code = DecodeUtf8Char(lead, pos, end);
    const size_t next = size_t(pos - bytes);
    // The spacing is added for each character, the first one of a line too. Bytes that do not
    // decode are measured as U+FFFD, the replacement character.
    s += spacing + mTrueType->GetGlyph(uint32_t(code < 0 ? 0xFFFD : code)).advance;
    // With advance 10, spacing 2 and maxWidth 50, "ab cd" stands at 48 after the c and at 60 after
    // the d, so it is cut into "ab" and "cd". A word without a space before it runs past the
    // limit.
    if (s < maxWidth || maxWidth == -1 || lastSpace == std::string::npos) {
      // Comparing the lead byte is enough: CR, LF and the space are single bytes in UTF-8 and do
      // not occur inside longer characters.
      if (lead == '\r' || lead == '\n') {
        append(start, i);
        start = i = next;
        s = 0;
        lastSpace = std::string::npos;
        continue;
      }
      if (lead == ' ') lastSpace = i;
      i = next;
    } else {
      append(start, lastSpace);
      // Back to the character after the space; the moved word is measured again from 0.
      start = i = lastSpace + 1;
      s = 0;
      lastSpace = std::string::npos;
    }
  }
  append(start, utf8.size());
}

// --- drawing ----------------------------------------------------------------------

void TCFont::DrawText(const TMatrix3& matrix, const std::u16string& text, int32_t alignment, const TPoint& position,
                      float opacity, int32_t color) {
  int32_t linkColor = -1;
  TCFont* font = Resolve(linkColor);
  if (!font) return;
  // When a link was followed, the linking font's colour replaces the one the caller passed.
  if (font != this) color = linkColor;
  // The third component 1 lets the translation of the matrix take effect. Only the anchor point is
  // transformed here, not the single letters.
  const TVector3 at = matrix.Transform(TVector3(float(position.x), float(position.y), 1.0f));
  if (font->mTrueType)
    font->DrawTrueTypeText(at.x, at.y, text, alignment, opacity, color);
  else
    font->DrawBitmapText(at.x, at.y, text, alignment, opacity, color);
}

void TCFont::DrawLines(const TMatrix3& matrix, const std::vector<std::u16string>& lines,
                       const std::vector<int32_t>& widths, int32_t alignment, const TPoint& position, float opacity,
                       int32_t color, bool keepOnScreen) {
  int32_t linkColor = -1;
  TCFont* font = Resolve(linkColor);
  if (!font) return;
  if (font != this) color = linkColor;
  const TVector3 at = matrix.Transform(TVector3(float(position.x), float(position.y), 1.0f));
  float x = at.x;
  float y = at.y;
  TGraphicsInterface* renderer = GetGraphicsInterface();
  // The caller, the process setting and a script text matrix must all ask for it; otherwise the
  // position stays as transformed.
  if (keepOnScreen && KeepTextOnScreen() && HasScriptTextMatrix() && renderer) {
    const float right = float(renderer->GetRenderWidth());
    for (int32_t w : widths) {
      const float half = float(w / 2);
      if (alignment == eAlignCentered) {
        if (x + half > right) x = right - half;
        if (x - half < 0) x = half;
      } else if (alignment == eAlignLeft) {
        if (x + float(w) > right) x = right - float(w);
        if (x < 0) x = 0;
      } else if (alignment == eAlignRight) {
        if (x > right) x = right;
        if (x - float(w) < 0) x = float(w);
      }
    }
    // Vertically only the start of the block counts: above the screen it moves to 0, below it to
    // one line height above the bottom edge.
    y = std::max(y, 0.0f);
    if (y > float(renderer->GetRenderHeight())) y = float(renderer->GetRenderHeight() - font->GetLineHeight());
  }
  if (font->mTrueType)
    font->DrawTrueTypeLines(x, y, lines, widths, alignment, opacity, color);
  else
    font->DrawBitmapLines(x, y, lines, widths, alignment, opacity, color);
}

void TCFont::DrawTrueTypeText(float x, float y, const std::u16string& text, int32_t alignment, float opacity,
                              int32_t color) {
  TFreetypeFont& tt = *mTrueType;
  const std::string utf8 = ToUtf8(text);
  if (color != -1) tt.SetColor(color);
  tt.opacity = opacity;
  const int32_t width = tt.GetTextWidth(utf8);
  // Handles the right and the plain centred alignment; with any other value the text starts at x.
  if (alignment == eAlignCentered) x -= float(width / 2);
  else if (alignment == eAlignRight) x -= float(width);
  tt.DrawString(x, y, utf8, 1.0f, 0, 0, nullptr, false);
  // SetColor changes the shared font object, so the font's own colour is put back for later draws
  // that pass -1.
  tt.SetColor(mObject.GetInt(fid::FontColor));
}

void TCFont::DrawTrueTypeLines(float x, float y, const std::vector<std::u16string>& lines,
                               const std::vector<int32_t>& widths, int32_t alignment, float opacity,
                               int32_t color) {
  TFreetypeFont& tt = *mTrueType;
  if (color != -1) tt.SetColor(color);
  tt.opacity = opacity;
  const int32_t widest = Widest(widths);
  const int32_t step = tt.GetLineHeight() + LineSpacing();
  // Lines and widths belong together by index; a surplus on either side is not drawn.
  const size_t count = std::min(lines.size(), widths.size());
  for (size_t j = 0; j < count; ++j) {
    // x is cut to a whole pixel before the line is aligned against the widest one.
    const int32_t lineX = AlignLineX(alignment, int32_t(x), widths[j], widest);
    tt.DrawString(float(lineX), y, ToUtf8(lines[j]), 1.0f, 0, 0, nullptr, true);
    y += float(step);
  }
  tt.SetColor(mObject.GetInt(fid::FontColor));
}

namespace {

// Draws one line of a bitmap font from the pen; kerning starts afresh.
struct TBitmapPen {
  // The draws fill the first five members by position, so their order matters. The references
  // point into the font, and a pen lives for one draw call.
  TCFont& font;
  TPictureIO& picture;
  const TBitmapGlyphs& glyphs;
  float opacity;
  TColorBytes color;
  float x = 0.0f;
  float y = 0.0f;
  bool hasPrevious = false;
  char16_t previous = 0;

  void Put(char16_t c) {
    const BitmapGlyph* g = glyphs.Find(c);
    if (!g) return;
    // Kerning moves the pen before the letter, the advance after it. From x 50 with kerning -1,
    // offset 3 and advance 12, the letter is drawn at 52 and the pen ends at 61.
    if (hasPrevious) x += float(font.GetKerning(c, previous));
    // The test looks at the glyph found, not at c, so a character that fell back to the space is
    // not drawn either. Blank and unplaced letters have an empty rectangle and leave a gap of
    // their advance.
    if (g->character != u' ' && g->rect.width > 0 && g->rect.height > 0) {
      picture.SetPosition(TPoint(int32_t(x + float(g->offsetX)), int32_t(y + float(g->offsetY))));
      picture.DrawPart(g->rect, opacity, color);
    }
    x += float(g->advance);
    previous = c;
    hasPrevious = true;
  }
};

}  // namespace

void TCFont::DrawBitmapText(float x, float y, const std::u16string& text, int32_t alignment, float opacity,
                            int32_t color) {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  // BuildAtlas has to come before the pen: until it has run, the glyph rectangles refer to the
  // font picture and not to the atlas.
  if (!renderer || !BuildAtlas()) return;
  std::vector<std::u16string> lines;
  SplitLines(text, lines);
  std::vector<int32_t> widths(lines.size(), 0);
  int32_t block = 0;
  // Left-aligned lines start at x whatever their width, so measuring is skipped and the widths
  // stay 0.
  if (alignment != eAlignLeft) {
    for (size_t i = 0; i < lines.size(); ++i) widths[i] = MeasureText(lines[i]).width;
    block = MeasureText(text).width;
  }
  const int64_t lineStep = int64_t(LineSpacing()) + mGlyphs.GetGlyphHeight();
  TBitmapPen pen{*this, mPicture, mGlyphs, opacity, ColorBytes(color)};
  // Opened only after the early returns, so it is always matched by EndBatch. The letters share
  // the atlas texture, which lets the whole text go into one batch.
  renderer->BeginBatch();
  for (size_t i = 0; i < lines.size(); ++i) {
    pen.x = float(AlignLineX(alignment, int32_t(x), widths[i], block));
    pen.y = y + float(int64_t(i) * lineStep);
    // Without this the first letter would be kerned against the last one of the line before.
    pen.hasPrevious = false;
    for (char16_t c : lines[i]) pen.Put(c);
  }
  renderer->EndBatch();
}

void TCFont::DrawBitmapLines(float x, float y, const std::vector<std::u16string>& lines,
                             const std::vector<int32_t>& widths, int32_t alignment, float opacity, int32_t color) {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  if (!renderer || !BuildAtlas()) return;
  // The caller's widths are used as they are; nothing is measured again here.
  const int32_t widest = Widest(widths);
  const int64_t lineStep = int64_t(LineSpacing()) + mGlyphs.GetGlyphHeight();
  TBitmapPen pen{*this, mPicture, mGlyphs, opacity, ColorBytes(color)};
  renderer->BeginBatch();
  const size_t count = std::min(lines.size(), widths.size());
  for (size_t j = 0; j < count; ++j) {
    pen.x = float(AlignLineX(alignment, int32_t(x), widths[j], widest));
    pen.y = y;
    pen.hasPrevious = false;
    // A break character left in a line would otherwise move the pen by the advance of its fallback
    // glyph.
    for (char16_t c : lines[j])
      if (!IsLineBreak(c)) pen.Put(c);
    y += float(lineStep);
  }
  renderer->EndBatch();
}

void TCFont::CheckGlyphTexture() {
  // Acts on this font's own face and follows no link; a bitmap font has nothing to do here.
  if (mTrueType) mTrueType->CheckGlyphTexture();
}
