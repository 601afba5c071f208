/*
 * Drives the game control frame by frame against recording services and checks what it calls, in
 * which order and with which times. The fixture owns a clock that moves only when a test advances
 * it, and the fakes write to the same call log as the services, so a test can compare a whole
 * frame as a list of strings. The first MainLoop measures a time step of 0, so tests usually run
 * one frame before the one they measure. Objects handed to the control belong to it, and counters
 * passed to the fakes show when it deletes them. Script objects are made-up addresses that are
 * only passed along and compared, never read.
 */
#include "app/GameControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/EngineEventQueue.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/TableIndex.h"
#include "storage/ComposedFile.h"
#include "tests/app/RecordingServices.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

// A game control whose engine-event handler records what it gets.
class TTestGameControl : public THGameControl {
 public:
  // The event is recorded before the hook runs, so a hook that queues another event finds the
  // current one already in the list.
  void EngineEventHandler(const std::string& name, const std::string& argument) override {
    events.emplace_back(name, argument);
    if (onEvent) onEvent(name);
  }
  std::vector<std::pair<std::string, std::string>> events;
  std::function<void(const std::string&)> onEvent;
};

class TFakeCharacter final : public TGCharacter {
 public:
  // The counter is optional and has to outlive the character, since the destructor writes to it.
  TFakeCharacter(TPelObjRef object, TCallLog& log, int* deleted = nullptr)
      : mObject(std::move(object)), mLog(log), mDeleted(deleted) {}
  ~TFakeCharacter() override {
    if (mDeleted) ++*mDeleted;
  }
  const TPelObjRef& GetCharacterObject() const override { return mObject; }
  // Derived from the object id so that tests can predict it: object 133 has entity 233.
  int32_t GetEntity() const override { return 100 + mObject.GetIdLink().objectId; }
  void Update(int32_t dt) override { mLog.Add("character.Update " + std::to_string(dt)); }

 private:
  TPelObjRef mObject;
  TCallLog& mLog;
  int* mDeleted;
};

// Stands for a text that can end by itself: with endOnUpdate set, its first update switches off
// TextActive, and the control is expected to notice and delete it.
class TFakeText final : public TSText {
 public:
  TFakeText(TPelObjRef object, TCallLog& log, int* deleted = nullptr, bool endOnUpdate = false)
      : mObject(std::move(object)), mLog(log), mDeleted(deleted), mEndOnUpdate(endOnUpdate) {}
  ~TFakeText() override {
    if (mDeleted) ++*mDeleted;
  }
  const TPelObjRef& GetTextObject() const override { return mObject; }
  bool IsSpokenBy(const TPelObjRef& object) const override { return speaker == object; }
  void Update(int32_t dt) override {
    mLog.Add("text.Update " + std::to_string(dt));
    // The write notifies and is the last step of the update, so nothing of this object is used
    // after the listeners have run.
    if (mEndOnUpdate) mObject.SetBool(fid::TextActive, false, ENotifyMode::Always);
  }
  TPelObjRef speaker;

 private:
  TPelObjRef mObject;
  TCallLog& mLog;
  int* mDeleted;
  bool mEndOnUpdate;
};

class TFakeInterface final : public THInterface {
 public:
  explicit TFakeInterface(int* deleted) : mDeleted(deleted) {}
  // Unlike the other fakes, this one counts without a null check, so a counter has to be given.
  ~TFakeInterface() override { ++*mDeleted; }
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return 7; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool ContainsPoint(TPoint) const override { return true; }

 private:
  TPelObjRef mObject;
  int* mDeleted;
};

class GameControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control = std::make_unique<TTestGameControl>();
    // Drops what construction logged, so each test starts from an empty log.
    services.log.Clear();
  }
  void TearDown() override {
    control.reset();
    // Both pause flags are globals and would otherwise stay set for the tests that run later in
    // the same process.
    pauseEngineUpdate = false;
    pauseMainLoops = false;
  }
  TPelObjRef NewObject(int32_t table) {
    return control->GetGame()->CreateObject(table, TPelObjRef(), -1, false);
  }
  TPelObjRef NewActiveText() {
    TPelObjRef text = NewObject(eActiveTexts);
    // Set active before a fake text is built around the object, since a text whose flag is off
    // counts as ended.
    text.SetBool(fid::TextActive, true, ENotifyMode::Always);
    return text;
  }
  // Runs one frame dt ms after the previous one.
  void Frame(uint32_t dt) {
    // The clock moves first, so the loop sees exactly dt as the time since the previous frame. If
    // no frame has run yet, the loop still measures 0.
    services.clock.now += dt;
    control->MainLoop();
  }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : services.log.Calls()) {
      // Searching backwards from position 0 can only match at the start, which makes this a test
      // for the prefix.
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }

  TLogLevelScope level{0};
  TRecordingServices services;
  // Declared after the services so that it is destroyed before them; its destructor still calls
  // them.
  std::unique_ptr<TTestGameControl> control;
};

TEST_F(GameControlTest, ConstructionInstallsTheGlobalAndSetsUpSceneSystems) {
  EXPECT_EQ(GetGameControl(), control.get());
  EXPECT_NE(control->GetGame(), nullptr);
  EXPECT_EQ(control->GetCurrentCharacter(), nullptr);
  // Kept only for comparing addresses after the control is gone; it is not dereferenced.
  TTestGameControl* raw = control.get();
  control.reset();
  EXPECT_NE(GetGameControl(), raw);
  EXPECT_EQ(GetGameControl(), nullptr);
}

TEST_F(GameControlTest, FrameStepsRunInOrder) {
  TPelObjRef character = NewObject(eCharacters);
  control->AddCharacter(std::make_unique<TFakeCharacter>(character, services.log));
  control->AddBackgroundText(std::make_unique<TFakeText>(NewActiveText(), services.log));
  control->AddFunctionTween([] {
    TTween t;
    // After 10 of 1000 ms the value is 100 * 10 / 1000 = 1, which is the 1.000000 passed with
    // reference 42 in the expected calls.
    t.Init(0.0, 100.0, 1000.0, EasingFunctionByNumber(15), false, false);
    return t;
  }(), 42);
  control->GetMainLoopHandlers().push_back("onFrame");
  TScriptObject* behaviour = reinterpret_cast<TScriptObject*>(0x10);
  control->GetGameBehaviours().push_back(behaviour);
  QueueEngineEvent("Custom", "1");
  // Set before the first frame, which does the trimming for the new size, so the measured frame
  // has no trim call in its list.
  services.renderer.spriteCacheSize = 3;

  control->MainLoop();  // first frame: dt 0
  services.log.Clear();
  Frame(10);

  // The complete list for one frame; a step that is added, dropped or moved in the main loop has
  // to be changed here too. Running actions come before finished ones are removed, and tweens
  // before the main loop handlers, the scene systems and the behaviours.
  const std::vector<std::string> expected = {
      "profile 4 Animations",
      "scene.UpdateAnimations 10",
      "character.Update 10",
      "scene.IsActiveCursorTarget",
      "profile 4 Texts",
      "text.Update 10",
      "actions.ExecuteRunningActions 10",
      "profile 4 DeleteActions",
      "actions.RemoveFinishedActions",
      "profile 4 Sound",
      "sound.Update",
      "renderer.UploadFinishedPictures",
      "profile 4 Tweens",
      "lua.RunLuaReference 42 1.000000",
      "hook MainLoop",
      "lua.CallLuaFunction onFrame",
      "scene.UpdateSceneSystems 10 0,0",
      "scripts.UpdateBehaviour 10",
  };
  EXPECT_EQ(services.log.Calls(), expected);
  ASSERT_EQ(control->events.size(), 1u);  // delivered on the first frame
  EXPECT_EQ(control->events[0].first, "Custom");
}

TEST_F(GameControlTest, FrameTimeRules) {
  control->MainLoop();
  // A step up to 299 ms is used as it is; from 300 ms on it is replaced by 50, so a long stall
  // does not make animations jump. A step of 0 stays 0.
  for (uint32_t step : {299u, 300u, 1000u, 0u}) Frame(step);
  EXPECT_EQ(Calls("scene.UpdateAnimations"),
            (std::vector<std::string>{"scene.UpdateAnimations 0", "scene.UpdateAnimations 299",
                                      "scene.UpdateAnimations 50", "scene.UpdateAnimations 50",
                                      "scene.UpdateAnimations 0"}));
}

TEST_F(GameControlTest, SpriteCacheIsTrimmedWhenItsSizeChanged) {
  services.renderer.spriteCacheSize = 5;
  control->MainLoop();
  Frame(10);
  services.renderer.spriteCacheSize = 6;
  Frame(10);
  // One trim for the first frame, when 5 is new, and one for the change to 6. The frame between
  // them sees the same size and does not trim.
  EXPECT_EQ(Calls("renderer.TrimSpriteCache").size(), 2u);
}

TEST_F(GameControlTest, EngineEventFromAnotherThreadArrivesNextFrame) {
  control->MainLoop();
  std::thread producer([] { QueueEngineEvent("FromThread", "x;y"); });
  // Joining first makes sure the event is queued, so the empty list below proves that delivery
  // waits for the next frame and does not happen on the producer's thread.
  producer.join();
  EXPECT_TRUE(control->events.empty());
  Frame(16);
  ASSERT_EQ(control->events.size(), 1u);
  EXPECT_EQ(control->events[0], (std::pair<std::string, std::string>("FromThread", "x;y")));
}

TEST_F(GameControlTest, HandlerMayQueueEventsWhileTheQueueIsDrained) {
  // Queues from inside the handler, while the control is working through the queue. The new event
  // has to wait for the next frame, so events that trigger each other cannot keep one frame
  // running forever.
  control->onEvent = [](const std::string& name) {
    if (name == "First") QueueEngineEvent("Second", "");
  };
  QueueEngineEvent("First", "");
  control->MainLoop();
  ASSERT_EQ(control->events.size(), 1u);
  Frame(16);
  ASSERT_EQ(control->events.size(), 2u);
  EXPECT_EQ(control->events[1].first, "Second");
}

TEST_F(GameControlTest, MissingComposedFilePostsAnEvent) {
  control->MainLoop();
  // Opened on another thread, as the report has to travel through the event queue to reach the
  // handler on the main loop's thread.
  std::thread reader([] {
    TComposedFile container;
    EXPECT_FALSE(container.Open(u"/nonexistent/folder/game.pel", u"", -1));
  });
  reader.join();
  Frame(16);
  ASSERT_EQ(control->events.size(), 1u);
  EXPECT_EQ(control->events[0].first, "ComposedFileMissing");
  // The argument is the path, a semicolon and the reason. Without a semicolon, substr would throw,
  // and the test would fail that way.
  EXPECT_EQ(control->events[0].second.substr(control->events[0].second.find(';')), ";not found");
  EXPECT_NE(control->events[0].second.find("game.pel"), std::string::npos);
}

TEST_F(GameControlTest, ObjectTweensWriteTruncatedValuesByFieldKind) {
  TPelObjRef object = NewObject(eObjects);
  // Checks the premise first: the test needs one field each of kind point, int, float and path,
  // and would prove little if a field's kind changed.
  ASSERT_EQ(object.GetFieldKind(fid::ObjectPosition), eFieldPoint);
  ASSERT_EQ(object.GetFieldKind(fid::ObjectVisibility), eFieldInt);
  ASSERT_EQ(object.GetFieldKind(fid::ObjectScale), eFieldFloat);
  ASSERT_EQ(object.GetFieldKind(fid::ObjectModel), eFieldPath);
  const EasingFunction linear = EasingFunctionByNumber(EasingNumber(EasingFamily::Linear, EasingVariant::In));
  auto tween = [&](int32_t field, double toX, double toY) {
    ObjectTween entry;
    entry.x.Init(0.0, toX, 100.0, linear, false, false);
    entry.y.Init(0.0, toY, 100.0, linear, false, false);
    entry.target = object;
    entry.fieldId = field;
    control->AddObjectTween(entry);
  };
  tween(fid::ObjectPosition, 10.0, -10.0);
  tween(fid::ObjectVisibility, 10.0, 0.0);
  tween(fid::ObjectScale, 1.0, 0.0);
  tween(fid::ObjectModel, 10.0, 0.0);
  // A path cannot be tweened, so this value has to survive the frames unchanged while its tween is
  // removed.
  object.SetPath(fid::ObjectModel, u"models/ship.obj", ENotifyMode::Always);
  const std::u16string modelBefore = object.GetPath(fid::ObjectModel);
  control->MainLoop();
  // At 33 of 100 ms the point is at 3.3 and -3.3. Both are cut towards zero, to 3 and -3; rounding
  // down would give -4. The float field keeps 0.33.
  Frame(33);
  EXPECT_EQ(object.GetPoint(fid::ObjectPosition)->x, 3);
  EXPECT_EQ(object.GetPoint(fid::ObjectPosition)->y, -3);  // towards zero
  EXPECT_EQ(object.GetInt(fid::ObjectVisibility), 3);
  EXPECT_FLOAT_EQ(object.GetFloat(fid::ObjectScale), 0.33f);
  EXPECT_EQ(object.GetPath(fid::ObjectModel), modelBefore);
  EXPECT_EQ(control->GetObjectTweens().size(), 3u);  // the path tween was dropped
  // The total is now 133 ms, past the duration of 100, so the values stop at their targets and the
  // finished tweens are removed.
  Frame(100);
  EXPECT_EQ(object.GetPoint(fid::ObjectPosition)->x, 10);
  EXPECT_TRUE(control->GetObjectTweens().empty());
}

TEST_F(GameControlTest, ObjectTweenReplacesAndIgnoresEmptyTargets) {
  TPelObjRef object = NewObject(eObjects);
  ObjectTween entry;
  entry.x.Init(0.0, 10.0, 100.0, nullptr, false, false);
  entry.fieldId = fid::ObjectVisibility;
  // The entry has no target yet, so it is ignored instead of being kept without an object to write
  // to.
  control->AddObjectTween(entry);
  EXPECT_TRUE(control->GetObjectTweens().empty());
  entry.target = object;
  control->AddObjectTween(entry);
  entry.x.Init(0.0, 50.0, 100.0, nullptr, false, false);
  // Same object and same field as before, so the entry takes the place of the old one; two tweens
  // would fight over the value.
  control->AddObjectTween(entry);
  ASSERT_EQ(control->GetObjectTweens().size(), 1u);
  EXPECT_EQ(control->GetObjectTweens()[0].x.GetTo(), 50.0);
}

// The order goes by kind and then by when a timer was added, not by when it was due: first() with
// 20 ms runs before second() with 5, and the object call comes before the Lua call that was added
// earlier.
TEST_F(GameControlTest, TimersExpiringInOneFrameFireInOrder) {
  control->AddDelayedScript(20.0, "first()");
  control->AddDelayedScript(5.0, "second()");
  control->AddDelayedScript(80.0, "later()");
  control->AddDelayedLuaCall(10.0, 7);
  TScriptObject* object = reinterpret_cast<TScriptObject*>(0x20);
  control->AddDelayedObjectCall(10.0, object);
  // This frame has a time step of 0, so no timer runs down before the measured one.
  control->MainLoop();
  services.log.Clear();
  Frame(30);
  // Object and Lua reference are each released right after their call, so a timer that has fired
  // holds nothing any more.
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
  // Only the 80 ms script is left after 30 ms.
  EXPECT_EQ(control->GetTimerCount(), 1u);
}

TEST_F(GameControlTest, FunctionTweenEndsWhenTheScriptFailsOrTheTweenFinishes) {
  TTween tween;
  tween.Init(0.0, 1.0, 50.0, nullptr, false, false);
  control->AddFunctionTween(tween, 1);
  control->MainLoop();
  Frame(20);
  EXPECT_EQ(control->GetFunctionTweens().size(), 1u);
  // 20 + 40 = 60 ms exceeds the duration of 50, so the tween ends and gives back its Lua
  // reference.
  Frame(40);
  EXPECT_TRUE(control->GetFunctionTweens().empty());
  EXPECT_TRUE(services.log.Contains("lua.ReleaseReference 1"));

  // A script that reports failure ends its tween at once, although only 10 of 50 ms have passed,
  // and the reference is released here too.
  services.lua.referenceResult = false;
  control->AddFunctionTween(tween, 2);
  Frame(10);
  EXPECT_TRUE(control->GetFunctionTweens().empty());
  EXPECT_TRUE(services.log.Contains("lua.ReleaseReference 2"));
}

TEST_F(GameControlTest, TweenAddedByItsOwnCallbackRunsNextFrame) {
  TTween tween;
  tween.Init(0.0, 1.0, 1000.0, nullptr, false, false);
  control->AddFunctionTween(tween, 1);
  services.lua.onReference = [&](int32_t reference) {
    // Adds to the list while the control is running through it. The addition must neither disturb
    // that pass nor be run by it.
    if (reference == 1) control->AddFunctionTween(tween, 2);
  };
  control->MainLoop();
  EXPECT_EQ(Calls("lua.RunLuaReference 2").size(), 0u);
  EXPECT_EQ(control->GetFunctionTweens().size(), 2u);
  // Reference 1 still has time left and runs again in the next frame; with the hook in place it
  // would add yet another tween.
  services.lua.onReference = nullptr;
  Frame(10);
  EXPECT_EQ(Calls("lua.RunLuaReference 2").size(), 1u);
}

TEST_F(GameControlTest, VariableTweensAssignThroughTheHostAndReplaceByName) {
  TTween tween;
  tween.Init(0.0, 1.0, 100.0, nullptr, false, false);
  control->AddVariableTween(tween, "door.angle");
  tween.Init(0.0, 2.0, 100.0, nullptr, false, false);
  // The same name replaces the first tween. Half way through, the new one gives 1.0, while the old
  // one would have given 0.5.
  control->AddVariableTween(tween, "door.angle");
  control->AddVariableTween(tween, "fog");
  EXPECT_EQ(control->GetVariableTweens().size(), 2u);
  control->MainLoop();
  Frame(50);
  EXPECT_TRUE(services.log.Contains("lua.AssignVariable door.angle 1.000000"));
  EXPECT_TRUE(services.log.Contains("lua.AssignVariable fog 1.000000"));
  EXPECT_TRUE(Calls("lua.RunLuaString").empty());  // no code is built from a name
  Frame(50);
  EXPECT_TRUE(control->GetVariableTweens().empty());
}

TEST_F(GameControlTest, ShakeWithStrengthZeroDoesNotDivideByZero) {
  // A strength of 0 leaves no range to pick an offset from. The shake still counts as active, but
  // its offset has to stay at 0.
  control->StartShake(0, 0);
  EXPECT_TRUE(control->IsShakeActive());
  EXPECT_EQ(control->GetShakeOffset().x, 0);
  control->MainLoop();
  Frame(5);
  EXPECT_EQ(control->GetShakeOffset().x, 0);
  EXPECT_EQ(control->GetShakeOffset().y, 0);
}

TEST_F(GameControlTest, ShakeOffsetsStayWithinTheStrengthAndStopResets) {
  control->StartShake(5, 0);  // interval stored as 1 ms
  control->MainLoop();
  // Each frame lasts longer than the 1 ms interval, so a new offset is due every time; many
  // samples are taken because a single one could fall inside the range by chance.
  for (int i = 0; i < 50; ++i) {
    Frame(2);
    const TPoint offset = control->GetShakeOffset();
    EXPECT_GE(offset.x, -5);
    EXPECT_LT(offset.x, 5);
    EXPECT_GE(offset.y, -5);
    EXPECT_LT(offset.y, 5);
  }
  control->StopShake();
  Frame(2);
  EXPECT_EQ(control->GetShakeOffset().x, 0);
  EXPECT_EQ(control->GetShakeOffset().y, 0);
  EXPECT_TRUE(services.log.Contains("scene.UpdateSceneSystems 2 0,0"));
}

TEST_F(GameControlTest, SuspendedUpdateWaitsForAPaint) {
  control->MainLoop();
  // Until the next Paint a frame does nothing at all: no service is called, and queued events stay
  // in the queue instead of being lost.
  control->SuspendUpdateUntilPaint();
  QueueEngineEvent("Waiting", "");
  services.log.Clear();
  Frame(10);
  EXPECT_TRUE(services.log.Calls().empty());
  EXPECT_TRUE(control->events.empty());
  control->Paint();
  Frame(10);
  EXPECT_EQ(control->events.size(), 1u);
  // The step is 10 and not 20: time that passed during the suspended frame is not made up for
  // afterwards.
  EXPECT_TRUE(services.log.Contains("actions.ExecuteRunningActions 10"));
}

TEST_F(GameControlTest, PausedEngineStillRunsActionsSoundSystemsAndBehaviours) {
  control->GetGameBehaviours().push_back(reinterpret_cast<TScriptObject*>(0x30));
  // Due well within the 10 ms frame, so the missing RunLuaString shows that timers stand still
  // during the pause.
  control->AddDelayedScript(1.0, "x()");
  control->GetMainLoopHandlers().push_back("tick");
  pauseEngineUpdate = true;
  control->MainLoop();
  services.log.Clear();
  Frame(10);
  EXPECT_TRUE(Calls("scene.UpdateAnimations").empty());
  EXPECT_TRUE(Calls("lua.RunLuaString").empty());
  EXPECT_TRUE(services.log.Contains("actions.ExecuteRunningActions 10"));
  EXPECT_TRUE(services.log.Contains("sound.Update"));
  EXPECT_TRUE(services.log.Contains("scene.UpdateSceneSystems 10 0,0"));
  EXPECT_TRUE(services.log.Contains("scripts.UpdateBehaviour 10"));
  EXPECT_TRUE(services.log.Contains("lua.CallLuaFunction tick"));
  // The second flag is separate: pausing the engine alone leaves the main loop handlers running,
  // and this one stops them.
  pauseMainLoops = true;
  services.log.Clear();
  Frame(10);
  EXPECT_TRUE(Calls("lua.CallLuaFunction").empty());
}

TEST_F(GameControlTest, CurrentTextEndsAndClearsTheGameLink) {
  TPelObjRef text = NewActiveText();
  // The link is written silently because the test supplies the text itself in the next step.
  control->GetGameObject().SetLink(fid::GameCurrentText, text, false);
  int deleted = 0;
  control->SetCurrentText(std::make_unique<TFakeText>(text, services.log, &deleted, true));
  EXPECT_TRUE(control->IsCurrentText(text));
  EXPECT_FALSE(control->IsTextAndDialogIdle());
  // A single frame is enough: the fake ends itself in its update, and the control deletes it and
  // clears the link in that same frame.
  control->MainLoop();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(control->GetCurrentText(), nullptr);
  EXPECT_TRUE(control->GetGameObject().GetLinkedObject(fid::GameCurrentText).IsEmpty());
  EXPECT_TRUE(control->IsTextAndDialogIdle());
}

TEST_F(GameControlTest, InteractionReturningReplaysHover) {
  control->MainLoop();
  control->GetCursorControl()->SetInteractionEnabled(false);
  // Interaction comes back in the actions step, after the hover check of this frame has already
  // run, so the control has to check a second time.
  services.actions.onExecute = [&] { control->GetCursorControl()->SetInteractionEnabled(true); };
  services.log.Clear();
  Frame(10);
  EXPECT_EQ(Calls("scene.IsActiveCursorTarget").size(), 2u);  // the refresh ran again
}

// ---- the character index ----

TEST_F(GameControlTest, CharactersInOneBucketAreBothFound) {
  std::vector<TPelObjRef> objects;
  TPelObjRef five;
  TPelObjRef oneThirtyThree;
  // Ids cannot be chosen, so objects are created until number 133 turns up, with 300 as the limit.
  // 5 and 133 differ by 128 and share a slot in an index of 128 buckets.
  for (int i = 0; i < 300 && oneThirtyThree.IsEmpty(); ++i) {
    TPelObjRef object = NewObject(eCharacters);
    if (object.GetIdLink().objectId == 5) five = object;
    if (object.GetIdLink().objectId == 133) oneThirtyThree = object;
  }
  ASSERT_FALSE(five.IsEmpty());
  ASSERT_FALSE(oneThirtyThree.IsEmpty());
  control->AddCharacter(std::make_unique<TFakeCharacter>(five, services.log));
  control->AddCharacter(std::make_unique<TFakeCharacter>(oneThirtyThree, services.log));
  TGCharacter* first = control->FindCharacter(five);
  TGCharacter* second = control->FindCharacter(oneThirtyThree);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetCharacterObject().GetIdLink().objectId, 5);
  EXPECT_EQ(second->GetCharacterObject().GetIdLink().objectId, 133);

  control->SetCurrentCharacter(first);
  EXPECT_EQ(control->GetCharacterOrCurrent(TPelObjRef()), first);
  EXPECT_EQ(control->GetCharacterOrCurrent(oneThirtyThree), second);
  TPelObjRef notACharacter = NewObject(eCharacters);
  // An object that no character in the list shows falls back to the current character here, while
  // FindCharacter below reports null for it.
  EXPECT_EQ(control->GetCharacterOrCurrent(notACharacter), first);
  EXPECT_EQ(control->FindCharacter(notACharacter), nullptr);
  EXPECT_EQ(control->FindCharacter(TPelObjRef()), nullptr);
  EXPECT_EQ(control->FindEntity(oneThirtyThree), 233);
}

TEST(IntHashMap, ChainsKeysOfOneBucketAndOverwrites) {
  IntHashMap map(128);
  // 5, 133 and 261 all leave 5 when divided by 128, so they end up in one chain.
  map.Insert(5, 0);
  map.Insert(133, 1);
  map.Insert(261, 2);
  // An existing key gets the new value and no second entry, so the size stays 3.
  map.Insert(133, 9);
  int32_t value = -1;
  EXPECT_TRUE(map.Find(5, value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(map.Find(133, value));
  EXPECT_EQ(value, 9);
  EXPECT_TRUE(map.Find(261, value));
  EXPECT_EQ(value, 2);
  // 389 belongs to the same bucket but was never inserted, so the search has to compare keys and
  // not stop at a filled bucket.
  EXPECT_FALSE(map.Find(389, value));
  EXPECT_EQ(map.Size(), 3u);
  map.Clear();
  EXPECT_FALSE(map.Find(5, value));
}

// ---- destruction ----

TEST_F(GameControlTest, DestructionDeletesEverythingOnceAndClearsTheCurrentText) {
  // The counters are locals that the destructors write to, so the control is destroyed inside the
  // test and not left to TearDown.
  int characters = 0;
  int texts = 0;
  int interfaces = 0;
  control->AddCharacter(std::make_unique<TFakeCharacter>(NewObject(eCharacters), services.log, &characters));
  control->AddCharacter(std::make_unique<TFakeCharacter>(NewObject(eCharacters), services.log, &characters));
  TPelObjRef current = NewActiveText();
  control->GetGameObject().SetLink(fid::GameCurrentText, current, false);
  control->SetCurrentText(std::make_unique<TFakeText>(current, services.log, &texts));
  control->AddBackgroundText(std::make_unique<TFakeText>(NewActiveText(), services.log, &texts));
  control->AddObjectTextEntry(std::make_unique<TFakeText>(NewActiveText(), services.log, &texts));
  auto interface = std::make_unique<TFakeInterface>(&interfaces);
  // Taken before the move, as the unique pointer is empty afterwards. The interface is then both
  // listed and shown, and the count of 1 proves it is still deleted only once.
  THInterface* shown = interface.get();
  control->AddInterface(std::move(interface));
  control->ShowInterface(shown);
  // Neither of these timers is due yet. Destruction has to release what they hold without making
  // the calls.
  control->AddDelayedObjectCall(100.0, reinterpret_cast<TScriptObject*>(0x40));
  control->AddDelayedLuaCall(100.0, 11);
  control->AttachToGameObject();

  services.log.Clear();
  control.reset();
  EXPECT_EQ(characters, 2);
  EXPECT_EQ(texts, 3);
  EXPECT_EQ(interfaces, 1);
  // The exact list also shows what must not happen: no pending script is called, and each held
  // reference is released once.
  const std::vector<std::string> expected = {
      "scene.DeleteRunningAnimations", "models.Clear3DModelCache", "actions.DeleteAllRunningActions",
      "scene.DeleteActionAreas",       "lua.ReleaseReference 11",  "scripts.ObjectDecRef",
  };
  EXPECT_EQ(services.log.Calls(), expected);
}

}  // namespace
