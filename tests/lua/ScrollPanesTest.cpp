// The scripts' text scroll panes without a frame: the userdata and its
// properties, the layout of the blocks with a bitmap font of fixed-size
// letters, the scroll position's bounds, the mouse (hover, steps, pages,
// the wheel, dragging), a bar with nothing to divide by, and the shown list
// and the button entities a pane enters and leaves.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "game/MainLoopState.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaStartHooks.h"
#include "media/fonts/FontManager.h"
#include "scene/registry/Registry.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/lua/ScrollPanesTestSupport.h"
#include "tests/support/BlockFont.h"
#include "tests/support/ReferenceImage.h"

namespace {

// An interface that shows one button on an entity of its own.
class TButtonInterface final : public THInterface {
 public:
  TButtonInterface(TPelObjRef button, TEntity entity) : mButton(std::move(button)), mEntity(entity) {}
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef& object) const override {
    return object == mButton ? int32_t(mEntity) : -1;
  }
  bool ContainsPoint(TPoint) const override { return false; }

 private:
  TPelObjRef mObject;
  TPelObjRef mButton;
  TEntity mEntity;
};

class ScrollPanesTest : public game_control_test::GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    control->SetFontManager(std::make_unique<TFontManager>());
    font = MakeBlockFont(*control->GetGame());
    control->GetFontManager()->SelectFont(font, true);
    lua = std::make_unique<lua_test::TLuaScope>(control->GetGame(), u"", u"", false);
    FillLuaTypeRegistrations(lua->Hooks());
    lua->Start();
    OpenGraphicsLibrary(lua->L());
    Global("font", font);
    Global("unloaded", MakeBlockFont(*control->GetGame()));
  }
  void TearDown() override {
    lua.reset();
    GameControlTest::TearDown();
  }
  void Global(const char* name, const TPelObjRef& object) { lua_test::SetGlobalObject(lua->L(), name, object); }
  // A Texts object with these words as the global `name`.
  void Words(const char* name, const std::u16string& words) {
    Global(name, lua_test::MakeWords(*control->GetGame(), words));
  }
  std::string Run(const std::string& code) { return lua->Run(code); }
  std::string Out(const std::string& code) { return lua->Out(code); }
  // The pane of the global `p`.
  TLuaTextScrollPane& Pane() {
    TLuaTextScrollPane* pane = lua_test::GlobalPane(lua->L(), "p");
    EXPECT_NE(pane, nullptr);
    return *pane;
  }
  // A pane `p` of 100 x 100 at the origin with `lines` lines of the block
  // font (12 pixels each) and bar pictures of their sizes: up and down
  // 10 x 18 (a track of 64), the thumb 10 x 20 (sized as a first draw
  // would load them).
  void MakeBarPane(int lines) {
    std::u16string words = u"l";
    for (int i = 1; i < lines; ++i) words += u"<br/>l";
    Words("lines", words);
    ASSERT_EQ(Run("p = graphics.createTextScrollPane() p.rect = {x = 0, y = 0, width = 100, height = 100} "
                  "p:addText(lines, font, -1, 0, 0, '', {x = 0, y = 0})"),
              "");
    const struct {
      EPanePicture picture;
      const char* file;
      int width, height;
    } kBar[] = {{EPanePicture::kScrollUp, "up.png", 10, 18},
                {EPanePicture::kScrollDown, "down.png", 10, 18},
                {EPanePicture::kScroll, "thumb.png", 10, 20}};
    for (const auto& row : kBar) {
      const std::string path = dir / row.file;
      ASSERT_TRUE(reference_image::WritePng(path, std::vector<uint8_t>(size_t(row.width * row.height * 4), 255),
                                            row.width, row.height, 4));
      Pane().SetPicturePath(row.picture, FromUtf8(path));
      ASSERT_TRUE(Pane().Picture(row.picture).ReadSize());
    }
    Pane().ClampScroll();
  }
  bool AnyHover() { return Pane().IsUpHover() || Pane().IsDownHover() || Pane().IsThumbHover(); }

  TPelObjRef font;
  TTestTempDir dir;
  std::unique_ptr<lua_test::TLuaScope> lua;
};

TEST_F(ScrollPanesTest, TheUserdataTakesItsPropertiesAndIgnoresTheRest) {
  Words("hello", u"hello");
  ASSERT_EQ(Run("p = graphics.createTextScrollPane()"), "");
  EXPECT_EQ(Out("out = getmetatable(p).__name .. ' ' .. p.scrollPosition .. ' ' .. p.lineHeight .. ' ' .. "
                "tostring(p.nothing) .. ' ' .. tostring(p[1]) .. ' ' .. type(p.show)"),
            "Pellucine.TextScrollPane 0 0 nil nil function");
  EXPECT_EQ(Run("p.padding = 'x' p[1] = 2 p.unknown = 3 p.rect = 5 p.bg = 7 p.button = io.stdout "
                "p.alwaysShowScrollbar = 1"),
            "");
  EXPECT_TRUE(Pane().GetButton().IsEmpty());
  EXPECT_EQ(Pane().Rect(), TRect());

  // Rectangles as the engine reads them: a table stops at its first
  // missing member, keeping what it gave.
  ASSERT_EQ(Run("p.rect = {x = 1, y = 2, width = 3, height = 4} p.rect = {x = 5, width = 9} "
                "p.bg9R = {x = 1, y = 2, width = 3, height = 4} p.scroll9R = {x = 4, y = 3, width = 2, height = 1} "
                "p.padding = 6.9 p.button = hello"),
            "");
  EXPECT_EQ(Pane().Rect(), TRect(5, 2, 3, 4));
  EXPECT_EQ(Pane().BackgroundInsets(), TRect(1, 2, 3, 4));
  EXPECT_EQ(Pane().ThumbInsets(), TRect(4, 3, 2, 1));
  EXPECT_EQ(Pane().InnerRect(), TRect(11, 8, -9, -8)) << "padding 6";
  EXPECT_FALSE(Pane().GetButton().IsEmpty());

  // Picture paths lose their scheme and take the engine's separators; the
  // background and the thumbs keep their borders, the buttons do not.
  ASSERT_EQ(Run("p.bg = 'pelpath:gfx/pane.png' p.scrollUp = 'gfx/up.png' p.scrollHover = 'gfx\\\\hover.png'"), "");
  EXPECT_EQ(Pane().Picture(EPanePicture::kBackground).GetPath(), u"gfx\\pane.png");
  EXPECT_EQ(Pane().Picture(EPanePicture::kScrollUp).GetPath(), u"gfx\\up.png");
  EXPECT_TRUE(Pane().Picture(EPanePicture::kBackground).GetKeepWhole());
  EXPECT_TRUE(Pane().Picture(EPanePicture::kScrollHover).GetKeepWhole());
  EXPECT_FALSE(Pane().Picture(EPanePicture::kScrollUp).GetKeepWhole());

  // addText's arguments.
  EXPECT_NE(Run("p:addText()").find("'PellucineObject' expected"), std::string::npos);
  EXPECT_NE(Run("p:addText(hello, 5)").find("'PellucineObject' expected"), std::string::npos);
  EXPECT_NE(Run("p:addText(hello, font)").find("number expected"), std::string::npos);
  EXPECT_NE(Run("p:addText(hello, font, -1, 0, 0, '', 5)").find("table expected"), std::string::npos);
  EXPECT_NE(Run("p.addText(5)").find("Pellucine.TextScrollPane expected"), std::string::npos);
  EXPECT_TRUE(Pane().GetTexts().empty());
  ASSERT_EQ(Run("p:addText(hello, font, 0x0000FF, 4, 2, 'pelpath:gfx/dot.png', {x = -3, y = 1}, 2) "
                "p:addText(hello, font, -1, 0, 0, '', {})"),
            "");
  ASSERT_EQ(Pane().GetTexts().size(), 2u);
  const ScrollPaneText& first = Pane().GetTexts()[0];
  EXPECT_EQ(first.colour, 0xFF);
  EXPECT_EQ(first.indent, 4);
  EXPECT_EQ(first.spacing, 2);
  EXPECT_EQ(first.alignment, 2);
  EXPECT_EQ(first.pictureOffset, TPoint(-3, 1));
  ASSERT_NE(first.picture, nullptr);
  EXPECT_EQ(first.picture->GetPath(), u"gfx\\dot.png");
  EXPECT_EQ(Pane().GetTexts()[1].picture, nullptr) << "\"\" is no picture";
  EXPECT_EQ(Pane().GetTexts()[1].alignment, 0);

  // Once destroyed, every access does nothing and gives nothing.
  ASSERT_EQ(Run("p:destroy()"), "");
  EXPECT_EQ(Out("p:show() p:addText() p.padding = 3 p:destroy() out = tostring(p.scrollPosition) .. ' ' .. "
                "tostring(p.lineHeight)"),
            "nil nil");
}

TEST_F(ScrollPanesTest, BlocksAreWrappedOnceWithTheirFont) {
  Words("two", u"one<br/>two");
  Words("long", u"aaaa bbbb cccc");
  ASSERT_EQ(Run("p = graphics.createTextScrollPane() p.rect = {x = 0, y = 0, width = 200, height = 50} p.padding = 5 "
                "p:addText(two, font, -1, 0, 0, '', {x = 0, y = 0}) "
                "p:addText(two, unloaded, -1, 0, 0, '', {x = 0, y = 0}) "
                "p:addText(long, font, -1, 90, 4, '', {x = 0, y = 0})"),
            "");
  EXPECT_TRUE(Pane().GetTexts()[0].lines.empty()) << "laid out when first needed";
  ASSERT_EQ(Run("p.scrollPosition = 0"), "");
  const std::vector<ScrollPaneText>& texts = Pane().GetTexts();
  EXPECT_EQ(texts[0].lines, (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(texts[0].lineWidths, (std::vector<int32_t>{3 * kBlockLetter, 3 * kBlockLetter}));
  EXPECT_TRUE(texts[1].lines.empty()) << "a font the manager has not loaded";
  // 200 - 2 * 5 - 90 leaves 100 pixels, which the space after "bbbb"
  // reaches: the font breaks at the space before.
  EXPECT_EQ(texts[2].lines, (std::vector<std::u16string>{u"aaaa", u"bbbb cccc"}));
  EXPECT_EQ(Pane().ContentHeight(), 2 * kBlockLine + 4 + 2 * kBlockLine);
  EXPECT_EQ(Out("out = p.lineHeight"), std::to_string(kBlockLine));

  // Nothing is wrapped again, not even for a narrower pane.
  ASSERT_EQ(Run("p.padding = 50 p.rect = {x = 0, y = 0, width = 20, height = 50} p.scrollPosition = 1"), "");
  EXPECT_EQ(texts[2].lines, (std::vector<std::u16string>{u"aaaa", u"bbbb cccc"}));

  // The line step adds the font's vertical spacing to its line height.
  font.SetInt(fid::VerticalLetterSpacing, 3, ENotifyMode::Always);
  EXPECT_EQ(Pane().FirstLineStep(), 2 * 3 + kBlockLine);
}

TEST_F(ScrollPanesTest, TheScrollPositionStaysInsideTheContent) {
  MakeBarPane(20);  // 240 pixels of content in 100
  const struct {
    int32_t set, expected;
  } kCases[] = {{-50, 0}, {30, 30}, {140, 140}, {141, 140}, {100000, 140}};
  for (const auto& c : kCases) {
    ASSERT_EQ(Run("p.scrollPosition = " + std::to_string(c.set)), "");
    EXPECT_EQ(Out("out = p.scrollPosition"), std::to_string(c.expected)) << c.set;
  }
  // Content that fits never scrolls.
  ASSERT_EQ(Run("p.rect = {x = 0, y = 0, width = 100, height = 300} p.scrollPosition = 50"), "");
  EXPECT_EQ(Out("out = p.scrollPosition"), "0");

  // The wheel moves three line steps of the first block.
  ASSERT_EQ(Run("p.rect = {x = 0, y = 0, width = 100, height = 100}"), "");
  TLuaTextScrollPane& pane = Pane();
  const std::vector<int32_t> positions = {36, 72, 108, 140, 140};
  for (const int32_t expected : positions) {
    EXPECT_TRUE(pane.HandleMouse(kMouseWheelDown, TPoint(50, 50)));
    EXPECT_EQ(pane.GetScrollPosition(), expected);
  }
  EXPECT_TRUE(pane.HandleMouse(kMouseWheelUp, TPoint(100, 100))) << "the far edges belong to the pane";
  EXPECT_EQ(pane.GetScrollPosition(), 104);
  EXPECT_FALSE(pane.HandleMouse(kMouseWheelUp, TPoint(101, 50)));
  EXPECT_EQ(pane.GetScrollPosition(), 104);
  EXPECT_FALSE(pane.HandleMouse(kMouseRightUp, TPoint(50, 50))) << "codes the pane has no use for";
}

TEST_F(ScrollPanesTest, TheBarHoversStepsPagesAndDrags) {
  MakeBarPane(20);
  TLuaTextScrollPane& pane = Pane();
  // The bar is the column x > 90; its track 64 long from y = 18, the thumb
  // 100 / 240 of it (26).
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 5)));
  EXPECT_TRUE(pane.IsUpHover());
  EXPECT_FALSE(pane.IsDownHover() || pane.IsThumbHover());
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftUp, TPoint(95, 5)));
  EXPECT_EQ(pane.GetScrollPosition(), 0);
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 95)));
  EXPECT_TRUE(pane.IsDownHover());
  EXPECT_FALSE(pane.IsUpHover() || pane.IsThumbHover());
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftUp, TPoint(95, 95)));
  EXPECT_EQ(pane.GetScrollPosition(), 36);
  EXPECT_TRUE(pane.HandleMouse(kMouseDoubleClick, TPoint(95, 95)));
  EXPECT_EQ(pane.GetScrollPosition(), 72);
  // The thumb 72 / 240 down the track (19): above it a page up of 26 / 64
  // of the content (97), below it a page down.
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 25)));
  EXPECT_FALSE(AnyHover());
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftUp, TPoint(95, 25)));
  EXPECT_EQ(pane.GetScrollPosition(), 0);
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftUp, TPoint(95, 80)));
  EXPECT_EQ(pane.GetScrollPosition(), 97);
  // Left of the column the text takes the click.
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(90, 80)));
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftUp, TPoint(90, 80)));
  EXPECT_EQ(pane.GetScrollPosition(), 97);

  // Dragging maps the pointer's way along the track onto the content, also
  // outside the pane.
  ASSERT_EQ(Run("p.scrollPosition = 0"), "");
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 20)));
  EXPECT_TRUE(pane.IsThumbHover());
  EXPECT_FALSE(pane.IsUpHover() || pane.IsDownHover());
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftDown, TPoint(95, 20)));
  EXPECT_TRUE(pane.IsDragging());
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 36)));
  EXPECT_EQ(pane.GetScrollPosition(), 60);
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(300, 52)));
  EXPECT_EQ(pane.GetScrollPosition(), 120);
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(300, 500)));
  EXPECT_EQ(pane.GetScrollPosition(), 140);
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftUp, TPoint(300, 500)));
  EXPECT_FALSE(pane.IsDragging());
  EXPECT_EQ(pane.GetScrollPosition(), 140) << "the thumb's own release does not page";

  // A move outside the pane gives the mouse back and clears every hover.
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 95)));
  ASSERT_TRUE(AnyHover());
  EXPECT_FALSE(pane.HandleMouse(kMouseMove, TPoint(300, 95)));
  EXPECT_FALSE(AnyHover());
}

// The bar's proportions divide by the content height and the track length:
// with either 0 there is no thumb, no drag and no page, and nothing divides
// by zero.
TEST_F(ScrollPanesTest, ABarWithoutContentOrTrackHasNoThumb) {
  MakeBarPane(20);
  TLuaTextScrollPane& pane = Pane();
  // A track of 0: the buttons fill the inner height; they still step.
  ASSERT_EQ(Run("p.rect = {x = 0, y = 0, width = 100, height = 36}"), "");
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 19)));
  EXPECT_TRUE(pane.IsDownHover());
  EXPECT_FALSE(pane.IsThumbHover());
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftDown, TPoint(95, 19)));
  EXPECT_FALSE(pane.IsDragging());
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftUp, TPoint(95, 19)));
  EXPECT_EQ(pane.GetScrollPosition(), 36);

  // A drag whose track goes while it runs ends without scrolling.
  ASSERT_EQ(Run("p.rect = {x = 0, y = 0, width = 100, height = 100} p.scrollPosition = 0"), "");
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 20)));
  EXPECT_TRUE(pane.HandleMouse(kMouseLeftDown, TPoint(95, 20)));
  ASSERT_TRUE(pane.IsDragging());
  ASSERT_EQ(Run("p.rect = {x = 0, y = 0, width = 100, height = 36}"), "");
  EXPECT_TRUE(pane.HandleMouse(kMouseMove, TPoint(95, 30)));
  EXPECT_FALSE(pane.IsDragging());
  EXPECT_EQ(pane.GetScrollPosition(), 0);

  // No content: a pane without texts, its bar always shown.
  ASSERT_EQ(Run("p2 = graphics.createTextScrollPane() p2.rect = {x = 0, y = 0, width = 100, height = 100} "
                "p2.alwaysShowScrollbar = true"),
            "");
  TLuaTextScrollPane& empty = *lua_test::GlobalPane(lua->L(), "p2");
  for (const EPanePicture picture : {EPanePicture::kScrollUp, EPanePicture::kScrollDown, EPanePicture::kScroll}) {
    empty.SetPicturePath(picture, pane.Picture(picture).GetPath());
    ASSERT_TRUE(empty.Picture(picture).ReadSize());
  }
  EXPECT_EQ(empty.ContentHeight(), 0);
  EXPECT_TRUE(empty.HandleMouse(kMouseMove, TPoint(95, 40)));
  EXPECT_FALSE(empty.IsThumbHover() || empty.IsUpHover() || empty.IsDownHover());
  EXPECT_TRUE(empty.HandleMouse(kMouseLeftDown, TPoint(95, 40)));
  EXPECT_FALSE(empty.IsDragging());
  EXPECT_TRUE(empty.HandleMouse(kMouseLeftUp, TPoint(95, 40)));
  EXPECT_TRUE(empty.HandleMouse(kMouseWheelDown, TPoint(50, 50)));
  EXPECT_EQ(empty.GetScrollPosition(), 0);
}

// Scripts may give any number: the pane's sums saturate (the sanitizer
// stops the test at a signed overflow).
TEST_F(ScrollPanesTest, ExtremeScriptValuesSaturate) {
  MakeBarPane(20);
  font.SetInt(fid::VerticalLetterSpacing, INT32_MAX, ENotifyMode::Always);
  TLuaTextScrollPane& pane = Pane();
  const char* kSettings[] = {
      "p.padding = -1e12 p.rect = {x = -1e12, y = 1e12, width = 1e12, height = -1e12}",
      "p.padding = 1e12 p.rect = {x = 1e12, y = -1e12, width = -1e12, height = 1e12}",
      "p.padding = 0 p.rect = {x = 0, y = 0, width = 1e12, height = 1e12}",
  };
  for (const char* settings : kSettings) {
    ASSERT_EQ(Run(settings), "");
    for (const int32_t position : {INT32_MIN, -1, 0, INT32_MAX}) {
      ASSERT_EQ(Run("p.scrollPosition = " + std::to_string(position)), "");
      EXPECT_GE(pane.GetScrollPosition(), 0);
      for (const TPoint point : {TPoint(INT32_MAX, INT32_MAX), TPoint(INT32_MIN, 0), TPoint(95, 50)}) {
        for (const int32_t code : {kMouseMove, kMouseLeftDown, kMouseMove, kMouseLeftUp, kMouseDoubleClick,
                                   kMouseWheelUp, kMouseWheelDown})
          static_cast<void>(pane.HandleMouse(code, point));
      }
    }
  }
  EXPECT_EQ(Out("out = p.lineHeight"), std::to_string(INT32_MAX));
}

TEST_F(ScrollPanesTest, ShownPanesAreListedOnceAndLeaveWithTheirUserdata) {
  std::vector<TextScrollPane*>& shown = control->GetInputConsumers();
  ASSERT_EQ(Run("p = graphics.createTextScrollPane() p:show() p:show()"), "");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], &Pane());
  EXPECT_FALSE(shown[0]->IsBoundToButton());
  ASSERT_EQ(Run("q = graphics.createTextScrollPane() q:show() p:destroy()"), "");
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(Run("q = nil collectgarbage()"), "");
  EXPECT_TRUE(shown.empty());

  // A pane bound to a button is the component of the button's entity in
  // every interface, renderable; it leaves them when it goes, also after its
  // button changed.
  ERegistry& registry = GetRegistry();
  const TEntity first = registry.CreateEntity();
  const TEntity second = registry.CreateEntity();
  const TPelObjRef button = NewObject(eButtons);
  const TPelObjRef other = NewObject(eButtons);
  control->GetInterfaceList().Add(std::make_unique<TButtonInterface>(button, first));
  control->GetInterfaceList().Add(std::make_unique<TButtonInterface>(button, second));
  control->GetInterfaceList().Add(std::make_unique<TButtonInterface>(other, registry.CreateEntity()));
  Global("button", button);
  Global("other", other);
  ASSERT_EQ(Run("p = graphics.createTextScrollPane() p.button = button p:show()"), "");
  TLuaTextScrollPane* pane = &Pane();
  EXPECT_TRUE(pane->IsBoundToButton());
  for (const TEntity entity : {first, second}) {
    ASSERT_TRUE(registry.Has<TextScrollPane*>(entity));
    EXPECT_EQ(registry.Get<TextScrollPane*>(entity), pane);
    EXPECT_TRUE(registry.Has<ERenderable>(entity));
  }
  ASSERT_EQ(Run("p.button = other p:show()"), "");
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(registry.GetPool<TextScrollPane*>().Size(), 2u) << "a second show binds nothing";
  ASSERT_EQ(Run("p = nil collectgarbage()"), "");
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(registry.Has<TextScrollPane*>(first) || registry.Has<TextScrollPane*>(second));
}

}  // namespace
