// The tweens and timers (TGameTimers) as the game control's frames run
// them: field kinds, replacement, order of expiry, the references they own,
// entries added while the lists are walked.
#include "tests/game/GameControlTestSupport.h"

namespace {

// Adds nothing to its base; the tests take control, services, NewObject, Frame and Calls from
// there.
class GameTimersTest : public game_control_test::GameControlTest {};

TEST_F(GameTimersTest, ObjectTweensWriteTruncatedValuesByFieldKind) {
  TPelObjRef object = NewObject(eObjects);
  // The kinds are asserted first because the way a tween writes its value depends on them. If a
  // field changed its kind, the test would stop here and not at a puzzling value further down.
  ASSERT_EQ(object.GetFieldKind(fid::ObjectPosition), eFieldPoint);
  ASSERT_EQ(object.GetFieldKind(fid::ObjectVisibility), eFieldInt);
  ASSERT_EQ(object.GetFieldKind(fid::ObjectScale), eFieldFloat);
  ASSERT_EQ(object.GetFieldKind(fid::ObjectModel), eFieldPath);
  const EasingFunction linear = EasingFunctionByNumber(EasingNumber(EasingFamily::Linear, EasingVariant::In));
  auto tween = [&](int32_t field, double toX, double toY) {
    ObjectTween entry;
    // The duration of 100 is in the same unit that Frame takes, so Frame(33) stands for 33 percent
    // of the way on the linear curve.
    entry.x.Init(0.0, toX, 100.0, linear, false, false);
    entry.y.Init(0.0, toY, 100.0, linear, false, false);
    entry.target = object;
    entry.fieldId = field;
    // The four entries share one target and differ in field id, so none of them replaces another.
    control->AddObjectTween(entry);
  };
  tween(fid::ObjectPosition, 10.0, -10.0);
  tween(fid::ObjectVisibility, 10.0, 0.0);
  tween(fid::ObjectScale, 1.0, 0.0);
  tween(fid::ObjectModel, 10.0, 0.0);
  object.SetPath(fid::ObjectModel, u"models/ship.obj", ENotifyMode::Always);
  const std::u16string modelBefore = object.GetPath(fid::ObjectModel);
  // This first pass sets the starting time; the 33 of the next frame count from here.
  control->MainLoop();
  Frame(33);
  // 33 of 100 gives 3.3, which is stored as 3. For y the value is -3.3: cutting the fraction gives
  // -3, where rounding down would give -4.
  EXPECT_EQ(object.GetPoint(fid::ObjectPosition)->x, 3);
  EXPECT_EQ(object.GetPoint(fid::ObjectPosition)->y, -3);  // towards zero
  EXPECT_EQ(object.GetInt(fid::ObjectVisibility), 3);
  // A float field keeps the fraction: 1.0 * 33 / 100.
  EXPECT_FLOAT_EQ(object.GetFloat(fid::ObjectScale), 0.33f);
  EXPECT_EQ(object.GetPath(fid::ObjectModel), modelBefore);
  EXPECT_EQ(control->GetTimers().GetObjectTweens().size(), 3u);  // the path tween was dropped
  // 133 have now passed, more than the duration. The value stops at the target of 10 instead of
  // running on to 13, and the finished entries leave the list.
  Frame(100);
  EXPECT_EQ(object.GetPoint(fid::ObjectPosition)->x, 10);
  EXPECT_TRUE(control->GetTimers().GetObjectTweens().empty());
}

TEST_F(GameTimersTest, ObjectTweenReplacesAndIgnoresEmptyTargets) {
  TPelObjRef object = NewObject(eObjects);
  ObjectTween entry;
  entry.x.Init(0.0, 10.0, 100.0, nullptr, false, false);
  entry.fieldId = fid::ObjectVisibility;
  // The target is still empty here, so the entry is refused when it is added, not later during a
  // frame.
  control->AddObjectTween(entry);
  EXPECT_TRUE(control->GetTimers().GetObjectTweens().empty());
  entry.target = object;
  control->AddObjectTween(entry);
  // Same object and same field as the entry already in the list: the new one takes its place, so
  // one entry remains and its target is 50, not 10.
  entry.x.Init(0.0, 50.0, 100.0, nullptr, false, false);
  control->AddObjectTween(entry);
  ASSERT_EQ(control->GetTimers().GetObjectTweens().size(), 1u);
  EXPECT_EQ(control->GetTimers().GetObjectTweens()[0].x.GetTo(), 50.0);
}

TEST_F(GameTimersTest, TimersExpiringInOneFrameFireInOrder) {
  // The delays are deliberately out of step with the order of adding: at 30 both 20 and 5 are
  // over, and first() must still run before second().
  control->AddDelayedScript(20.0, "first()");
  control->AddDelayedScript(5.0, "second()");
  control->AddDelayedScript(80.0, "later()");
  control->AddDelayedLuaCall(10.0, 7);
  // A made-up address used as a token. No object stands behind it, so nothing may read through it.
  TScriptObject* object = reinterpret_cast<TScriptObject*>(0x20);
  control->AddDelayedObjectCall(10.0, object);
  control->MainLoop();
  // Drops what adding the entries and the first pass have logged, so that the list below holds one
  // frame.
  services.log.Clear();
  Frame(30);
  // Scripts run first, in the order they were added. The object call follows, and the Lua call
  // comes last although it was added before the object call. Each owned reference is given back
  // directly after its call.
  const std::vector<std::string> expected = {
      "profile 4 Tweens",    "lua.RunLuaString first()", "lua.RunLuaString second()", "scripts.CallObject",
      "scripts.ObjectDecRef", "lua.RunLuaReference 7",    "lua.ReleaseReference 7",
  };
  std::vector<std::string> got;
  for (const std::string& call : services.log.Calls()) {
    if (call.rfind("lua.", 0) == 0 || call.rfind("scripts.C", 0) == 0 || call.rfind("scripts.O", 0) == 0 ||
        call == "profile 4 Tweens") {
      got.push_back(call);
    }
  }
  EXPECT_EQ(got, expected);
  // later() waits for 80 and is the one left at 30.
  EXPECT_EQ(control->GetTimers().GetTimerCount(), 1u);
}

TEST_F(GameTimersTest, FunctionTweenEndsWhenTheScriptFailsOrTheTweenFinishes) {
  TTween tween;
  tween.Init(0.0, 1.0, 50.0, nullptr, false, false);
  control->AddFunctionTween(tween, 1);
  control->MainLoop();
  Frame(20);
  EXPECT_EQ(control->GetTimers().GetFunctionTweens().size(), 1u);
  // 20 + 40 = 60 is past the duration of 50, so the tween ends and its reference is released.
  Frame(40);
  EXPECT_TRUE(control->GetTimers().GetFunctionTweens().empty());
  EXPECT_TRUE(services.log.Contains("lua.ReleaseReference 1"));

  // From here the script reports failure. The tween has run 10 of its 50, yet it is removed at
  // once, and its reference must still go back.
  services.lua.referenceResult = false;
  control->AddFunctionTween(tween, 2);
  Frame(10);
  EXPECT_TRUE(control->GetTimers().GetFunctionTweens().empty());
  EXPECT_TRUE(services.log.Contains("lua.ReleaseReference 2"));
}

TEST_F(GameTimersTest, TweenAddedByItsOwnCallbackRunsNextFrame) {
  TTween tween;
  tween.Init(0.0, 1.0, 1000.0, nullptr, false, false);
  control->AddFunctionTween(tween, 1);
  // The callback adds an entry while the list of function tweens is being walked, so the walk has
  // to cope with a list that grows under it.
  services.lua.onReference = [&](int32_t reference) {
    if (reference == 1) control->AddFunctionTween(tween, 2);
  };
  control->MainLoop();
  // The new entry is already in the list, but the walk that was under way did not call it.
  EXPECT_EQ(Calls("lua.RunLuaReference 2").size(), 0u);
  EXPECT_EQ(control->GetTimers().GetFunctionTweens().size(), 2u);
  // Without this, reference 1 would add a tween for reference 2 again in the next frame and blur
  // the count.
  services.lua.onReference = nullptr;
  Frame(10);
  EXPECT_EQ(Calls("lua.RunLuaReference 2").size(), 1u);
}

TEST_F(GameTimersTest, VariableTweensAssignThroughTheHostAndReplaceByName) {
  TTween tween;
  tween.Init(0.0, 1.0, 100.0, nullptr, false, false);
  control->AddVariableTween(tween, "door.angle");
  tween.Init(0.0, 2.0, 100.0, nullptr, false, false);
  // The name is the key: this entry replaces the one that runs to 1.0, while "fog" gets an entry
  // of its own.
  control->AddVariableTween(tween, "door.angle");
  control->AddVariableTween(tween, "fog");
  EXPECT_EQ(control->GetTimers().GetVariableTweens().size(), 2u);
  control->MainLoop();
  Frame(50);
  // Halfway to 2.0 is 1.0. Had the replaced tween still been running, door.angle would have
  // received 0.5.
  EXPECT_TRUE(services.log.Contains("lua.AssignVariable door.angle 1.000000"));
  EXPECT_TRUE(services.log.Contains("lua.AssignVariable fog 1.000000"));
  EXPECT_TRUE(Calls("lua.RunLuaString").empty());  // no code is built from a name
  // 50 + 50 reaches the duration exactly, which already counts as finished.
  Frame(50);
  EXPECT_TRUE(control->GetTimers().GetVariableTweens().empty());
}

// Without a game control: every reference an entry owns goes back once, in
// the order the game control's destruction relies on, and the lists empty.
TEST(GameTimers, ReleaseAllGivesBackEachReferenceOnce) {
  // Created before the timers and destroyed after them, since their release calls end up in its
  // log.
  TRecordingServices services;
  TTween tween;
  tween.Init(0.0, 1.0, 100.0, nullptr, false, false);
  {
    // The inner block makes the destructor run before the last expectation.
    TGameTimers timers;
    timers.AddDelayedObjectCall(10.0, reinterpret_cast<TScriptObject*>(0x50));
    timers.AddDelayedLuaCall(10.0, 4);
    timers.AddFunctionTween(tween, 3);
    timers.AddVariableTween(tween, "fog");
    timers.AddDelayedScript(10.0, "x()");
    // The count covers the three delayed entries (object, Lua call, script) and leaves the two
    // tweens out.
    EXPECT_EQ(timers.GetTimerCount(), 3u);
    services.log.Clear();
    timers.ReleaseAll();
    // The function tween's reference goes first, then the delayed Lua call's, then the object's.
    // The variable tween and the script hold text and no reference, so they add no line.
    const std::vector<std::string> expected = {"lua.ReleaseReference 3", "lua.ReleaseReference 4",
                                               "scripts.ObjectDecRef"};
    EXPECT_EQ(services.log.Calls(), expected);
    EXPECT_EQ(timers.GetTimerCount(), 0u);
    EXPECT_TRUE(timers.GetFunctionTweens().empty());
    EXPECT_TRUE(timers.GetVariableTweens().empty());
    // Emptied so that a second release by the destructor would show up alone.
    services.log.Clear();
  }
  EXPECT_TRUE(services.log.Calls().empty());  // the destructor finds nothing left
}

}  // namespace
