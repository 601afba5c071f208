// The action-part interpreter: branches, disabled parts, the endless-loop
// guard, ids without a handler, hooks, plugin parts, cutscenes left open and
// the command table.
#include <string>
#include <vector>

#include "actions/runtime/ActionPartCommandTable.h"
#include "database/ActionPartCommands.h"
#include "tests/actions/ActionsTestSupport.h"
#include "actions/runtime/internal/RunLog.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Runs small actions through the interpreter and checks which parts took effect, when an action
// ends and what gets logged. Most tests add Mark parts to an action, start it, advance it with
// Frame and read the sum collected in the probe value. Waiting parts are checked over several
// frames, and hooks and plugin parts get their answers from the seams. The last test needs no
// action: it compares the command table with the list of command ids.
class InterpreterTest : public TActionsTest {
 protected:
  InterpreterTest() : probe(MakeValue(u"probe", 0)), yes(MakeCondition(u"yes", true)), no(MakeCondition(u"no", false)) {}

  TPartSpec If(bool holds) { return {.command = acmd::IfCondition, .link = holds ? yes : no}; }
  // The same command as If; AltInt2 set to 1 is what makes it an else-if.
  TPartSpec ElseIf(bool holds) { return {.command = acmd::IfCondition, .altInt2 = 1, .link = holds ? yes : no}; }
  static TPartSpec Else() { return {.command = acmd::Else}; }
  static TPartSpec Endif() { return {.command = acmd::Endif}; }
  // Adds `bit` to the probe value.
  TPartSpec Mark(int32_t bit, bool disabled = false) {
    // Int 1 selects adding instead of overwriting. With a different power of two for each mark,
    // the sum tells exactly which ones ran: 12 can only be 4 and 8.
    return {.command = acmd::SetValue, .i = 1, .altInt = bit, .link = probe, .disabled = disabled};
  }
  int32_t Probe() const { return probe.GetInt(fid::ValueInt); }

  TPelObjRef probe;
  TPelObjRef yes;
  TPelObjRef no;
};

struct TBranchCase {
  const char* name;
  std::vector<int> shape;  // see Build
  int32_t expected;        // the probe's bits
};

// In the first row both conditions fail, so marks 1 and 2 are skipped, the Else lets 4 run and 8
// follows the Endif: 12. In the nested row the skipping has to count the inner If, or its Else
// would be taken for the outer one and 2 would run; the right result is 16 alone. Disabled If and
// Endif parts must not count towards that depth.
TEST_F(InterpreterTest, BranchesTakeTheFirstHoldingCondition) {
  // Shapes: 0 If(false) 1 If(true) 2 ElseIf(true) 3 ElseIf(false) 4 Else 5 Endif 6 disabled If(false)
  // 7 disabled Endif; 1xx Mark(bit xx).
  const TBranchCase kCases[] = {
      {"if false, else-if false, else", {0, 101, 3, 102, 4, 104, 5, 108}, 4 + 8},
      {"if true skips else-if and else", {1, 101, 2, 102, 4, 104, 5, 108}, 1 + 8},
      {"if false, else-if true", {0, 101, 2, 102, 3, 116, 4, 104, 5}, 2},
      {"if false without else", {0, 101, 5, 102}, 2},
      {"nested if inside a skipped branch", {0, 1, 101, 4, 102, 5, 104, 4, 116, 5}, 16},
      {"disabled if inside a branch keeps the depth", {0, 6, 101, 4, 102, 5, 104, 5}, 2 + 4},
      {"disabled endif inside a branch keeps the depth", {0, 101, 7, 4, 104, 5}, 4},
      {"else reached by the taken branch goes past its endif", {1, 1, 101, 5, 4, 102, 5, 104}, 1 + 4},
  };
  for (const TBranchCase& c : kCases) {
    // The probe is shared by all rows and marks only add to it, so it has to return to 0 each
    // time.
    probe.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
    TPelObjRef action = MakeAction(FromUtf8(c.name), {});
    for (int s : c.shape) {
      // Numbers from 100 up are marks, for example 116 is Mark(16); smaller ones index the array
      // below.
      if (s >= 100) {
        AddPart(action, Mark(s - 100));
        continue;
      }
      // The order must match the shape numbers. Entries 6 and 7 repeat If(false) and Endif and
      // become different only through the disabled flag set below.
      const TPartSpec specs[] = {If(false), If(true),  ElseIf(true), ElseIf(false),
                                 Else(),    Endif(),   If(false),    Endif()};
      TPartSpec spec = specs[s];
      spec.disabled = s >= 6;
      AddPart(action, spec);
    }
    TGAction* run = StartAction(action);
    ASSERT_NE(run, nullptr) << c.name;
    // One frame has to be enough for the entire action, since none of these parts waits.
    Frame(16);
    EXPECT_EQ(Probe(), c.expected) << c.name;
    EXPECT_FALSE(IsActionRunning(action)) << c.name << ": all parts are instant";
  }
}

// The counting handler is a free function without access to the fixture, so the count is global
// and must be reset before use.
int32_t gCounted = 0;
// A part that counts its runs and jumps to itself.
void CountAndStay(TActionPartCall& c) {
  ++gCounted;
  // Jumping to its own position keeps the action on this part, so only the guard can end the call.
  c.JumpTo(c.Position());
}

TEST_F(InterpreterTest, GotoToItselfStopsAfterTenThousandAndOneParts) {
  // An offset of 0 makes the Goto its own target. The mark before it runs once, which is why the
  // probe ends at 1.
  TGAction* run = StartAction(MakeAction(u"loop", {Mark(1), {.command = acmd::Goto, .i = 0, .altInt = 0}}));
  TLogCapture log(1);
  // The whole loop happens within this single call; no second frame is needed for the guard to
  // act.
  RunningActions().ExecuteRunningActions(16, false);
  EXPECT_TRUE(run->IsFinished());
  EXPECT_EQ(Index(run), 1) << "stays on the Goto";
  EXPECT_EQ(Probe(), 1);
  const TRunNames names(*run);
  EXPECT_TRUE(log.Contains("Action \"loop\" (active id: " + std::to_string(names.activeId) +
                           ", data id: " + std::to_string(names.actionId) +
                           ") has executed more than 10000 action parts without a pause. Action is probably in an "
                           "endless loop. Execution of action is stopped."));

  // Counted: the 10,001st part of the call is the last.
  gCounted = 0;
  // Replaces the handler of Goto, so each run of the part is counted.
  commands->SetHandler(acmd::Goto, CountAndStay);
  TGAction* counted = StartAction(MakeAction(u"counted", {{.command = acmd::Goto}}));
  RunningActions().ExecuteRunningActions(16, false);
  // The guard acts on more than 10000 parts, not on reaching that number, so 10001 runs are
  // expected.
  EXPECT_EQ(gCounted, kMaxPartsWithoutPause + 1);
  EXPECT_TRUE(counted->IsFinished());
}

TEST_F(InterpreterTest, AnIdWithoutHandlerLogsAndCountsAsDone) {
  TLogCapture log(0);
  // The mark stands behind three ids without a handler and must still run in the same frame, which
  // shows that none of them blocks the action.
  StartAction(MakeAction(u"unknown", {{.command = acmd::ShowCharacteranimation}, {.command = 1}, {.command = 500},
                                      Mark(1)}));
  Frame(16);
  EXPECT_TRUE(log.Contains("no plugin registered action part 61"));
  EXPECT_TRUE(log.Contains("no plugin registered action part 1"));
  EXPECT_TRUE(log.Contains("no plugin registered action part 500"));
  EXPECT_EQ(Probe(), 1);
}

TEST_F(InterpreterTest, PluginPartWaitsWhileItsFunctionAnswersTrue) {
  hooks->RegisterPluginPart(7, 42);
  seams.lua.hookAnswer = true;
  seams.lua.hookResults = {TArgVariant()};
  // True means that the part is not done yet: the index stays at 0 and the mark has to wait.
  seams.lua.hookResults[0].SetBool(true);
  const TPelObjRef action = MakeAction(u"plugin", {{.command = 7}, Mark(1)});
  TGAction* run = StartAction(action);
  Frame(16);
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunctionRef 42 2"));
  EXPECT_EQ(Index(run), 0);
  // Once the function answers false the part is over, and the mark runs within the same frame.
  seams.lua.hookResults[0].SetBool(false);
  Frame(16);
  EXPECT_EQ(Probe(), 1);
  EXPECT_FALSE(IsActionRunning(action));
}

TEST_F(InterpreterTest, HooksTakeOverPartsWithoutCounting) {
  hooks->RegisterLuaHook(acmd::SetValue, "onSetValue");
  seams.lua.hookAnswer = true;
  seams.lua.hookResults = {TArgVariant()};
  // For a hook, true means that it dealt with the part, so the part's own handler is not run and
  // the probe stays at 0.
  seams.lua.hookResults[0].SetBool(true);
  StartAction(MakeAction(u"hooked", {Mark(1), Mark(2)}));
  Frame(16);
  EXPECT_EQ(Probe(), 0) << "the hook handled both";
  EXPECT_TRUE(seams.log.Contains("hook ActionHook"));
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunction onSetValue 1"));

  // A hook answering false lets the part run; an empty name removes it.
  seams.lua.hookResults[0].SetBool(false);
  StartAction(MakeAction(u"declined", {Mark(4)}));
  Frame(16);
  EXPECT_EQ(Probe(), 4);
  hooks->RegisterLuaHook(acmd::SetValue, "");
  EXPECT_EQ(hooks->FindLuaHook(acmd::SetValue), nullptr);

  // The Ossel hook comes first.
  int dummy = 0;
  // Just a non-null address to hand around as a script object. It points to an int, so nothing may
  // read through it as a TScriptObject.
  auto* hook = reinterpret_cast<TScriptObject*>(&dummy);
  hooks->RegisterScriptHook(acmd::SetValue, hook);
  seams.scripts.actionPartHookAnswer = true;
  StartAction(MakeAction(u"ossel", {Mark(8)}));
  Frame(16);
  // Still the 4 from before; 12 would mean that Mark(8) had run despite the script hook.
  EXPECT_EQ(Probe(), 4);
  EXPECT_TRUE(seams.log.Contains("scripts.ObjectIncRef"));
  // Registering null removes the hook and must also release the reference taken when it was
  // registered.
  hooks->RegisterScriptHook(acmd::SetValue, nullptr);
  EXPECT_TRUE(seams.log.Contains("scripts.ObjectDecRef"));
  EXPECT_EQ(hooks->FindScriptHook(acmd::SetValue), nullptr);
}

TEST_F(InterpreterTest, PausedActionsDoNothingAndStoredIndexBeyondTheListEnds) {
  const TPelObjRef action = MakeAction(u"paused", {Mark(1)});
  TGAction* run = StartAction(action);
  run->SetPaused(true);
  Frame(16);
  EXPECT_EQ(Probe(), 0);
  run->SetPaused(false);
  // The action has a single part, so index 5 lies past its end. It must finish without running the
  // mark, even though it is no longer paused.
  TPelObjRef(run->GetActiveAction()).SetInt(fid::ActionActionPartIndex, 5, ENotifyMode::Never);
  Frame(16);
  EXPECT_EQ(Probe(), 0);
  EXPECT_FALSE(IsActionRunning(action));
}

TEST_F(InterpreterTest, ZeroPauseWaitsOneFrameToStartItsTimer) {
  // The first frame only starts the timer, even for a pause of 0. The second finds it run out and
  // goes straight on to the mark.
  TGAction* run = StartAction(MakeAction(u"pause", {{.command = acmd::MakePause, .i = 0}, Mark(1)}));
  Frame(16);
  EXPECT_EQ(Probe(), 0);
  EXPECT_TRUE(run->GetActiveAction().GetBool(fid::ActionTimerStarted));
  Frame(16);
  EXPECT_EQ(Probe(), 1);
}

TEST_F(InterpreterTest, AnActionEndingInsideItsCutsceneShowsCursorAndInterfacesAgain) {
  TGAction* run = StartAction(MakeAction(u"scene", {Mark(1)}));
  // The cutscene link has to name the active action of this very run, because the cleanup under
  // test happens when that action ends. Both hide flags are set so that their reset can be seen.
  world.gameObject.SetLink(fid::GameCutsceneAction, run->GetActiveAction(), false);
  world.gameObject.SetBool(fid::GameHideCursor, true, ENotifyMode::Never);
  world.gameObject.SetBool(fid::GameHideInterfaces, true, ENotifyMode::Never);
  TLogCapture log(1);
  Frame(16);
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideCursor));
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameHideInterfaces));
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameCutsceneAction).IsEmpty());
  EXPECT_TRUE(log.Contains("A cutscene was started in action \"scene\" (data id: "));
  EXPECT_TRUE(log.Contains(") but was not terminated"));
}

TEST_F(InterpreterTest, EveryCommandIdHasARowAndTheFamilyHandlersAreIn) {
  const TActionPartCommandTable& table = ActionPartCommands();
  // The count is asserted first; together with the lookups below it rules out both missing and
  // surplus rows.
  ASSERT_EQ(table.Rows().size(), static_cast<size_t>(acmd::kCommandCount));
  for (int32_t id = 0; id < acmd::kCommandCount; ++id) {
    const TActionPartCommandRow* row = table.Find(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->id, id);
    EXPECT_EQ(row->name, acmd::kCommandRows[id].name);
    EXPECT_EQ(row->flags, acmd::kCommandRows[id].flags);
  }
  // The ids just outside the range, -1 and the count itself, must give null and not a neighbouring
  // row.
  EXPECT_EQ(table.Find(-1), nullptr);
  EXPECT_EQ(table.Find(acmd::kCommandCount), nullptr);
  // Every If command has a handler, IfBookmarkExists among them.
  for (const TActionPartCommandRow& row : table.Rows())
    if (row.flags & acmd::kIf) {
      EXPECT_NE(row.handler, nullptr) << row.name;
    }
  for (int32_t id : {acmd::Else, acmd::Endif, acmd::CommentAp, acmd::MakePause, acmd::Goto, acmd::ExitAction,
                     acmd::CallExitAction, acmd::SetValue, acmd::SetRandomValue, acmd::WaitonValueChanged,
                     acmd::TweenValue, acmd::SetCondition, acmd::WaitonConditionChanged, acmd::CallScript,
                     acmd::ExecuteScript})
    EXPECT_NE(table.Find(id)->handler, nullptr) << id;
  // Empty shows that having a row does not imply having a handler, so callers must check the
  // handler as well.
  EXPECT_EQ(table.Find(acmd::Empty)->handler, nullptr);
}

}  // namespace
