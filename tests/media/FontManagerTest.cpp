/*
 * Builds fonts from Fonts objects of a game database and checks which one the manager finds, makes
 * current, measures and draws with. LoadFonts has to come first or SelectFont has to be told to
 * create; after that the current font is the state that the other calls depend on, and subtitle
 * signals change it too. The bitmap tests run without a text renderer, while the TrueType tests
 * install one over the recording back end so that draw calls can be counted.
 */
#include "media/fonts/FontManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <optional>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/VectorMath.h"
#include "media/fonts/BitmapGlyphs.h"
#include "media/fonts/TextDrawing.h"
#include "storage/ProjectLoad.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/media/FontTestSupport.h"

namespace {

class FontManagerTest : public ::testing::Test {
 protected:
  // A bitmap font whose letters are `width` pixels wide, space 5, no spacing.
  TPelObjRef BitmapFont(const std::u16string& alphabet, int32_t width = 4) {
    TPelObjRef font = db.CreateObject(db.GetTableIndexByPluralName(u"Fonts", true), TPelObjRef(), -1, false);
    EXPECT_FALSE(font.IsEmpty());
    TRectList letters;
    // Letters and alphabet belong together by position: for "abc" at width 4 the rectangles start
    // at x = 0, 4 and 8.
    for (size_t i = 0; i < alphabet.size(); ++i) letters.emplace_back(static_cast<int32_t>(i) * width, 0, width, 8);
    font.SetRectList(fid::FontLetters, letters, ENotifyMode::Never);
    font.SetString(fid::FontAlphabet, alphabet, ENotifyMode::Never);
    font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Never);
    font.SetInt(fid::FontSpaceWidth, 5, ENotifyMode::Never);
    font.SetInt(fid::VerticalLetterSpacing, 0, ENotifyMode::Never);
    return font;
  }
  static TPellucineObjectList List(std::initializer_list<const TPelObjRef*> fonts) {
    TPellucineObjectList list;
    for (const TPelObjRef* f : fonts) list.Add(f->Get());
    return list;
  }
  TPellucineGame db;
  // Declared after db and so destroyed before it, while the objects its fonts were built from
  // still exist.
  TFontManager manager;
};

TEST_F(FontManagerTest, FontsAreFoundByTheirObjectAndSelectedOnlyWhenBuilt) {
  // All three objects have the same content, so only their identity can tell the fonts apart.
  const TPelObjRef a = BitmapFont(u"ab");
  const TPelObjRef b = BitmapFont(u"ab");
  const TPelObjRef notLoaded = BitmapFont(u"ab");
  manager.LoadFonts(List({&a, &b}));
  ASSERT_EQ(manager.GetFontCount(), 2);
  TCFont* fontA = manager.FindFont(a);
  ASSERT_NE(fontA, nullptr);
  EXPECT_NE(manager.FindFont(b), fontA);
  EXPECT_EQ(manager.FindFont(notLoaded), nullptr);
  EXPECT_EQ(manager.FindFont(TPelObjRef()), nullptr);
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);

  manager.SelectFont(a, false);
  EXPECT_EQ(manager.GetCurrentFont(), fontA);
  // Not built and not to be built: nothing is current, and nothing is drawn.
  manager.SelectFont(notLoaded, false);
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);
  EXPECT_EQ(manager.GetFontCount(), 2);
  // Without a current font this has to return before it needs a text renderer, as this fixture
  // installs none.
  manager.DrawText(TMatrix3(), u"ab", eAlignLeft, TPoint(0, 0), 1.0f);
  EXPECT_EQ(manager.MeasureText(u"ab").width, 0);
  EXPECT_EQ(manager.GetLineHeight(), 0);

  // With create it is built, indexed and made current.
  manager.SelectFont(notLoaded, true);
  ASSERT_EQ(manager.GetFontCount(), 3);
  EXPECT_EQ(manager.GetCurrentFont(), manager.FindFont(notLoaded));
  EXPECT_NE(manager.GetCurrentFont(), nullptr);
  // An empty handle never gets a font.
  manager.SelectFont(TPelObjRef(), true);
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);
  EXPECT_EQ(manager.GetFontCount(), 3);
}

TEST_F(FontManagerTest, SelectFontByIndexWrapsPastTheEndAndTakesTheLastForNegatives) {
  // The index is passed by reference and comes back as the one really used. With no fonts there is
  // no count to wrap by, so it has to stay as it is.
  int32_t index = 4;
  manager.SelectFontByIndex(index);  // no fonts: index unchanged, nothing current
  EXPECT_EQ(index, 4);
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);

  const TPelObjRef fonts[3] = {BitmapFont(u"a"), BitmapFont(u"a"), BitmapFont(u"a")};
  manager.LoadFonts(List({&fonts[0], &fonts[1], &fonts[2]}));
  struct Case {
    int32_t in, out;
  };
  // With three fonts, 7 wraps to 7 % 3 = 1 and 3 to 0. Negatives do not wrap: -5 gives the last
  // index 2, where counting round from the end would give 1.
  for (const Case c : {Case{7, 1}, Case{-5, 2}, Case{-1, 2}, Case{0, 0}, Case{2, 2}, Case{3, 0}}) {
    index = c.in;
    manager.SelectFontByIndex(index);
    EXPECT_EQ(index, c.out) << c.in;
    EXPECT_EQ(manager.GetCurrentFont(), manager.FindFont(fonts[c.out])) << c.in;
  }
}

TEST_F(FontManagerTest, LoadingAgainReplacesTheFontsInsteadOfAddingToThem) {
  const TPelObjRef a = BitmapFont(u"ab");
  const TPelObjRef b = BitmapFont(u"ab");
  manager.LoadFonts(List({&a, &b}));
  manager.SelectFont(a, false);
  manager.LoadFonts(List({&a, &b}));
  EXPECT_EQ(manager.GetFontCount(), 2);
  // The font selected before was deleted by the second load, so a pointer kept here would dangle.
  // The caller has to select again after each load.
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);
  EXPECT_NE(manager.FindFont(a), nullptr);

  // The same object twice in one list is one font.
  manager.LoadFonts(List({&a, &a, &b}));
  EXPECT_EQ(manager.GetFontCount(), 2);

  // A new game's fonts: the old ones are gone.
  const TPelObjRef c = BitmapFont(u"ab");
  manager.LoadFonts(List({&c}));
  EXPECT_EQ(manager.GetFontCount(), 1);
  EXPECT_EQ(manager.FindFont(a), nullptr);
  EXPECT_NE(manager.FindFont(c), nullptr);
}

TEST_F(FontManagerTest, WrapLinesReplacesOnlyTheLinesThatBreak) {
  const TPelObjRef font = BitmapFont(u"abc");
  manager.LoadFonts(List({&font}));
  // With letters 4 wide, a space of 5 and no spacing, "abc abc" takes 12 + 5 + 12 = 29 and has to
  // break at 20, while "ab" takes 8 and "b" 4.
  std::vector<std::u16string> lines = {u"ab", u"abc abc", u"b"};
  manager.WrapLines(lines, 20);  // no current font: unchanged
  EXPECT_EQ(lines.size(), 3u);

  manager.SelectFont(font, false);
  std::vector<std::u16string> middle;
  // The expected pieces come from the font's own WrapText, so the test does not lay down what
  // happens to the space at the break, only that the pieces take the place of the broken line in
  // order.
  manager.GetCurrentFont()->WrapText(u"abc abc", middle, 20);
  ASSERT_EQ(middle.size(), 2u);
  manager.WrapLines(lines, 20);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"ab", middle[0], middle[1], u"b"}));
}

TEST_F(FontManagerTest, SubtitlesOfAFontNotLoadedAnswerTheirCodeAndLeaveNoCurrentFont) {
  const TPelObjRef font = BitmapFont(u"ab");
  manager.LoadFonts(List({&font}));
  manager.SelectFont(font, false);

  // Starts at a value the manager does not answer with, so that the 0 below is known to have been
  // written by the call.
  int32_t result = -1;
  manager.HandleSignal(TSignalMessage{4113, {0, 0}}, result);  // not the manager's
  EXPECT_EQ(result, 0);
  EXPECT_NE(manager.GetCurrentFont(), nullptr);

  // Neither id belongs to a loaded font: one lies beyond the id of the only font, the other is
  // negative. The signal still counts as handled, but no font is built for it.
  for (const int32_t id : {font.GetIdLink().objectId + 100, -1}) {
    // Set anew before each signal, so the check at the end shows that a signal without a font
    // leaves the flag alone.
    SetKeepTextOnScreen(true);
    result = -1;
    manager.HandleSignal(TSubtitleSignal(u"ab\nab", 640, 600, id), result);
    EXPECT_EQ(result, kSignalDrawSubtitles);
    EXPECT_EQ(manager.GetCurrentFont(), nullptr);
    EXPECT_EQ(manager.GetFontCount(), 1);
    EXPECT_TRUE(GetKeepTextOnScreen());
  }
}

// Draws TrueType text over the recording back end: the named programs are
// recorded shaders, everything else is a no-op.
class TPlainTextRenderer : public TTextRenderer {
 public:
  explicit TPlainTextRenderer(TRecordingBackend& backend) : mTextured(backend.NewShader()) {
    static_cast<void>(mTextured->LoadByName("textured.bin"));
  }
  // Gives the same recorded shader for any name, which is enough where only the draw calls are
  // counted.
  TShader* GetNamedProgram(const char*) override { return mTextured.get(); }
  void SetProjection(float, float) override {}
  const float* GetProjectionMatrix() override { return mMatrix; }
  void BuildQuadIndices(int32_t) override {}
  TShader* GetScriptShader(int32_t) override { return nullptr; }

 private:
  std::unique_ptr<TShader> mTextured;
  float mMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class FontManagerTrueTypeTest : public font_test::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // The renderer below needs the back end of the base fixture, so nothing may be set up after a
    // skip.
    if (IsSkipped()) return;
    renderer = std::make_unique<TPlainTextRenderer>(*backend);
    textRenderer.emplace(renderer.get());
  }
  // Reverse of SetUp: the scope lets go of the renderer before it is deleted, and the renderer's
  // shader goes before the base fixture is torn down.
  void TearDown() override {
    textRenderer.reset();
    renderer.reset();
    FontTest::TearDown();
  }
  TPelObjRef TrueTypeFont() {
    TPelObjRef font = db.CreateObject(db.GetTableIndexByPluralName(u"Fonts", true), TPelObjRef(), -1, false);
    font.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Never);
    font.SetPath(fid::FontTrueTypeFontPath, font_test::Wide(font_test::kDejaVuSans), ENotifyMode::Never);
    font.SetFloat(fid::FontSize, 16.0f, ENotifyMode::Never);
    return font;
  }
  std::unique_ptr<TPlainTextRenderer> renderer;
  std::optional<TProcessWideScope<TTextRenderer>> textRenderer;
  // The managers are local to the tests, so they and their fonts are gone before this database is
  // destroyed.
  TPellucineGame db;
};

TEST_F(FontManagerTrueTypeTest, SubtitlesAreDrawnOnlyWithALoadedFontAndAText) {
  const TPelObjRef font = TrueTypeFont();
  TPellucineObjectList list;
  list.Add(font.Get());
  TFontManager manager;
  manager.LoadFonts(list);
  const int32_t id = font.GetIdLink().objectId;
  struct Case {
    const char16_t* text;
    int32_t fontId;
    bool drawn;
  };
  // The unknown id leaves no font current, while the empty text still selects its font and merely
  // draws nothing. All three cases answer the subtitle code.
  for (const Case c : {Case{u"Ahoy\nsailor", id, true}, Case{u"Ahoy\nsailor", id + 1, false}, Case{u"", id, false}}) {
    // Calls recorded while loading or in the case before must not count for this one.
    backend->ClearCalls();
    int32_t result = -1;
    manager.HandleSignal(TSubtitleSignal(c.text, 320, 200, c.fontId), result);
    EXPECT_EQ(result, kSignalDrawSubtitles);
    EXPECT_EQ(backend->Count("DrawIndexedTriangles") > 0, c.drawn) << c.fontId;
    EXPECT_EQ(manager.GetCurrentFont(), c.fontId == id ? manager.FindFont(font) : nullptr);
  }
}

TEST_F(FontManagerTrueTypeTest, TheFontsOfTheGameBeforeStopListeningToTheirObjects) {
  const TPelObjRef old = TrueTypeFont();
  // Held by pointer so that the test can destroy it midway and look at the handlers afterwards.
  auto manager = std::make_unique<TFontManager>();
  TPellucineObjectList list;
  list.Add(old.Get());
  manager->LoadFonts(list);
  ASSERT_NE(manager->FindFont(old), nullptr);
  // A font registers itself once with its data object when it is built and has to take itself off
  // when it is deleted, whether by a new load or with the manager.
  EXPECT_EQ(old.Get()->GetHandlerCount(), 1u);

  const TPelObjRef next = TrueTypeFont();
  TPellucineObjectList nextList;
  nextList.Add(next.Get());
  manager->LoadFonts(nextList);
  EXPECT_EQ(old.Get()->GetHandlerCount(), 0u);
  EXPECT_EQ(next.Get()->GetHandlerCount(), 1u);
  // A change of the old object reaches no deleted font (AddressSanitizer).
  TPelObjRef(old).SetFloat(fid::FontSize, 20.0f, ENotifyMode::Always);

  manager.reset();
  EXPECT_EQ(next.Get()->GetHandlerCount(), 0u);
}

// The demo game's fonts: its three Fonts objects (the spoken texts, the
// dialog choices not under the mouse and the harbour notice) are TrueType
// fonts whose file lies beside the project document.
TEST_F(FontManagerTrueTypeTest, TheDemoGameLoadsItsFont) {
  // Has to stay in place until the fonts are loaded as well, since both the project name and the
  // font path stored in it are relative.
  const TCurrentDirScope inDemo(std::string(PEL_TEST_SOURCE_DIR) + "/demo");
  ASSERT_TRUE(LoadPedFile(db, u"demo.ped", u"", kProjectData, 2, nullptr, nullptr, nullptr));
  TPellucineObjectList fonts;
  ASSERT_TRUE(db.GetAllObjects(eFonts, fonts, false));
  ASSERT_EQ(fonts.Size(), 3u);
  for (size_t i = 0; i < fonts.Size(); ++i) {
    const TPelObjRef each = TPelObjRef::FromPointer(fonts.At(i));
    EXPECT_TRUE(each.GetBool(fid::FontTrueTypeFont));
    EXPECT_EQ(each.GetPath(fid::FontTrueTypeFontPath), u"fonts\\DejaVuSans.ttf");
  }
  const TPelObjRef font = TPelObjRef::FromPointer(fonts.At(0));

  TFontManager manager;
  manager.LoadFonts(fonts);
  // Loaded twice on purpose: the count has to stay 3 and not become 6, and the fonts of the second
  // load have to be usable.
  manager.LoadFonts(fonts);
  ASSERT_EQ(manager.GetFontCount(), 3);
  manager.SelectFont(font, false);
  ASSERT_NE(manager.GetCurrentFont(), nullptr);
  const TSize size = manager.MeasureText(u"Harbour");
  // Lower bounds only: they show that real glyphs were measured without tying the test to exact
  // metrics.
  EXPECT_GT(size.width, 50);
  EXPECT_GT(size.height, 20);
  // Nothing is checked after this call; it only has to run through with glyphs that were just
  // measured.
  manager.CheckGlyphTextures();
}

}  // namespace
