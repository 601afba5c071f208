// The motion parts of actions run by the game control's tweens (through the
// game control as the action shell): a move started while the object still
// moves replaces the running move and starts where the object is.
#include <memory>
#include <optional>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/RunningActions.h"
#include "database/ActionPartCommands.h"
#include "tests/game/GameControlTestSupport.h"

namespace {

class ObjectTweenActionTest : public game_control_test::GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    control->MainLoop();  // the first frame: its time is the start
  }
  void TearDown() override {
    running.reset();
    GameControlTest::TearDown();
  }
  // Runs a MoveObject part of the object by (dx, dy) over `ms`.
  void Move(const TPelObjRef& object, int32_t dx, int32_t dy, int32_t ms) {
    TPelObjRef action = NewObject(eActions);
    TPelObjRef part = control->GetGame()->CreateObject(eActionParts, action, fid::ActionActionParts, false);
    part.SetInt(fid::ActionPartCommand, acmd::MoveObject, ENotifyMode::Never);
    part.SetInt(fid::ActionPartInt, dx, ENotifyMode::Never);
    part.SetInt(fid::ActionPartAltInt, dy, ENotifyMode::Never);
    part.SetInt(fid::ActionPartAltInt2, ms, ENotifyMode::Never);
    part.SetLink(fid::ActionPartLink, object, false);
    ExecuteActionParts(StartAction(action), 0, false, nullptr);
  }
  TPoint Offset(const TPelObjRef& object) const { return *object.GetPoint(fid::ObjectOffset); }

  TProcessWideScope<TActionPartCommandTable> commands;
  TProcessWideScope<TActionPartHooks> hooks;
  std::optional<TProcessWideScope<TRunningActions>> running{std::in_place};
};

TEST_F(ObjectTweenActionTest, ANewMoveReplacesTheRunningOneFromWhereTheObjectIs) {
  TPelObjRef door = NewObject(eObjects);
  door.SetPoint(fid::ObjectOffset, TPoint(0, 0), ENotifyMode::Never);
  Move(door, 100, 0, 100);
  Frame(50);
  EXPECT_EQ(Offset(door), TPoint(50, 0));
  Move(door, 10, 20, 100);
  ASSERT_EQ(control->GetTimers().GetObjectTweens().size(), 1u) << "one tween of the door's offset";
  Frame(50);
  EXPECT_EQ(Offset(door), TPoint(55, 10));
  Frame(50);
  EXPECT_EQ(Offset(door), TPoint(60, 20));
  Frame(100);
  EXPECT_EQ(Offset(door), TPoint(60, 20)) << "the first move's end is never reached";
  EXPECT_TRUE(control->GetTimers().GetObjectTweens().empty());

  // Another object's move runs beside it.
  TPelObjRef lamp = NewObject(eObjects);
  lamp.SetPoint(fid::ObjectOffset, TPoint(0, 0), ENotifyMode::Never);
  Move(door, 0, 10, 100);
  Move(lamp, 10, 0, 100);
  EXPECT_EQ(control->GetTimers().GetObjectTweens().size(), 2u);
  Frame(100);
  EXPECT_EQ(Offset(door), TPoint(60, 30));
  EXPECT_EQ(Offset(lamp), TPoint(10, 0));
}

}  // namespace
