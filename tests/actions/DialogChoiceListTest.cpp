// The dialog choice list: which parts it shows, how their lines are laid
// out, hover, scrolling by arrows and by the wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/dialog/DialogAction.h"
#include "foundation/Sprite.h"
#include "tests/actions/DialogTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

class DialogChoiceListTest : public TDialogTest {
 protected:
  // Arrows of 16 x 16 pixels to the right of the area, the up arrow at its
  // top, the down arrow at its bottom.
  static constexpr TRect kUpArrow{240, 300, 16, 16};
  static constexpr TRect kDownArrow{240, 384, 16, 16};

  // Their pictures are files: the list takes an arrow's size from its
  // picture, which it loads when it is shown.
  void GiveArrows() {
    const std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    ASSERT_TRUE(reference_image::WritePng(temp / "arrow.png", pixels, 16, 16, 4));
    auto arrow = [&](int32_t field, const TRect& at) {
      TSprite sprite;
      sprite.SetPath(TCompactString(temp.Wide("arrow.png")));
      sprite.SetPosition(at.GetPosition());
      world.hero.SetSprite(field, sprite, ENotifyMode::Never);
    };
    arrow(fid::CharacterDialogActiveScrollUp, kUpArrow);
    arrow(fid::CharacterDialogInactiveScrollUp, kUpArrow);
    arrow(fid::CharacterDialogActiveScrollDown, kDownArrow);
    arrow(fid::CharacterDialogInactiveScrollDown, kDownArrow);
  }
  // A dialog of the hero whose parts show `texts`, shown.
  TPelObjRef ShowDialog(std::initializer_list<const char16_t*> texts) {
    TPelObjRef dialog = MakeDialog(u"Talk", world.hero, fid::CharacterDialogs);
    for (const char16_t* text : texts) AddDialogPart(dialog, text);
    list.Show(dialog);
    return dialog;
  }
  TTestTempDir temp;
  static TPoint Inside(const TRect& rect) { return TPoint(rect.x + rect.width / 2, rect.y + rect.height / 2); }
};

TEST_F(DialogChoiceListTest, APartIsShownByItsConditionOrItsValueAndStillAvailable) {
  const TPelObjRef yes = MakeCondition(u"yes", true);
  const TPelObjRef no = MakeCondition(u"no", false);
  const TPelObjRef coins = MakeValue(u"coins", 5);
  const struct {
    const char16_t* name;
    TPelObjRef condition;
    bool negate;
    TPelObjRef value;
    int32_t op;
    int32_t against;
    bool available;
    bool shown;
  } rows[] = {
      {u"plain", {}, false, {}, 0, 0, true, true},
      {u"plain negated", {}, true, {}, 0, 0, true, false},
      {u"condition holds", yes, false, {}, 0, 0, true, true},
      {u"condition fails", no, false, {}, 0, 0, true, false},
      {u"failing condition negated", no, true, {}, 0, 0, true, true},
      {u"value holds", {}, false, coins, 4, 5, true, true},
      {u"value fails", {}, false, coins, 5, 5, true, false},
      {u"value fails, negated", {}, true, coins, 3, 5, true, false},
      {u"value holds, condition fails", no, false, coins, 0, 5, true, true},
      {u"value fails, condition holds", yes, false, coins, 1, 5, true, true},
      {u"unknown operator", no, false, coins, 6, 5, true, false},
      {u"no longer available", {}, false, {}, 0, 0, false, false},
  };
  TPelObjRef dialog = MakeDialog(u"Talk", world.hero, fid::CharacterDialogs);
  std::vector<std::u16string> expected;
  for (const auto& row : rows) {
    TPelObjRef part = AddDialogPart(dialog, u"x");
    part.SetName(row.name);
    part.SetLink(fid::DialogPartCondition, row.condition, false);
    part.SetBool(fid::DialogPartConditionNegate, row.negate, ENotifyMode::Never);
    part.SetLink(fid::DialogPartValue, row.value, false);
    part.SetInt(fid::DialogPartValueOperator, row.op, ENotifyMode::Never);
    part.SetInt(fid::DialogPartValueInt, row.against, ENotifyMode::Never);
    part.SetBool(fid::DialogPartAvailable, row.available, ENotifyMode::Never);
    if (row.shown) expected.push_back(row.name);
  }
  list.Show(dialog);
  EXPECT_EQ(ShownParts(), expected);
  // One line per shown part, numbered in display order.
  std::vector<int32_t> parts;
  for (size_t i = 0; i < expected.size(); ++i) parts.push_back(int32_t(i));
  EXPECT_EQ(list.GetLineParts(), parts);
}

TEST_F(DialogChoiceListTest, EachOperatorComparesTheValueWithThePartsNumber) {
  const struct {
    int32_t op;
    bool below, equal, above;  // value 4, 5, 6 against 5
  } rows[] = {{0, false, true, false}, {1, true, false, true}, {2, true, true, false},
              {3, true, false, false}, {4, false, true, true}, {5, false, false, true},
              {6, false, false, false}, {-1, false, false, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(CompareDialogValue(4, row.op, 5), row.below) << row.op;
    EXPECT_EQ(CompareDialogValue(5, row.op, 5), row.equal) << row.op;
    EXPECT_EQ(CompareDialogValue(6, row.op, 5), row.above) << row.op;
  }
}

TEST_F(DialogChoiceListTest, LinesBreakAtTagsAndTheAreaWidthAndPartsAreSpacedApart) {
  MakeValue(u"Coins", 12);
  ShowDialog({u"ab<br/>c", u"next", u"cut<pt>rest", u"<v=Coins> coins", u"aaaa bbbb cccc ddd eeee"});
  EXPECT_EQ(list.GetLines(), (std::vector<std::u16string>{u"ab", u"c", u"next", u"cut", u"12 coins",
                                                          u"aaaa bbbb cccc ddd", u"eeee"}));
  EXPECT_EQ(list.GetLineParts(), (std::vector<int32_t>{0, 0, 1, 2, 3, 4, 4}));
  // Lines of one part are a line height apart, the next part one vertical
  // space further; widths and heights are measured.
  const int32_t x = kArea.x;
  int32_t y = kArea.y;
  const std::vector<TRect> expected = {
      {x, y, 20, kLineHeight},
      {x, y += kLineHeight, 10, kLineHeight},
      {x, y += kLineHeight + kSpace, 40, kLineHeight},
      {x, y += kLineHeight + kSpace, 30, kLineHeight},
      {x, y += kLineHeight + kSpace, 80, kLineHeight},
      {x, y += kLineHeight + kSpace, 180, kLineHeight},
      {x, y += kLineHeight, 40, kLineHeight},
  };
  EXPECT_EQ(list.GetLineRects(), expected);
  EXPECT_EQ(list.GetVerticalSpace(), kSpace);
  EXPECT_TRUE(list.IsScrollDownShown());  // the last line ends at 407, below the area's 399
  EXPECT_FALSE(list.IsScrollUpShown());
}

TEST_F(DialogChoiceListTest, AnAreaWithoutPlaceFallsBackToTheWholeScreen) {
  for (const TRect& area : {TRect(10, -1, 100, 100), TRect(10, 20, 100, 1), TRect()}) {
    world.hero.SetRect(fid::CharacterDialogArea, area, ENotifyMode::Never);
    ShowDialog({u"hello"});
    EXPECT_EQ(list.GetArea(), TRect(0, 0, 640, 480));
    EXPECT_EQ(list.GetLineRects().front().GetPosition(), TPoint(0, 0));
  }
  world.hero.SetRect(fid::CharacterDialogArea, TRect(10, 20, 100, 2), ENotifyMode::Never);
  ShowDialog({u"hello"});
  EXPECT_EQ(list.GetArea(), TRect(10, 20, 100, 2));
}

TEST_F(DialogChoiceListTest, ClearingForgetsTheDialogAndItsLines) {
  ShowDialog({u"one", u"two"});
  list.UpdateHover(Inside(list.GetLineRects()[1]));
  EXPECT_TRUE(list.IsPartHovered());
  list.Clear();
  EXPECT_FALSE(list.IsShown());
  EXPECT_FALSE(list.IsPartHovered());
  EXPECT_TRUE(list.GetLines().empty());
  EXPECT_TRUE(list.GetLineRects().empty());
  EXPECT_EQ(list.GetAvailableParts().Size(), 0u);
  list.Show(TPelObjRef());
  EXPECT_FALSE(list.IsShown());
}

TEST_F(DialogChoiceListTest, HoverTakesTheFirstLineInsideTheAreaAndArrowsOnlyWhileShown) {
  GiveArrows();
  ShowDialog({u"one", u"two<br/>lines", u"three", u"four", u"five", u"six"});
  const std::vector<TRect> rects = list.GetLineRects();
  list.UpdateHover(Inside(rects[2]));  // the second line of part 1
  EXPECT_EQ(list.GetHoveredPart(), 1);
  EXPECT_TRUE(list.IsPartHovered());
  list.UpdateHover(TPoint(rects[0].GetRight() + 5, rects[0].y));  // in the area, beside the line
  EXPECT_EQ(list.GetHoveredPart(), -1);
  // A line below the area's bottom is not hovered.
  ASSERT_GT(rects.back().GetBottom(), kArea.GetBottom());
  list.UpdateHover(TPoint(rects.back().x, kArea.GetBottom() + 1));
  EXPECT_EQ(list.GetHoveredPart(), -1);
  // Arrows: the down arrow is shown, edges included; the up arrow is not.
  list.UpdateHover(TPoint(kDownArrow.x + kDownArrow.width, kDownArrow.y + kDownArrow.height));
  EXPECT_TRUE(list.IsScrollDownHovered());
  list.UpdateHover(Inside(kUpArrow));
  EXPECT_FALSE(list.IsScrollUpHovered());
  EXPECT_FALSE(list.IsScrollDownHovered());
}

TEST_F(DialogChoiceListTest, ScrollingDownTwiceAndUpTwiceRestoresEveryRectangle) {
  GiveArrows();
  ShowDialog({u"one", u"two<br/>lines", u"three", u"four", u"five", u"six"});
  const std::vector<TRect> built = list.GetLineRects();
  auto movedBy = [&](int32_t dy) {
    std::vector<TRect> moved = built;
    for (TRect& rect : moved) rect.y += dy;
    return moved;
  };
  // At the top the up arrow does nothing.
  list.UpdateHover(Inside(kUpArrow));
  list.Click();
  EXPECT_EQ(list.GetScrollOffset(), 0);

  list.UpdateHover(Inside(kDownArrow));
  list.Click();
  EXPECT_EQ(list.GetScrollOffset(), 1);
  EXPECT_EQ(list.GetLineRects(), movedBy(-(kLineHeight + kSpace)));
  EXPECT_TRUE(list.IsScrollUpShown());
  list.Click();
  EXPECT_EQ(list.GetScrollOffset(), 2);
  EXPECT_EQ(list.GetLineRects(), movedBy(-2 * (kLineHeight + kSpace)));
  // The lines moved with their parts; the first part has left the area.
  list.UpdateHover(TPoint(kArea.x + 1, list.GetLineRects()[3].y + 1));
  EXPECT_EQ(list.GetHoveredPart(), 2);
  list.UpdateHover(TPoint(kArea.x + 1, list.GetLineRects()[1].y + 1));
  EXPECT_EQ(list.GetHoveredPart(), -1);

  list.UpdateHover(Inside(kUpArrow));
  list.Click();
  EXPECT_EQ(list.GetLineRects(), movedBy(-(kLineHeight + kSpace)));
  list.Click();
  EXPECT_EQ(list.GetScrollOffset(), 0);
  EXPECT_EQ(list.GetLineRects(), built);
  EXPECT_FALSE(list.IsScrollUpShown());
  EXPECT_TRUE(list.IsScrollDownShown());
  EXPECT_FALSE(seams.log.Contains("owner.StopDialog"));
}

TEST_F(DialogChoiceListTest, AWheelBurstScrollsOnceAndTheArrowStaysMarkedUntilTheMouseMoves) {
  GiveArrows();
  ShowDialog({u"one", u"two", u"three", u"four", u"five", u"six"});
  list.UpdateHover(Inside(list.GetLineRects()[0]));
  ASSERT_EQ(list.GetHoveredPart(), 0);
  // Wheel up while nothing is scrolled away marks no arrow and chooses
  // nothing.
  list.GetWheelTimer().AddToStart(-int32_t(kDialogWheelInterval));
  list.HandleWheel(kDialogWheelUp);
  EXPECT_FALSE(list.IsScrollUpHovered());
  EXPECT_TRUE(list.IsShown());

  list.GetWheelTimer().AddToStart(-int32_t(kDialogWheelInterval));
  const TStopwatch burst;
  list.HandleWheel(kDialogWheelDown);
  list.HandleWheel(kDialogWheelDown);
  list.HandleWheel(kDialogWheelDown);
  if (burst.ElapsedMs() >= kDialogWheelInterval) GTEST_SKIP() << "the burst took longer than the interval";
  EXPECT_EQ(list.GetScrollOffset(), 1);
  EXPECT_TRUE(list.IsScrollDownHovered());
  // A button release without a mouse move scrolls once more.
  list.Click();
  EXPECT_EQ(list.GetScrollOffset(), 2);
  // Once the interval has passed, the next code acts again.
  list.GetWheelTimer().AddToStart(-int32_t(kDialogWheelInterval));
  list.HandleWheel(kDialogWheelUp);
  EXPECT_TRUE(list.IsScrollUpHovered());
  EXPECT_EQ(list.GetScrollOffset(), 1);  // both arrows are marked: up goes first
  list.UpdateHover(TPoint(0, 0));
  EXPECT_FALSE(list.IsScrollUpHovered());
  EXPECT_FALSE(list.IsScrollDownHovered());
  list.Click();
  EXPECT_EQ(list.GetScrollOffset(), 1);
}

TEST_F(DialogChoiceListTest, WithoutFontsTheListHasItsPartsButNoLines) {
  owner.fonts = nullptr;
  ShowDialog({u"one", u"two"});
  EXPECT_TRUE(list.IsShown());
  EXPECT_EQ(ShownParts(), (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_TRUE(list.GetLines().empty());
  list.Draw();
  list.UpdateHover(Inside(kArea));
  EXPECT_FALSE(list.IsPartHovered());
}

}  // namespace
