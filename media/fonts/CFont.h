// TCFont: one game font, the run-time form of an object of the Fonts table.
// A font is one of three kinds, chosen from its data object when it is built:
//   - a bitmap font: letters cut from the font picture (FontSprite) by the
//     letter rectangles (FontLetters) in the order of FontAlphabet, with a
//     kerning table (FontKerning). The first draw repacks the trimmed letters
//     into a 512-pixel-wide glyph atlas and draws every glyph of a text
//     inside one batch of the graphics interface;
//   - a TrueType font: a TFreetypeFont loaded from FontTrueTypeFontPath at
//     FontSize with colour, border and shadow; it listens on its data object
//     and loads itself again when a field changes;
//   - a linked font (FontFont): it measures, wraps and draws with the font of
//     the linked object, which its owner finds. A link to a font that is not
//     loaded does nothing (measures {0, 0}); a chain of links longer than
//     kMaxFontLinkDepth (a cycle) is refused with one error line.
//
// Ownership: the font manager creates every font and owns it (TFontOwner is
// what a font asks of it). The font holds a handle to its data object, owns
// its TrueType font and its picture.
//
// Main thread only. Measuring a TrueType text may render glyphs (it changes
// the glyph texture), so nothing here is const that measures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "foundation/VectorMath.h"
#include "media/fonts/BitmapGlyphs.h"
#include "media/fonts/FontKerning.h"
#include "media/pictures/PictureIO.h"

class TCFont;
class TFreetypeFont;

// What a font asks of the manager that made it: the font built for another
// font data object (FontFont links), or null when that font is not loaded.
class TFontOwner {
 public:
  virtual TCFont* FindFont(const TPelObjRef& fontObject) = 0;

 protected:
  ~TFontOwner() = default;
};

// Links followed before a chain is taken for a cycle.
inline constexpr int32_t kMaxFontLinkDepth = 16;

// The process-wide keep-on-screen flag: the game control sets it around the
// drawing of each text; TCFont::DrawLines moves lines into the render area
// only while it is set. False until someone sets it.
void SetKeepTextOnScreen(bool keep);
bool GetKeepTextOnScreen();

class TCFont : private TEventHandlerInterface {
 public:
  // Builds the font from its data object (never fails; problems are logged).
  TCFont(const TPelObjRef& fontObject, TFontOwner* owner);
  ~TCFont() override;
  TCFont(const TCFont&) = delete;
  TCFont& operator=(const TCFont&) = delete;

  // A field of the font data object changed: re-reads FontFont and, for an
  // unlinked font, loads the TrueType font again from the current fields.
  // Attached to the data object only for unlinked TrueType fonts.
  void OnFieldChanged(int32_t fieldId, TPellucineObject* object) override;

  // Of the font reached through the links; 0 / {0, 0} / nothing appended
  // when a link leads to a font that is not loaded.
  int32_t GetLineHeight();
  TSize MeasureText(const std::u16string& text);
  TSize MeasureLines(const std::vector<std::u16string>& lines);
  // Appends the lines of `text` wrapped at maxWidth (-1: only at line
  // breaks). A word wider than maxWidth is never broken.
  void WrapText(const std::u16string& text, std::vector<std::u16string>& lines, int32_t maxWidth);
  // WrapText at FontLineWidth when FontAutoLineBreak is set, else at -1.
  void WrapTextAuto(const std::u16string& text, std::vector<std::u16string>& lines);

  // Draws at matrix × position with an alignment (ETextAlignment); colour
  // 0x00BBGGRR or -1 for the font's own. Through a link the linking font's
  // FontColor is used instead of `color`.
  void DrawText(const TMatrix3& matrix, const std::u16string& text, int32_t alignment, const TPoint& position,
                float opacity, int32_t color);
  // Draws the lines one below the other, each aligned by its width in
  // `widths` against the widest; with keepOnScreen (and the process-wide
  // flag set and a nine-value script text matrix) the block is moved into
  // the render area first.
  void DrawLines(const TMatrix3& matrix, const std::vector<std::u16string>& lines,
                 const std::vector<int32_t>& widths, int32_t alignment, const TPoint& position, float opacity,
                 int32_t color, bool keepOnScreen);

  // The per-frame glyph-texture check of a TrueType font; nothing otherwise.
  void CheckGlyphTexture();

  const TPelObjRef& GetFontObject() const { return mObject; }
  TFontOwner* GetOwner() const { return mOwner; }
  bool IsLinked() const { return !mLinkedFont.IsEmpty(); }
  const TPelObjRef& GetLinkedFont() const { return mLinkedFont; }
  bool IsTrueType() const { return mTrueType != nullptr; }
  // Null for bitmap fonts and fonts that link before they load one.
  TFreetypeFont* GetTrueTypeFont() const { return mTrueType.get(); }

  // The bitmap side (meaningful for bitmap fonts).
  int32_t GetKerning(char16_t current, char16_t previous) const;
  int32_t GetAdvance(char16_t c) const;
  const TBitmapGlyphs& GetGlyphs() const { return mGlyphs; }
  const std::vector<TRect>& GetLetterRects() const { return mLetters; }
  const std::vector<TRect>& GetAtlasRects() const { return mAtlasRects; }
  int32_t GetAtlasHeight() const { return mAtlasHeight; }
  TPictureIO& GetPicture() { return mPicture; }
  // Repacks the font picture into the glyph atlas and uploads it, unless the
  // picture has a texture already; true when it has one afterwards.
  bool BuildAtlas();

 private:
  // The font that does the work (this one or the end of its links), with
  // the colour a link imposes; null through a missing font or a cycle.
  TCFont* Resolve(int32_t& linkColor);
  void LoadTrueType();
  int32_t LetterSpacing() const;
  int32_t LineSpacing() const;
  void DrawBitmapText(float x, float y, const std::u16string& text, int32_t alignment, float opacity,
                      int32_t color);
  void DrawBitmapLines(float x, float y, const std::vector<std::u16string>& lines,
                       const std::vector<int32_t>& widths, int32_t alignment, float opacity, int32_t color);
  void DrawTrueTypeText(float x, float y, const std::u16string& text, int32_t alignment, float opacity,
                        int32_t color);
  void DrawTrueTypeLines(float x, float y, const std::vector<std::u16string>& lines,
                         const std::vector<int32_t>& widths, int32_t alignment, float opacity, int32_t color);
  void WrapTrueType(const std::u16string& text, std::vector<std::u16string>& lines, int32_t maxWidth);

  TPelObjRef mObject;
  TFontOwner* mOwner = nullptr;
  std::unique_ptr<TFreetypeFont> mTrueType;
  TPelObjRef mLinkedFont;
  TPictureIO mPicture;
  // The font picture's sprite as the data gives it (the picture takes the
  // atlas's own cache key once it is built).
  TSprite mSprite;
  TBitmapGlyphs mGlyphs;
  TFontKerning mKerning;
  std::u16string mAlphabet;
  std::vector<TRect> mLetters;
  std::vector<TRect> mAtlasRects;
  int32_t mAtlasHeight = 0;
  bool mAttached = false;
  bool mCycleLogged = false;
};
