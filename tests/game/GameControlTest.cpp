// The game control's per-frame update over the recording service fakes: the
// order of its steps, the frame time, engine events, shake, pauses, texts,
// and what its destruction deletes and gives back.
#include <thread>

#include "database/Table.h"
#include "scene/text/RunningTexts.h"
#include "tests/game/GameControlTestSupport.h"

namespace {

using game_control_test::GameControlTest;
using game_control_test::TFakeCharacter;
using game_control_test::TFakeInterface;
using game_control_test::TTestGameControl;

// The raw pointer outlives its control and is only compared as an address, never dereferenced.
// Destruction must leave the global null rather than dangling.
TEST_F(GameControlTest, ConstructionInstallsTheGlobalAndSetsUpSceneSystems) {
  EXPECT_EQ(GetGameControl(), control.get());
  EXPECT_NE(control->GetGame(), nullptr);
  EXPECT_EQ(control->GetCurrentCharacter(), nullptr);
  TTestGameControl* raw = control.get();
  control.reset();
  EXPECT_NE(GetGameControl(), raw);
  EXPECT_EQ(GetGameControl(), nullptr);
}

// The whole service log of one ordinary frame is compared for equality, so a step that is moved,
// dropped or added fails here. Each kind of work therefore gets one item beforehand: a character,
// a text, a tween, a main loop hook and a behaviour.
TEST_F(GameControlTest, FrameStepsRunInOrder) {
  TPelObjRef character = NewObject(eCharacters);
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(character, services.log));
  control->ShowBackgroundText(MakeText(u"aside<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  ASSERT_EQ(control->GetRunningTexts().GetBackgroundTexts().size(), 1u);
  const TGText& aside = *control->GetRunningTexts().GetBackgroundTexts()[0];
  // The tween runs from 0 to 100 over 1000 ms. After the 10 ms frame it stands at 100 * 10 / 1000
  // = 1, the value passed along with function reference 42 in the expected log.
  control->AddFunctionTween([] {
    TTween t;
    t.Init(0.0, 100.0, 1000.0, EasingFunctionByNumber(15), false, false);
    return t;
  }(), 42);
  control->GetEventHandlers().mainLoop.push_back("onFrame");
  // A made-up address, good only as an identity: the service fakes must not dereference it. The 10
  // logged with UpdateBehaviour is the frame time, not this value.
  TScriptObject* behaviour = reinterpret_cast<TScriptObject*>(0x10);
  control->GetGameBehaviours().push_back(behaviour);
  QueueEngineEvent("Custom", "1");
  // Set before the first frame, so the trim that a changed size causes falls into that frame and
  // is missing from the expected list.
  services.renderer.spriteCacheSize = 3;

  control->MainLoop();  // first frame: dt 0
  // Drops the calls of the first frame, which has already delivered the queued event and trimmed
  // the sprite cache. Without this the exact comparison would see two frames.
  services.log.Clear();
  Frame(10);

  const std::vector<std::string> expected = {
      "profile 4 Animations",
      "scene.UpdateAnimations 10",
      "character.Update 10",
      "scene.IsActiveCursorTarget",
      "profile 4 Texts",
      "actions.ExecuteRunningActions 10",
      "profile 4 DeleteActions",
      "actions.RemoveFinishedActions",
      "profile 4 Sound",
      "sound.UpdateSounds",
      "renderer.UploadFinishedPictures",
      "profile 4 Tweens",
      "lua.RunLuaReference 42 1.000000",
      "hook MainLoop",
      "lua.CallLuaFunction onFrame",
      "scene.UpdateSceneSystems 10 0,0",
      "scripts.UpdateBehaviour 10",
  };
  EXPECT_EQ(services.log.Calls(), expected);
  EXPECT_EQ(aside.GetPartClock(), 10);  // the texts step advanced it
  ASSERT_EQ(control->events.size(), 1u);  // delivered on the first frame
  EXPECT_EQ(control->events[0].first, "Custom");
}

// Steps below 300 ms pass unchanged, 0 included. From 300 ms on the step is replaced by 50 ms, not
// cut to the limit: 299 stays 299, while 300 and 1000 both become 50.
TEST_F(GameControlTest, FrameTimeRules) {
  control->MainLoop();
  for (uint32_t step : {299u, 300u, 1000u, 0u}) Frame(step);
  EXPECT_EQ(Calls("scene.UpdateAnimations"),
            (std::vector<std::string>{"scene.UpdateAnimations 0", "scene.UpdateAnimations 299",
                                      "scene.UpdateAnimations 50", "scene.UpdateAnimations 50",
                                      "scene.UpdateAnimations 0"}));
}

// Three frames give two trims: the first frame sees the size 5 as new, the second finds it
// unchanged, the third sees 6.
TEST_F(GameControlTest, SpriteCacheIsTrimmedWhenItsSizeChanged) {
  services.renderer.spriteCacheSize = 5;
  control->MainLoop();
  Frame(10);
  services.renderer.spriteCacheSize = 6;
  Frame(10);
  EXPECT_EQ(Calls("renderer.TrimSpriteCache").size(), 2u);
}

// Joining the producer before the check makes the result certain: the event is in the queue by
// then, yet queueing alone must not call the handler. Only the next frame delivers it.
TEST_F(GameControlTest, EngineEventFromAnotherThreadArrivesNextFrame) {
  control->MainLoop();
  std::thread producer([] { QueueEngineEvent("FromThread", "x;y"); });
  producer.join();
  EXPECT_TRUE(control->events.empty());
  Frame(16);
  ASSERT_EQ(control->events.size(), 1u);
  EXPECT_EQ(control->events[0], (std::pair<std::string, std::string>("FromThread", "x;y")));
}

TEST_F(GameControlTest, HandlerMayQueueEventsWhileTheQueueIsDrained) {
  // The handler adds to the queue while that queue is being delivered. The added event has to wait
  // for the next frame, so the count is 1 after the first frame and 2 after the second.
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

// The failed open happens on another thread, so it can only leave an event behind for the next
// frame. The event's value is the path, a semicolon and the reason.
TEST_F(GameControlTest, MissingComposedFilePostsAnEvent) {
  control->MainLoop();
  std::thread reader([] {
    TComposedFile container;
    EXPECT_FALSE(container.Open(u"/nonexistent/folder/game.pel", u"", -1));
  });
  reader.join();
  Frame(16);
  ASSERT_EQ(control->events.size(), 1u);
  EXPECT_EQ(control->events[0].first, "ComposedFileMissing");
  // Compares everything from the first semicolon on. A value without one would make substr throw
  // instead of failing the comparison.
  EXPECT_EQ(control->events[0].second.substr(control->events[0].second.find(';')), ";not found");
  EXPECT_NE(control->events[0].second.find("game.pel"), std::string::npos);
}

// A shake of strength 0 still counts as active, but its offset stays 0 on both axes, before and
// after a frame.
TEST_F(GameControlTest, ShakeWithStrengthZeroDoesNotDivideByZero) {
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
  // The range is half open: strength 5 allows -5 to 4. Frames of 2 ms outlast the 1 ms interval,
  // so the loop can meet many offsets and not just the first.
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
  // The frame's scene step has to receive the reset offset too, not only the getter.
  EXPECT_TRUE(services.log.Contains("scene.UpdateSceneSystems 2 0,0"));
}

// A suspended frame calls no service and leaves the event queued instead of losing it. After the
// paint the next frame delivers the event and passes 10 ms to the actions, not 20: the suspended
// frame's time is not made up.
TEST_F(GameControlTest, SuspendedUpdateWaitsForAPaint) {
  control->MainLoop();
  control->SuspendUpdateUntilPaint();
  QueueEngineEvent("Waiting", "");
  services.log.Clear();
  Frame(10);
  EXPECT_TRUE(services.log.Calls().empty());
  EXPECT_TRUE(control->events.empty());
  control->Paint();
  Frame(10);
  EXPECT_EQ(control->events.size(), 1u);
  EXPECT_TRUE(services.log.Contains("actions.ExecuteRunningActions 10"));
}

TEST_F(GameControlTest, PausedEngineStillRunsActionsSoundSystemsAndBehaviours) {
  control->GetGameBehaviours().push_back(reinterpret_cast<TScriptObject*>(0x30));
  control->AddDelayedScript(1.0, "x()");
  control->GetEventHandlers().mainLoop.push_back("tick");
  // True means held: animations and delayed scripts stop, while the steps checked below go on with
  // the real frame time.
  EnginePause().engineUpdate = true;
  control->MainLoop();
  services.log.Clear();
  Frame(10);
  EXPECT_TRUE(Calls("scene.UpdateAnimations").empty());
  EXPECT_TRUE(Calls("lua.RunLuaString").empty());
  EXPECT_TRUE(services.log.Contains("actions.ExecuteRunningActions 10"));
  EXPECT_TRUE(services.log.Contains("sound.UpdateSounds"));
  EXPECT_TRUE(services.log.Contains("scene.UpdateSceneSystems 10 0,0"));
  EXPECT_TRUE(services.log.Contains("scripts.UpdateBehaviour 10"));
  EXPECT_TRUE(services.log.Contains("lua.CallLuaFunction tick"));
  // The main loop hooks have a flag of their own, since holding the engine alone leaves them
  // running.
  EnginePause().mainLoops = true;
  services.log.Clear();
  Frame(10);
  EXPECT_TRUE(Calls("lua.CallLuaFunction").empty());
}

TEST_F(GameControlTest, CurrentTextEndsAndClearsTheGameLink) {
  control->MainLoop();  // the first frame: its time is the start
  control->ShowSpeechText(MakeText(u"Hello<p20ms>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  ASSERT_NE(control->GetCurrentText(), nullptr);
  // Held as a reference of its own because GetCurrentText returns null once the text has ended,
  // and the object is still needed for the checks.
  const TPelObjRef text = control->GetCurrentText()->GetTextObject();
  EXPECT_EQ(control->GetGameObject().GetLinkedObject(fid::GameCurrentText), text);
  EXPECT_TRUE(control->IsCurrentText(text));
  EXPECT_FALSE(control->IsTextAndDialogIdle());
  Frame(10);
  EXPECT_TRUE(control->IsCurrentText(text));
  // The text lasts 20 ms. It is still current at 10 ms and ends in the frame that reaches 20,
  // without needing to pass it.
  Frame(10);
  EXPECT_EQ(control->GetCurrentText(), nullptr);
  TTable* activeTexts = nullptr;
  ASSERT_TRUE(control->GetGame()->GetTable(eActiveTexts, activeTexts));
  EXPECT_EQ(activeTexts->GetObjectCount(), 0) << "the ended text's ActiveText is deleted";
  EXPECT_TRUE(control->GetGameObject().GetLinkedObject(fid::GameCurrentText).IsEmpty());
  EXPECT_TRUE(control->IsTextAndDialogIdle());
}

TEST_F(GameControlTest, InteractionReturningReplaysHover) {
  control->MainLoop();
  control->GetCursorControl()->SetInteractionEnabled(false);
  // Interaction comes back in the middle of the actions step, when the frame is already past its
  // cursor step. The target is asked for a second time in the same frame, so the hover need not
  // wait for the next one.
  services.actions.onExecute = [&] { control->GetCursorControl()->SetInteractionEnabled(true); };
  services.log.Clear();
  Frame(10);
  EXPECT_EQ(Calls("scene.IsActiveCursorTarget").size(), 2u);  // the refresh ran again
}

// The control is filled with one or two of each thing it owns, then destroyed without running a
// frame. The counters show that each fake is deleted exactly once.
TEST_F(GameControlTest, DestructionDeletesEverythingOnceAndClearsTheCurrentText) {
  int characters = 0;
  int interfaces = 0;
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(NewObject(eCharacters), services.log, &characters));
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(NewObject(eCharacters), services.log, &characters));
  control->ShowSpeechText(MakeText(u"Hello<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  control->ShowBackgroundText(MakeText(u"aside<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  const TPelObjRef lamp = NewObject(eObjects);
  control->AddObjectText(MakeText(u"lamp<p>"), lamp, 0, TPelObjRef(), TPoint());
  ASSERT_FALSE(control->GetGameObject().GetLinkedObject(fid::GameCurrentText).IsEmpty());
  TTable* activeTexts = nullptr;
  ASSERT_TRUE(control->GetGame()->GetTable(eActiveTexts, activeTexts));
  // One ActiveText each for the speech, the background text and the object text.
  ASSERT_EQ(activeTexts->GetObjectCount(), 3);
  auto interface = std::make_unique<TFakeInterface>(&interfaces);
  // Taken before the move, which hands the interface to the list and empties the unique_ptr; Show
  // still needs the pointer.
  THInterface* shown = interface.get();
  control->GetInterfaceList().Add(std::move(interface));
  control->GetInterfaceList().Show(shown);
  // Neither delayed call gets a frame to run in. Each still holds something that destruction has
  // to give back: a count on the script object and the Lua reference 11.
  control->AddDelayedObjectCall(100.0, reinterpret_cast<TScriptObject*>(0x40));
  control->AddDelayedLuaCall(100.0, 11);
  control->AttachToGameObject();

  services.log.Clear();
  control.reset();
  EXPECT_EQ(characters, 2);
  EXPECT_EQ(interfaces, 1);
  // This list is reached without the control, so it can still be read after the control is gone.
  EXPECT_EQ(RunningTextList().texts.size(), 0u) << "every running text was deleted";
  // The order counts here as well: animations, models, actions and areas go first, then the
  // references of the delayed calls. The Lua reference is released before the script object,
  // although it was added after it.
  const std::vector<std::string> expected = {
      "scene.DeleteRunningAnimations", "models.Clear3DModelCache", "actions.DeleteAllRunningActions",
      "scene.DeleteActionAreas",       "lua.ReleaseReference 11",  "scripts.ObjectDecRef",
  };
  EXPECT_EQ(services.log.Calls(), expected);
}

}  // namespace
