// The running-action list: starting, the per-frame pass, stopping, the menu
// suspension, saving and loading, the cutscene skip, the debug listing and
// the service the game control calls.
#include <string>
#include <vector>

#include "actions/runtime/ActionRuntimeService.h"
#include "actions/runtime/internal/RunLog.h"
#include "database/ActionPartCommands.h"
#include "scene/services/ActionStarter.h"
#include "foundation/TextConvert.h"
#include "tests/actions/ActionsTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"

namespace {

// The actions under test add to one counter, which starts at 0 for each test. The amounts are
// mostly different powers of ten, so the sum tells which parts ran: 11 means that the parts adding
// 10 and 1 did, once each.
class RunningActionsTest : public TActionsTest {
 protected:
  RunningActionsTest() : counter(MakeValue(u"counter", 0)) {}
  TPartSpec Add(int32_t n) { return {.command = acmd::SetValue, .i = 1, .altInt = n, .link = counter}; }
  static TPartSpec Pause(int32_t ms) { return {.command = acmd::MakePause, .i = ms}; }
  int32_t Counter() const { return counter.GetInt(fid::ValueInt); }

  TPelObjRef counter;
};

TEST_F(RunningActionsTest, StartingTwiceInOneFrameGivesOneRunAndOneLine) {
  // The pause outlasts the 16 ms frame, so the run is still there when its active action is read
  // below.
  const TPelObjRef action = MakeAction(u"twice", {Add(1), Pause(100)});
  TLogCapture log(2);
  TGAction* first = StartAction(action);
  TGAction* second = StartAction(action);
  // A second start hands back the run already in the list, not null.
  EXPECT_EQ(first, second);
  EXPECT_EQ(RunningActions().GetRunningActions().size(), 1u);
  EXPECT_EQ(log.Count("Action not added because it is already running: \"twice\" (data id: " +
                      std::to_string(action.GetIdLink().objectId) + ")"),
            1);
  Frame(16);
  EXPECT_EQ(Counter(), 1);
  EXPECT_TRUE(first->GetActiveAction().GetName().ToWString() == u"twice");
  // The run works on an object of its own, which carries the action's name and links back to the
  // action it was started from.
  EXPECT_TRUE(first->GetActiveAction().GetLinkedObject(fid::ActionSavedObject).IsSameAs(action.Get()));
}

TEST_F(RunningActionsTest, EmptyActionIsRefusedWithAWarning) {
  TLogCapture log(1);
  EXPECT_EQ(StartAction(TPelObjRef()), nullptr);
  EXPECT_TRUE(log.Contains("Action not added because it is empty: \"\" (data id: -1)"));
}

TEST_F(RunningActionsTest, AnActionStartedDuringThePassRunsInTheSamePass) {
  const TPelObjRef called = MakeAction(u"called", {Add(10)});
  StartAction(MakeAction(u"caller", {{.command = acmd::CallExitAction, .i = 0, .link = called}, Add(1)}));
  // Only the caller is in the list when the frame begins. The called action joins during the pass
  // and still gets its turn; if it waited for the next frame, the counter would stand at 1.
  EXPECT_EQ(Frame(16), 2);
  EXPECT_EQ(Counter(), 11);
  EXPECT_TRUE(RunningActions().GetRunningActions().empty());
}

TEST_F(RunningActionsTest, EachRunIsAProfilerSampleOnlyWhileAProfilerRecords) {
  StartAction(MakeAction(u"sampled", {Pause(1000)}));
  Frame(16);
  EXPECT_TRUE(seams.log.Contains("profile 4 sampled"));
  seams.log.Clear();
  // The long pause keeps the run alive into the second frame, so a missing sample is due to this
  // flag and not to the run having ended.
  seams.devtools.profilerRecording = false;
  Frame(16);
  EXPECT_FALSE(seams.log.Contains("profile 4 sampled"));
}

TEST_F(RunningActionsTest, CalledActionRunsBeforeTheCallersNextPartWhenAskedToRunAtOnce) {
  world.gameObject.SetBool(fid::GameExecuteCalledActionImmediately, true, ENotifyMode::Never);
  const TPelObjRef probe = MakeValue(u"probe", 0);
  // The caller copies the counter into the probe after the call.
  const TPelObjRef called = MakeAction(u"called", {Add(10)});
  StartAction(MakeAction(u"caller", {{.command = acmd::CallExitAction, .i = 0, .link = called},
                                     {.command = acmd::SetValue, .i = 0, .link = probe, .altLink = counter}}));
  Frame(16);
  // The probe holds 10 only if the called action ran between the caller's two parts. Had the
  // caller gone straight on, it would have copied 0.
  EXPECT_EQ(probe.GetInt(fid::ValueInt), 10);
}

TEST_F(RunningActionsTest, AStoppedActionIsNotRunAgainAndIsRemovedAfterThePass) {
  const TPelObjRef victim = MakeAction(u"victim", {Add(1), Pause(1000)});
  // Here 1 makes the part stop the linked action, where 0 starts it. The stopper must be started
  // first, so that its turn in the pass comes before the victim's.
  TGAction* stopper = StartAction(MakeAction(u"stopper", {{.command = acmd::CallExitAction, .i = 1, .link = victim}}));
  ASSERT_NE(stopper, nullptr);
  TGAction* run = StartAction(victim);
  // The pass and the clean-up are called separately to look at the state between them: a stopped
  // run is finished and suspended, yet still listed.
  RunningActions().ExecuteRunningActions(16, false);
  EXPECT_EQ(Counter(), 0) << "stopped before its turn in the pass";
  EXPECT_TRUE(run->IsFinished());
  EXPECT_TRUE(run->IsSuspended());
  EXPECT_TRUE(IsActionRunning(victim)) << "until the clean-up";
  // The run leaves the list here, so the test reads nothing more through its pointer.
  RunningActions().RemoveFinishedActions();
  EXPECT_FALSE(IsActionRunning(victim));
  EXPECT_TRUE(RunningActions().GetRunningActions().empty());

  TLogCapture log(2);
  StopAction(victim, true);
  EXPECT_TRUE(log.Contains("Action was not stopped because it is not running: \"victim\""));
}

TEST_F(RunningActionsTest, StopByActiveActionDeletesItsObject) {
  TGAction* run = StartAction(MakeAction(u"a", {Pause(1000)}));
  // This reference is kept apart from the run, to see afterwards that the object is gone.
  const TPelObjRef active = run->GetActiveAction();
  EXPECT_EQ(RunningActions().FindRunningActionByActiveId(active.GetIdLink().objectId), active);
  EXPECT_EQ(RunningActions().FindRunningActionByName(u"a"), active);
  // Stopping takes the run's active action as well as the action it was started from.
  StopAction(active, false);
  Frame(16);
  EXPECT_TRUE(active.IsEmpty()) << "the ActiveAction went with its run";
}

TEST_F(RunningActionsTest, TheMenuSuspensionSparesTheSceneChangerAndResumesOnlyWhatItSuspended) {
  TGAction* plain = StartAction(MakeAction(u"plain", {Pause(100), Add(1)}));
  TGAction* changer = StartAction(MakeAction(u"changer", {Pause(100), Add(10)}));
  TGAction* stopped = StartAction(MakeAction(u"stopped", {Pause(100), Add(100)}));
  // Marked before the suspension, which looks at this flag: the run that changes the scene has to
  // go on while the others stand still.
  changer->SetSceneChanger(true);
  Frame(16);  // the pauses start
  TLogCapture log(2);
  RunningActions().SuspendActionsForMenu();
  EXPECT_TRUE(plain->IsSuspended());
  EXPECT_FALSE(changer->IsSuspended());
  EXPECT_TRUE(log.Contains("The following actions are stopped because changing from scene to a menu:"));
  EXPECT_TRUE(log.Contains("---end of stopped actions---"));
  // Stopped while the menu suspension already holds it. Resuming must not bring it back to life,
  // or its 100 would show up in the counter.
  StopAction(stopped->GetAction(), true);
  // 200 ms is enough to end any of the 100 ms pauses, so a run that adds nothing here was really
  // held back.
  RunningActions().ExecuteRunningActions(200, false);
  EXPECT_EQ(Counter(), 10) << "only the scene changer ran";
  RunningActions().RemoveFinishedActions();
  RunningActions().ResumeActionsAfterMenu();
  EXPECT_FALSE(plain->IsSuspended());
  EXPECT_TRUE(log.Contains("---end of continued actions---"));
  Frame(200);
  // The 10 from the scene changer plus the 1 from the resumed run; the stopped run's 100 is
  // missing.
  EXPECT_EQ(Counter(), 11);
}

TEST_F(RunningActionsTest, SaveRoundTripResumesAPauseWithItsElapsedTime) {
  // The parts around the pause show where the loaded run takes up: a restart from the beginning
  // would add the 1 a second time.
  const TPelObjRef action = MakeAction(u"saved", {Add(1), Pause(1000), Add(10)});
  TGAction* run = StartAction(action);
  Frame(16);  // the pause starts
  Frame(300);
  Frame(300);
  // Two frames of 300 ms. The 16 ms frame that started the pause does not count towards it.
  ASSERT_EQ(run->GetPauseElapsed(), 600);
  ASSERT_FALSE(run->IsSuspended());
  TGAction* done = StartAction(MakeAction(u"done", {Pause(1000)}));
  done->SetFinished(true);
  // Copies the run's progress into the fields of its active action, which is what loading reads
  // back.
  RunningActions().PrepareRunningActionsForSave();
  const TPelObjRef active = run->GetActiveAction();
  // A running (not suspended) pause keeps its progress in the savegame form.
  EXPECT_EQ(active.GetInt(fid::ActionPauseTime), 600);
  // Counted from 0, so 1 is the pause, the second part.
  EXPECT_EQ(active.GetInt(fid::ActionActionPartIndex), 1);
  EXPECT_TRUE(active.GetBool(fid::ActionTimerStarted));

  TLogCapture log(2);
  RunningActions().LoadRunningActions(Game());
  RunningActions().RemoveFinishedActions();
  const auto& runs = RunningActions().GetRunningActions();
  ASSERT_EQ(runs.size(), 2u) << "both ActiveActions are in the data (the savegame writer leaves out temporary ones)";
  // Looked up again by its action, because loading sets up the runs anew; the pointer from before
  // the load is not used any more.
  TGAction* loaded = RunningActions().FindRunningAction(action);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetActiveAction(), active) << "the loaded run took the object over";
  EXPECT_EQ(loaded->GetPauseElapsed(), 600);
  EXPECT_TRUE(log.Contains("Action loaded: \"saved\""));
  Frame(300);
  EXPECT_EQ(Counter(), 1) << "900 ms of 1000";
  Frame(150);
  EXPECT_EQ(Counter(), 11) << "the pause ended after 1050 ms and the action went on";
}

// Finished runs are marked temporary for the save. The mark is worked out again at each save and
// not only set, so a run that goes on is cleared of it.
TEST_F(RunningActionsTest, FinishedRunsAreLeftOutOfTheSavegame) {
  TGAction* done = StartAction(MakeAction(u"done", {Pause(1000)}));
  TGAction* going = StartAction(MakeAction(u"going", {Pause(1000)}));
  done->SetFinished(true);
  RunningActions().PrepareRunningActionsForSave();
  EXPECT_TRUE(done->GetActiveAction().Get()->IsTemporary());
  EXPECT_FALSE(going->GetActiveAction().Get()->IsTemporary());
  done->SetFinished(false);  // a later save of a run that goes on again
  RunningActions().PrepareRunningActionsForSave();
  EXPECT_FALSE(done->GetActiveAction().Get()->IsTemporary());
}

TEST_F(RunningActionsTest, ASavedRunWithoutItsActionIsSkippedWithAWarning) {
  TGAction* run = StartAction(MakeAction(u"orphan", {Pause(1000)}));
  TPelObjRef active = run->GetActiveAction();
  // Without this link nothing tells which action's parts to run, so the load can only warn, with
  // the name and id of the active action.
  active.ClearLink(fid::ActionSavedObject, false);
  TLogCapture log(1);
  RunningActions().LoadRunningActions(Game());
  EXPECT_TRUE(log.Contains("Failed to load action: \"orphan\" (active id: " +
                           std::to_string(active.GetIdLink().objectId) + "). Could not find original action."));
}

TEST_F(RunningActionsTest, DescribeListsEveryRunWithItsCurrentPart) {
  std::vector<std::u16string> lines;
  RunningActions().DescribeRunningActions(lines);
  EXPECT_EQ(lines, std::vector<std::u16string>{u"No actions running"});
  TPelObjRef action = MakeAction(u"listed", {Add(1), Pause(1000)});
  TGAction* run = StartAction(action);
  lines.clear();
  RunningActions().DescribeRunningActions(lines);
  // A heading, then for the one run a line for the action, one for its current part and an empty
  // one.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], u"Running Actions:");
  EXPECT_EQ(lines[2], u"Current action part: none (not started, parts: 2)");
  Frame(16);
  lines.clear();
  RunningActions().DescribeRunningActions(lines);
  const TRunNames names(*run);
  EXPECT_EQ(lines[1], u"Action \"listed\" (active id: " + FromUtf8(std::to_string(names.activeId)) + u", data id: " +
                          FromUtf8(std::to_string(names.actionId)) + u")");
  // Finding the text at 0 when searching from 0 means that the line starts with it.
  EXPECT_EQ(lines[2].rfind(u"Current action part: \"", 0), 0u);
  // Numbered from 1 for the reader: the first part ran in the frame, and the pause, second of two,
  // is current.
  EXPECT_NE(lines[2].find(u", nr: 2/2)"), std::u16string::npos);
  EXPECT_EQ(lines[3], u"");
}

TEST_F(RunningActionsTest, TheGameStartCatchUpEndsPausesWithFiveSecondFrames) {
  StartAction(MakeAction(u"start", {Pause(3000), Add(1)}));
  TActionRuntimeService service(Game());
  std::vector<TPelObjRef> running;
  int32_t passes = 0;
  // The bound of 200 passes ends the loop even if an action never finishes.
  for (service.CollectActiveActionObjects(running); !running.empty() && passes < 200; ++passes) {
    service.ExecuteRunningActions(5000, false);
    // Without the clean-up a finished run would stay listed, and the collected objects would not
    // run out.
    service.RemoveFinishedActions();
    service.CollectActiveActionObjects(running);
  }
  // The first pass only starts the pause, whatever its frame time. The second brings 5000 ms
  // against 3000, ends it and runs the part after it.
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(Counter(), 1);
}

TEST_F(RunningActionsTest, ThePartListIsReadAgainWhenTheActionsPartsChange) {
  // Even a pause of 0 ms lasts until the next frame, which leaves a moment to change the parts
  // while the run is under way.
  TPelObjRef action = MakeAction(u"grows", {Pause(0)});
  StartAction(action);
  Frame(16);  // the pause starts; the list is kept
  AddPart(action, Add(1));  // silent: the count tells
  Frame(16);
  EXPECT_EQ(Counter(), 1);

  TPelObjRef second = MakeAction(u"reordered", {Pause(0), Add(10), Add(100)});
  TGAction* run = StartAction(second);
  Frame(16);
  // Notified: a part is removed and another added, the count stays.
  TPellucineObjectList parts;
  second.GetLinksOrdered(fid::ActionActionParts, parts);
  // Removes the part that adds 100. With one taken out and one put in, the count is 3 as before,
  // so only the notification can show that the list is out of date.
  second.RemoveLink(fid::ActionActionParts, parts.At(2)->GetIdLink(), true);
  AddPart(second, Add(1000));
  Frame(16);
  // The 1 is left from the first action. The 100 would appear if the old list were still in use.
  EXPECT_EQ(Counter(), 1 + 10 + 1000);
  static_cast<void>(run);
}

TEST_F(RunningActionsTest, SkipCutsceneEndsTextsKeepsTheSceneChangeAndGoesOnNextFrame) {
  // Test handlers for the text, scene and cutscene parts of later command
  // families: a speech text that waits, a scene change that is recorded in
  // skip mode, and the cutscene's begin and end.
  static TCallLog* calls = nullptr;
  // The handlers below capture nothing and reach the log through this static pointer, so it has to
  // be set before they run.
  calls = &seams.log;
  // Waits when played, so the action stands at the text. In skip mode it does not wait, so the
  // skip can go on, and it logs only a text that was already showing.
  commands->SetHandler(acmd::ShowText, [](TActionPartCall& c) {
    if (c.Skip()) {
      if (c.IsStarted()) calls->Add("text stopped");
      c.SetStarted(false);
      return;
    }
    if (!c.IsStarted()) calls->Add("text shown");
    c.SetStarted(true);
    c.Wait();
  });
  // Outside skip mode this does nothing. While skipping, the scene goes into the record, from
  // which the skip makes its one scene change at the end.
  commands->SetHandler(acmd::ShowScene, [](TActionPartCall& c) {
    if (c.Skip() && c.Record()) c.Record()->scene = c.Link();
  });
  commands->SetHandler(acmd::BeginEndCutscene, [](TActionPartCall& c) {
    TPelObjRef game = c.Game();
    if (c.Int() == 0) {
      game.SetLink(fid::GameCutsceneAction, c.ActiveActionRef(), false);
      return;
    }
    game.ClearLink(fid::GameCutsceneAction, false);
    if (!c.Skip()) return;
    // Steps past the end part and then waits, which stops the skip there; otherwise the parts
    // after the cutscene would run within the skip. With no part left there is nothing to wait
    // for.
    c.JumpTo(c.Position() + 1);
    if (c.Position() < c.PartCount()) c.Wait();
  });
  world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
  world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
  // The begin is part 0, the end part 4 and the addition after it part 5. The scene change sits
  // between two texts, so the skip has to pass through it.
  const TPelObjRef action =
      MakeAction(u"cutscene", {{.command = acmd::BeginEndCutscene, .i = 0},
                               {.command = acmd::ShowText, .link = world.door},
                               {.command = acmd::ShowScene, .link = world.menu},
                               {.command = acmd::ShowText, .link = world.lamp},
                               {.command = acmd::BeginEndCutscene, .i = 1},
                               Add(1)});
  TActionRuntimeService service(Game());
  TGAction* run = StartAction(action);
  Frame(16);
  EXPECT_TRUE(service.IsCutsceneRunning());
  EXPECT_TRUE(seams.log.Contains("text shown"));
  // The first text has been logged as shown; clearing that lets the check below speak for the
  // second text alone.
  seams.log.Clear();

  service.SkipCutscene();
  EXPECT_TRUE(seams.log.Contains("text stopped"));
  EXPECT_FALSE(seams.log.Contains("text shown")) << "texts after the skip point are not shown";
  EXPECT_TRUE(seams.log.Contains("shell.FinishAllWalks"));
  EXPECT_TRUE(seams.log.Contains("shell.FinishScrolling"));
  EXPECT_TRUE(seams.log.Contains("shell.ResetCommandState"));
  // The hero stays the character, but the scene is the recorded one, not the street set as the
  // current scene above.
  EXPECT_TRUE(seams.log.Contains("shell.ChangeCharacter " + std::to_string(world.hero.GetIdLink().objectId) + " " +
                                 std::to_string(world.menu.GetIdLink().objectId)))
      << "the scene change is kept";
  EXPECT_TRUE(seams.log.Contains("shell.ResetPendingRequest"));
  EXPECT_FALSE(service.IsCutsceneRunning());
  EXPECT_EQ(Index(run), 5) << "stands after the cutscene's end";
  EXPECT_EQ(Counter(), 0) << "the rest runs from the next frame";
  Frame(16);
  EXPECT_EQ(Counter(), 1);
}

TEST_F(RunningActionsTest, SkipCutsceneWithoutACutsceneActionOnlyClearsTheField) {
  // The action is created but not started, so the game's cutscene link names something that has no
  // run to skip.
  TPelObjRef stranger = MakeAction(u"x", {});
  world.gameObject.SetLink(fid::GameCutsceneAction, stranger, false);
  TActionRuntimeService service(Game());
  service.SkipCutscene();
  EXPECT_FALSE(service.IsCutsceneRunning());
  EXPECT_FALSE(seams.log.Contains("shell.ChangeCharacter"));
}

}  // namespace

namespace {

// The action layer fills the scene runtime's action seam: an Action a frame
// starts through the services record's slot becomes a running action.
TEST_F(RunningActionsTest, AnimationFramesStartActionsThroughTheRuntime) {
  // Puts the action layer's functions into the services record while this scope lasts; the call
  // below goes through that record and not to the list directly.
  TServicesScope services([&](TServices& s) { AddActionServices(s); });
  ActionStarter().StartAction(MakeAction(u"frame", {Add(1)}));
  // No frame has run yet, so even an action with a single short part is still listed.
  EXPECT_EQ(RunningActions().GetRunningActions().size(), 1u);
}

}  // namespace
