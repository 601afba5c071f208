// TFontManager: owns every game font (TCFont) of the running game, finds a
// font by its font data object and keeps one current font through which the
// engine measures, wraps and draws texts.
//
// The shell creates one manager at start-up, fills it at each game load with
// the objects of the Fonts table (LoadFonts, which replaces the fonts of the
// game before), calls CheckGlyphTextures once per frame and destroys it at
// shutdown. Fonts are indexed by the object id of their data object alone and
// live until the next LoadFonts or the manager's end: a TCFont* handed out
// is valid until then. As a TSignalSlot the manager answers the movie
// player's subtitle signal (kSignalDrawSubtitles).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/IntHashMap.h"
#include "foundation/SignalSlot.h"
#include "media/fonts/CFont.h"

class TPelObjRef;
class TPellucineObjectList;
struct TMatrix3;

// The per-frame step of one font, at the start of each main-loop iteration:
// its glyph texture is checked (CFont.h).
void FontFrameStep(TCFont& font);

class TFontManager : public TSignalSlot, public TFontOwner {
 public:
  static constexpr uint32_t kIndexBuckets = 128;

  TFontManager();
  ~TFontManager() override;
  TFontManager(const TFontManager&) = delete;
  TFontManager& operator=(const TFontManager&) = delete;

  // Replaces every font: the fonts of the game before are deleted (and so
  // stop listening to their data objects), then one font is built per
  // object, in list order. An object that is empty or whose id came earlier
  // in the list gets no second font. Afterwards there is no current font.
  void LoadFonts(const TPellucineObjectList& fonts);

  // The font built for the object's id; null when none is.
  TCFont* FindFont(const TPelObjRef& font) override;
  // The object's font becomes current. A font not built yet is built,
  // indexed and made current when `create` is set; otherwise (and for an
  // empty handle) there is no current font.
  void SelectFont(const TPelObjRef& font, bool create);
  // With fonts: an index at or past the count is taken modulo the count, a
  // negative one becomes count - 1; the result is written back and that font
  // becomes current. Without fonts nothing is current and `index` stays.
  void SelectFontByIndex(int32_t& index);
  TCFont* GetCurrentFont() const;
  int32_t GetFontCount() const { return static_cast<int32_t>(mFonts.size()); }

  // Forwarded to the current font; without one they do nothing and answer
  // 0 or {0, 0}.
  int32_t GetLineHeight() const;
  TSize MeasureText(const std::u16string& text) const;
  TSize MeasureLines(const std::vector<std::u16string>& lines) const;
  // TCFont::WrapTextAuto: appends the lines to `lines`.
  void WrapText(const std::u16string& text, std::vector<std::u16string>& lines) const;
  // In the font's own colour; nothing for an empty text.
  void DrawText(const TMatrix3& matrix, const std::u16string& text, int32_t alignment, const TPoint& position,
                float opacity) const;
  void DrawLines(const TMatrix3& matrix, const std::vector<std::u16string>& lines, const std::vector<int32_t>& widths,
                 int32_t alignment, const TPoint& position, float opacity, bool keepOnScreen) const;

  // Wraps every line at `maxWidth` with the current font: a line that gives
  // two or more pieces is replaced by them, in order; others stay as they
  // are. Nothing changes without a current font.
  void WrapLines(std::vector<std::u16string>& lines, int32_t maxWidth) const;

  // The per-frame step of the main loop: every font's glyph-texture check.
  // FontFrameStep for every font.
  void CheckGlyphTextures();

  // kSignalDrawSubtitles (a TSubtitleSignal): answers its code, makes the
  // signal's font current (none when it is not loaded; nothing is built) and
  // draws the lines of the text centred on the position, never moved to stay
  // on screen. Every other code answers 0 and does nothing.
  void HandleSignal(const TSignalMessage& message, int32_t& result) override;

 private:
  static constexpr int32_t kNoFont = -1;

  int32_t IndexOfId(int32_t objectId) const;
  int32_t IndexOf(const TPelObjRef& font) const;
  int32_t AddFont(const TPelObjRef& font);

  IdIndexMap mIndex{kIndexBuckets};
  std::vector<std::unique_ptr<TCFont>> mFonts;
  int32_t mCurrent = kNoFont;
  std::vector<std::u16string> mSubtitleLines;
  std::vector<int32_t> mSubtitleWidths;
};
