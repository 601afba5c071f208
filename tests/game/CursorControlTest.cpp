// The cursor control over the running-animation list: records per cursor
// with their renamed animations, selection by cursor or command button, the
// two forms, the wait cursor, forgetting animations that stopped.
#include "game/CursorControl.h"

#include "database/TableIndex.h"
#include "tests/scene/AnimationTestSupport.h"

namespace {

// Drives a cursor control against real database objects and the running animations, and checks
// which animation is on screen after each step. Each test registers cursors with AddCursor first,
// since selecting works on those records, then selects by cursor object or by button and compares
// Shown with the active or inactive animation. The fixture makes two cursors but registers
// neither, so a test can also use one the control does not know.
class CursorControlTest : public ::testing::Test, public animation_test::TAnimationFixtureParts {
 protected:
  struct TCursor {
    TPelObjRef object;
    TPelObjRef active;
    TPelObjRef inactive;
  };
  TCursor MakeCursor(const std::u16string& name) {
    TCursor made;
    made.object = world.Game().CreateObject(eCursors, TPelObjRef(), -1, false);
    made.object.SetName(name);
    made.active = MakeAnimation(name + u" a", 2, 3);
    made.inactive = MakeAnimation(name + u" i", 2, 3);
    made.object.SetLink(fid::CursorActiveAnimation, made.active, false);
    made.object.SetLink(fid::CursorInactiveAnimation, made.inactive, false);
    return made;
  }
  // An empty reference stands for no cursor animation, so a comparison with an expected animation
  // fails instead of reading through null.
  TPelObjRef Shown() const {
    TGAnimation* animation = cursor->GetCursorAnimation();
    return animation ? animation->GetAnimationObject() : TPelObjRef();
  }

  // Members are built in this order after the base classes, so `world` is ready when MakeCursor
  // runs, and the control is destroyed before it.
  std::unique_ptr<TCursorControl> cursor = std::make_unique<TCursorControl>();
  TCursor arrow = MakeCursor(u"Arrow");
  TCursor hand = MakeCursor(u"Hand");
};

TEST_F(CursorControlTest, AddingACursorNamesItsAnimationsAndAddingItTwiceKeepsOneRecord) {
  cursor->AddCursor(arrow.object);
  cursor->AddCursor(arrow.object);
  ASSERT_EQ(cursor->GetRecords().size(), 1u);
  EXPECT_EQ(arrow.active.GetName().ToWString(), u"Arrow (active)");
  EXPECT_EQ(arrow.inactive.GetName().ToWString(), u"Arrow (inactive)");
  EXPECT_EQ(arrow.active.GetInt(fid::AnimationNumberOfLoops), 0) << "a cursor loops";
  EXPECT_EQ(arrow.inactive.GetInt(fid::AnimationNumberOfLoops), 0);
  EXPECT_TRUE(cursor->GetCurrentCursor().IsEmpty()) << "adding makes none current";
}

TEST_F(CursorControlTest, ACursorWithoutARecordLeavesNoneCurrentAndTheShownAnimationOnScreen) {
  cursor->AddCursor(arrow.object);
  cursor->SelectCursor(true, arrow.object);
  EXPECT_EQ(cursor->GetCurrentCursor(), arrow.object);
  EXPECT_EQ(Shown(), arrow.active);
  // Changing the form swaps the running animation but keeps the current cursor, so the next step
  // starts from a visible inactive arrow.
  cursor->SetCursorInactive();
  EXPECT_EQ(Shown(), arrow.inactive);
  EXPECT_FALSE(cursor->IsCursorActive());

  cursor->SelectCursor(true, hand.object);  // never added
  EXPECT_TRUE(cursor->GetCurrentCursor().IsEmpty());
  EXPECT_EQ(Shown(), arrow.inactive);
  cursor->SetCursorActive();
  EXPECT_EQ(Shown(), arrow.inactive) << "no form switch without a current cursor";
}

TEST_F(CursorControlTest, AButtonSelectsTheFirstOtherCursorThatListsIt) {
  const TPelObjRef use = world.Game().CreateObject(eButtons, TPelObjRef(), -1, false);
  const TPelObjRef look = world.Game().CreateObject(eButtons, TPelObjRef(), -1, false);
  cursor->AddCursor(arrow.object);
  cursor->AddCursor(hand.object);
  cursor->AddButtonToCursor(use, arrow.object);
  cursor->AddButtonToCursor(use, hand.object);
  cursor->AddButtonToCursor(look, arrow.object);
  // Starting in the inactive form makes a wrong switch of form visible in the checks below.
  cursor->SelectCursor(false, arrow.object);

  // The search skips the current cursor, so no match is found; the requested active form is not
  // applied either, and the arrow stays inactive.
  cursor->SelectCursor(true, look);  // only the current cursor lists it
  EXPECT_EQ(cursor->GetCurrentCursor(), arrow.object);
  EXPECT_EQ(Shown(), arrow.inactive);
  // Both cursors list `use`. The arrow is current and is passed over, so the hand is chosen
  // although the arrow was added first.
  cursor->SetCursor(use);  // keeps the inactive form
  EXPECT_EQ(cursor->GetCurrentCursor(), hand.object);
  EXPECT_EQ(Shown(), hand.inactive);
  cursor->SelectCursor(true, world.door);  // neither a cursor nor a button
  EXPECT_EQ(cursor->GetCurrentCursor(), hand.object);
}

TEST_F(CursorControlTest, WithoutInteractionTheWaitCursorIsDrawnUntilTheCursorIsAgain) {
  TCursor hourglass = MakeCursor(u"Hourglass");
  cursor->AddCursor(arrow.object);
  cursor->AddCursor(hourglass.object);
  cursor->SetWaitCursor(hourglass.object);
  cursor->SelectCursor(true, arrow.object);
  cursor->SetPosition(TPoint(30, 40));

  cursor->DrawWaitCursor();
  ASSERT_NE(cursor->GetWaitAnimation(), nullptr);
  // The wait cursor is drawn with its inactive animation, even though the arrow was selected in
  // its active form.
  EXPECT_EQ(cursor->GetWaitAnimation()->GetAnimationObject(), hourglass.inactive);
  EXPECT_EQ(cursor->GetCursorAnimation(), nullptr);
  EXPECT_FALSE(IsRunningAnimationActive(arrow.active)) << "the cursor animation stopped";

  cursor->DrawCursor();
  EXPECT_EQ(cursor->GetWaitAnimation(), nullptr);
  EXPECT_EQ(Shown(), arrow.active) << "shown again in the form it had";
  // The position was set before the wait cursor replaced the arrow; the control keeps it and gives
  // it to the newly started animation.
  EXPECT_EQ(cursor->GetCursorAnimation()->GetDrawPosition(), TPoint(30, 40));
}

TEST_F(CursorControlTest, AnAnimationThatStopsIsForgotten) {
  cursor->AddCursor(arrow.object);
  cursor->SelectCursor(true, arrow.object);
  ASSERT_NE(cursor->GetCursorAnimation(), nullptr);
  // The animation is stopped from outside the control, which must drop its pointer to it. The
  // current cursor stays selected, so DrawCursor can start the same animation again.
  HideAnimation(arrow.active);
  EXPECT_EQ(cursor->GetCursorAnimation(), nullptr);
  cursor->DrawCursor();
  EXPECT_EQ(Shown(), arrow.active);
}

TEST_F(CursorControlTest, ClearingForgetsEveryCursor) {
  cursor->AddCursor(arrow.object);
  // One cursor serves as both current and wait cursor here, so Clear has to reset two separate
  // references to it.
  cursor->SetWaitCursor(arrow.object);
  cursor->SelectCursor(true, arrow.object);
  cursor->SetPosition(TPoint(5, 6));
  cursor->Clear();
  EXPECT_TRUE(cursor->GetRecords().empty());
  EXPECT_TRUE(cursor->GetCurrentCursor().IsEmpty());
  EXPECT_TRUE(cursor->GetWaitCursor().IsEmpty());
  EXPECT_EQ(cursor->GetPosition(), TPoint());
  cursor->DropItem();  // nothing attached: nothing happens
  EXPECT_FALSE(cursor->HasItem());
}

}  // namespace
