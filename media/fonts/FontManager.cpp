/*
 * Keeps the built fonts in a list, with an index from object id to list position, and remembers
 * the current font as such a position. Loading rebuilds list and index together; selecting only
 * moves the current position, building a font first when asked to. Measuring, wrapping and drawing
 * go to the current font, so one must be selected beforehand or these calls have no effect. The
 * subtitle signal selects its own font and draws through it directly.
 */
#include "media/fonts/FontManager.h"

#include <utility>

#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/VectorMath.h"
#include "foundation/WideString.h"
#include "media/fonts/BitmapGlyphs.h"

TFontManager::TFontManager() = default;

TFontManager::~TFontManager() = default;

int32_t TFontManager::IndexOfId(int32_t objectId) const {
  int32_t position = kNoFont;
  // The sign is tested before the cast, since -1 would otherwise be looked up as 4294967295.
  if (objectId < 0 || !mIndex.Find(static_cast<uint32_t>(objectId), position)) return kNoFont;
  return position;
}

int32_t TFontManager::IndexOf(const TPelObjRef& font) const {
  return font.IsEmpty() ? kNoFont : IndexOfId(font.GetIdLink().objectId);
}

// Callers first make sure that the handle is not empty and its id is not indexed; a second font
// for the same id would take over the index entry and leave the first unreachable by id.
int32_t TFontManager::AddFont(const TPelObjRef& font) {
  const int32_t position = GetFontCount();
  // The font's constructor may look up linked fonts through FindFont: index
  // it only once it exists.
  mFonts.push_back(std::make_unique<TCFont>(font, this));
  mIndex.GetOrAdd(static_cast<uint32_t>(font.GetIdLink().objectId)) = position;
  return position;
}

void TFontManager::LoadFonts(const TPellucineObjectList& fonts) {
  // The current position and the index are reset before the fonts go, so neither refers to a
  // deleted font.
  mCurrent = kNoFont;
  mIndex.Clear();
  // Deleting a font detaches it from its data object.
  mFonts.clear();
  mFonts.reserve(fonts.Size());
  for (TPellucineObject* object : fonts) {
    const TPelObjRef font = TPelObjRef::FromPointer(object);
    if (font.IsEmpty() || IndexOf(font) != kNoFont) continue;
    AddFont(font);
  }
}

TCFont* TFontManager::FindFont(const TPelObjRef& font) {
  const int32_t position = IndexOf(font);
  return position == kNoFont ? nullptr : mFonts[static_cast<size_t>(position)].get();
}

void TFontManager::SelectFont(const TPelObjRef& font, bool create) {
  mCurrent = IndexOf(font);
  if (mCurrent == kNoFont && create && !font.IsEmpty()) mCurrent = AddFont(font);
}

// With 5 fonts, 7 becomes 2, while -1 and -3 both become 4.
void TFontManager::SelectFontByIndex(int32_t& index) {
  const int32_t count = GetFontCount();
  if (count == 0) {
    mCurrent = kNoFont;
    return;
  }
  if (index < 0) {
    index = count - 1;
  } else if (index >= count) {
    index %= count;
  }
  mCurrent = index;
}

TCFont* TFontManager::GetCurrentFont() const {
  return mCurrent == kNoFont ? nullptr : mFonts[static_cast<size_t>(mCurrent)].get();
}

int32_t TFontManager::GetLineHeight() const {
  TCFont* font = GetCurrentFont();
  return font ? font->GetLineHeight() : 0;
}

TSize TFontManager::MeasureText(const std::u16string& text) const {
  TCFont* font = GetCurrentFont();
  return font ? font->MeasureText(text) : TSize();
}

TSize TFontManager::MeasureLines(const std::vector<std::u16string>& lines) const {
  TCFont* font = GetCurrentFont();
  return font ? font->MeasureLines(lines) : TSize();
}

void TFontManager::WrapText(const std::u16string& text, std::vector<std::u16string>& lines) const {
  if (TCFont* font = GetCurrentFont()) font->WrapTextAuto(text, lines);
}

void TFontManager::DrawText(const TMatrix3& matrix, const std::u16string& text, int32_t alignment,
                            const TPoint& position, float opacity) const {
  TCFont* font = GetCurrentFont();
  if (font && !text.empty()) font->DrawText(matrix, text, alignment, position, opacity, -1);
}

void TFontManager::DrawLines(const TMatrix3& matrix, const std::vector<std::u16string>& lines,
                             const std::vector<int32_t>& widths, int32_t alignment, const TPoint& position,
                             float opacity, bool keepOnScreen) const {
  if (TCFont* font = GetCurrentFont()) {
    font->DrawLines(matrix, lines, widths, alignment, position, opacity, -1, keepOnScreen);
  }
}

void TFontManager::WrapLines(std::vector<std::u16string>& lines, int32_t maxWidth) const {
  TCFont* font = GetCurrentFont();
  if (!font) return;
  std::vector<std::u16string> wrapped;
  wrapped.reserve(lines.size());
  std::vector<std::u16string> pieces;
  for (std::u16string& line : lines) {
    // WrapText appends, so the pieces of the line before must be removed first.
    pieces.clear();
    font->WrapText(line, pieces, maxWidth);
    if (pieces.size() >= 2) {
      for (std::u16string& piece : pieces) wrapped.push_back(std::move(piece));
    } else {
      // A line that wraps to no pieces also lands here, so an empty line is kept and the vertical
      // layout does not shift.
      wrapped.push_back(std::move(line));
    }
  }
  lines.swap(wrapped);
}

void FontFrameStep(TCFont& font) { font.CheckGlyphTexture(); }

void TFontManager::CheckGlyphTextures() {
  for (const std::unique_ptr<TCFont>& font : mFonts) FontFrameStep(*font);
}

void TFontManager::HandleSignal(const TSignalMessage& message, int32_t& result) {
  result = 0;
  if (message.code != kSignalDrawSubtitles) return;
  // The code is answered before the font is looked up, so the signal counts as handled even when
  // nothing can be drawn.
  result = kSignalDrawSubtitles;
  const auto& subtitle = static_cast<const TSubtitleSignal&>(message);
  // This selection stays in force after the subtitle is drawn.
  mCurrent = IndexOfId(subtitle.fontId);
  TCFont* font = GetCurrentFont();
  if (!font) return;

  // The lines at line feeds, as the tokenizer gives them (none after a final
  // line feed, none for an empty text), in lists kept between movie frames.
  SplitWide(subtitle.text.c_str(), u'\n', mSubtitleLines);
  mSubtitleWidths.clear();
  // Each width sits at the same position as its line, which is how DrawLines pairs them.
  for (const std::u16string& line : mSubtitleLines) mSubtitleWidths.push_back(font->MeasureText(line).width);

  TMatrix3 identity;
  identity.SetIdentity();
  // Subtitles are never moved to stay on screen.
  const bool keepOnScreen = GetKeepTextOnScreen();
  // DrawLines moves the block only when both its argument and this process-wide flag are set, so
  // clearing the flag overrides the true passed below.
  SetKeepTextOnScreen(false);
  font->DrawLines(identity, mSubtitleLines, mSubtitleWidths, eAlignCentered, TPoint(subtitle.x, subtitle.y), 1.0f,
                  -1, true);
  // The saved value is put back so that later texts keep the setting they had.
  SetKeepTextOnScreen(keepOnScreen);
}
