// The flow, value, condition and script commands.
#include <climits>
#include <string>
#include <vector>

#include "database/ActionPartCommands.h"
#include "database/Texts.h"
#include "tests/actions/ActionsTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Each test builds a small action from part specs, starts it and steps the running actions by
// frames of a given length in milliseconds. What happened is read back from two Value objects,
// from the recorded seam calls or from the captured log. `value` is the operand under test, while
// `marker` turns 1 when the part made by Mark() runs, which shows that control got that far. Both
// carry over between steps of a test, so a step that checks the marker again must first set it
// back to 0.
class FlowCommandsTest : public TActionsTest {
 protected:
  FlowCommandsTest() : value(MakeValue(u"value", 0)), marker(MakeValue(u"marker", 0)) {}

  // Runs one If part and tells whether its branch was entered.
  bool Holds(const TPartSpec& test) {
    // Clears what an earlier run left; otherwise a condition that does not hold would still read 1
    // from the last one that did.
    marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
    // Mark() sits between the If and its Endif, so a condition that does not hold skips it and the
    // marker stays 0. The action has no waiting part, so one frame is enough to run it.
    StartAction(MakeAction(u"if", {test, Mark(), {.command = acmd::Endif}}));
    Frame(16);
    return marker.GetInt(fid::ValueInt) == 1;
  }
  // Operation 0 assigns, so running the part twice still gives 1: the marker tells that it ran,
  // not how often.
  TPartSpec Mark() { return {.command = acmd::SetValue, .i = 0, .altInt = 1, .link = marker}; }
  int32_t Value() const { return value.GetInt(fid::ValueInt); }

  TPelObjRef value;
  TPelObjRef marker;
};

TEST_F(FlowCommandsTest, PauseOfASecondAtSixteenMsFramesEndsInTheFirstFrameBeyondIt) {
  const TPelObjRef action = MakeAction(u"pause", {{.command = acmd::MakePause, .i = 1000}, Mark()});
  StartAction(action);
  Frame(16);  // starts the timer, not counted
  int32_t frames = 0;
  // The limit of 100 frames makes a pause that never ends fail the count below instead of hanging
  // the test.
  while (marker.GetInt(fid::ValueInt) == 0 && frames < 100) {
    Frame(16);
    ++frames;
  }
  EXPECT_EQ(frames, 63) << "62 x 16 = 992, 63 x 16 = 1008 > 1000";
}

TEST_F(FlowCommandsTest, PauseUnitsAndAValueAsDuration) {
  const TPelObjRef seconds = MakeValue(u"seconds", 2);
  // The linked Value gives the duration in place of Int: 2 with unit 1 (seconds) is 2000 ms, and
  // the 99 is ignored. The pause ends when the elapsed time is greater than the duration, so
  // exactly 2000 ms still waits.
  StartAction(MakeAction(u"value", {{.command = acmd::MakePause, .i = 99, .altInt = 1, .link = seconds}, Mark()}));
  Frame(16);
  Frame(2000);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0) << "2000 is not more than 2 s";
  Frame(1);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1);
  marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
  // Unit 2 is minutes. After the starting frame, 59999 + 1 = 60000 ms is still not more than one
  // minute; the next millisecond ends the pause.
  StartAction(MakeAction(u"minutes", {{.command = acmd::MakePause, .i = 1, .altInt = 2}, Mark()}));
  Frame(16);
  Frame(59999);
  Frame(1);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0);
  Frame(1);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1);
}

TEST_F(FlowCommandsTest, APauseEditedWhileItWaitsActsOnItsNewFieldsFromTheNextFrame) {
  TPelObjRef action = MakeAction(u"edited", {{.command = acmd::MakePause, .i = 1000}, Mark()});
  StartAction(action);
  Frame(16);  // starts the timer
  Frame(100);
  TPellucineObjectList parts;
  action.GetLinksOrdered(fid::ActionActionParts, parts);
  TPelObjRef pause = TPelObjRef::FromPointer(parts.At(0));
  // 100 ms have been counted by now. The frame of 50 brings them to 150, which would be far from
  // enough for the old 1000 and is just not enough for the new 150.
  pause.SetInt(fid::ActionPartInt, 150, ENotifyMode::Never);  // without notification
  Frame(50);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0) << "150 ms are not more than 150";
  TPelObjRef seconds = MakeValue(u"seconds", 1);
  // From here the duration comes from the Value, 1 in unit 1, so 1000 ms. The time already counted
  // is kept: 151 ms would have ended the pause of 150 but does not end this one.
  pause.SetLink(fid::ActionPartLink, seconds, true);
  pause.SetInt(fid::ActionPartAltInt, 1, ENotifyMode::IfChanged);
  Frame(1);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0) << "151 ms against the Value's second";
  // With the Value at 0, the 152 ms counted by the next frame are more than the duration, so the
  // pause ends without the part itself being touched again.
  seconds.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
  Frame(1);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1) << "the Value is read in every frame";

  marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
  TPelObjRef skipped = MakeAction(u"disabled", {{.command = acmd::MakePause, .i = 1000}, Mark()});
  StartAction(skipped);
  Frame(16);
  skipped.GetLinksOrdered(fid::ActionActionParts, parts);
  // Only 16 of the 1000 ms will have passed in the next frame, so the marker can be reached there
  // only because the disabled pause is skipped, not because it ran out.
  TPelObjRef(TPelObjRef::FromPointer(parts.At(0))).SetBool(fid::ActionPartDisabled, true, ENotifyMode::Never);
  Frame(16);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1) << "a waiting part disabled meanwhile is passed over";
}

TEST_F(FlowCommandsTest, IfValueOperators) {
  value.SetInt(fid::ValueInt, 5, ENotifyMode::Never);
  // With the value at 5, the rows pin each operator at its boundary: 0 equal, 1 not equal, 2 at
  // most, 3 less, 4 at least, 5 greater. The numbers 7 and -1 name no comparison and enter the
  // branch.
  const struct {
    int32_t op;
    int32_t operand;
    bool holds;
  } kCases[] = {{0, 5, true}, {0, 4, false}, {1, 4, true}, {1, 5, false}, {2, 5, true}, {2, 4, false},
                {3, 6, true}, {3, 5, false}, {4, 5, true}, {4, 6, false}, {5, 4, true}, {5, 5, false},
                {7, 0, true}, {-1, 0, true}};
  for (const auto& c : kCases)
    EXPECT_EQ(Holds({.command = acmd::IfValue, .i = c.op, .altInt = c.operand, .link = value}), c.holds)
        << c.op << " " << c.operand;
  // The operand from a Value.
  const TPelObjRef five = MakeValue(u"five", 5);
  // The linked operand wins over AltInt: 5 equals 5, whereas a comparison with 99 would not hold.
  EXPECT_TRUE(Holds({.command = acmd::IfValue, .i = 0, .altInt = 99, .link = value, .altLink = five}));
}

TEST_F(FlowCommandsTest, IfCharacterIsAlignedToHasNoWrapAround) {
  // Mode 0 accepts a plain difference up to the tolerance on either side: 350 against 355 is 5 and
  // holds, 349 is 6 and does not. Directions 355 and 0 differ by 355 here, not by 5. Mode 1
  // accepts one side only: 10 against 0 holds, 0 against 10 does not. Mode 2 holds even for 123
  // against 0 with no tolerance.
  const struct {
    int32_t direction, target, mode, tolerance;
    bool holds;
  } kCases[] = {{355, 0, 0, 10, false}, {5, 0, 0, 10, true},  {350, 355, 0, 5, true}, {349, 355, 0, 5, false},
                {10, 0, 1, 10, true},   {355, 0, 1, 10, false}, {0, 10, 1, 10, false}, {123, 0, 2, 0, true}};
  for (const auto& c : kCases) {
    world.hero.SetInt(fid::CharacterDirection, c.direction, ENotifyMode::Never);
    EXPECT_EQ(Holds({.command = acmd::IfCharacterIsAlignedTo, .i = c.target, .altInt = c.mode,
                     .altInt2 = c.tolerance, .link = world.hero}),
              c.holds)
        << c.direction << " " << c.target << " " << c.mode << " " << c.tolerance;
  }
}

TEST_F(FlowCommandsTest, SetValueOperationsAndTheGuardedQuotients) {
  // The operations are 0 assign, 1 add, 2 subtract, 3 multiply and 4 divide; 9 leaves the value
  // alone. Division truncates towards zero, so -7 / 2 is -3. Sums and products wrap in 32 bits:
  // INT_MAX + 1 gives INT_MIN, and INT_MIN * -1 gives INT_MIN again.
  const struct {
    int32_t start, operation, operand, result;
  } kCases[] = {{7, 0, 3, 3},   {7, 1, 3, 10},  {7, 2, 3, 4},  {7, 3, 3, 21},         {7, 4, 2, 3},
                {-7, 4, 2, -3}, {7, 9, 3, 7},   {INT_MAX, 1, 1, INT_MIN}, {INT_MIN, 3, -1, INT_MIN},
                {7, 4, 0, 7},   {INT_MIN, 4, -1, INT_MIN}};
  for (const auto& c : kCases) {
    value.SetInt(fid::ValueInt, c.start, ENotifyMode::Never);
    // A fresh capture for each row, so that a message logged for one row cannot satisfy or spoil
    // the check of the next.
    TLogCapture log(1);
    StartAction(MakeAction(u"set", {{.command = acmd::SetValue, .i = c.operation, .altInt = c.operand,
                                     .link = value}}));
    Frame(16);
    EXPECT_EQ(Value(), c.result) << c.start << " op " << c.operation << " " << c.operand;
    EXPECT_EQ(value.GetFloat(fid::ValueFloat), static_cast<float>(c.result)) << "ValueFloat follows";
    // These two quotients have no int32 result: division by zero, and INT_MIN / -1, which would be
    // 2147483648. Both keep the start value and log a message, while the wrapping product INT_MIN
    // * -1 must stay silent.
    const bool guarded = c.operation == 4 && (c.operand == 0 || (c.start == INT_MIN && c.operand == -1));
    EXPECT_EQ(log.Contains("in 'Set value' action part of action 'set'"), guarded) << c.start << " " << c.operand;
    if (guarded) {
      EXPECT_TRUE(log.Contains("has no integer result"));
    }
  }
  TLogCapture log(1);
  // No Value is linked, so there is nothing to set; the message shows an empty name where the
  // Value's would stand.
  StartAction(MakeAction(u"empty", {{.command = acmd::SetValue, .i = 0, .altInt = 3}}));
  Frame(16);
  EXPECT_TRUE(log.Contains("Value '' in 'Set value' action part of action 'empty' (data id: "));
  EXPECT_TRUE(log.Contains(") cannot be set because it is empty"));
}

TEST_F(FlowCommandsTest, RandomValuesStayInsideTheirRangeEvenReversedOrEmpty) {
  // Reversed bounds are taken as the same range, so 5 and 4 give 4 or 5. For the full int32 range
  // any result passes the bounds; that row exercises a width, 2^32 - 1, which does not fit in an
  // int32.
  const struct {
    int32_t low, high, min, max;
  } kCases[] = {{3, 7, 3, 7}, {5, 5, 5, 5}, {5, 4, 4, 5}, {10, -10, -10, 10}, {INT_MIN, INT_MAX, INT_MIN, INT_MAX}};
  for (const auto& c : kCases) {
    // The draws are random, so a single one could miss a result just outside the range; 50 draws
    // make that less likely.
    for (int i = 0; i < 50; ++i) {
      StartAction(MakeAction(u"random", {{.command = acmd::SetRandomValue, .i = c.low, .altInt = c.high,
                                          .link = value}}));
      Frame(16);
      EXPECT_GE(Value(), c.min) << c.low << ".." << c.high;
      EXPECT_LE(Value(), c.max) << c.low << ".." << c.high;
    }
  }
}

TEST_F(FlowCommandsTest, GotoJumpsAbsoluteAndRelativeAndEndsOutside) {
  // Each part adds its own power of ten, so the sum shows which parts ran: 10 means that the part
  // adding 1 was jumped over.
  auto add = [&](int32_t n) { return TPartSpec{.command = acmd::SetValue, .i = 1, .altInt = n, .link = value}; };
  // absolute 3 skips the part between
  StartAction(MakeAction(u"abs", {{.command = acmd::Goto, .i = 1, .altInt = 3}, add(1), add(10)}));
  Frame(16);
  EXPECT_EQ(Value(), 10);
  // relative +2 the same; absolute 0 ends at once
  StartAction(MakeAction(u"rel", {{.command = acmd::Goto, .i = 0, .altInt = 2}, add(1), add(100)}));
  Frame(16);
  EXPECT_EQ(Value(), 110);
  const TPelObjRef ends = MakeAction(u"ends", {{.command = acmd::Goto, .i = 1, .altInt = 0}, add(1000)});
  TGAction* run = StartAction(ends);
  // The steps of a frame are called separately here, so that the finished run can be inspected
  // before RemoveFinishedActions. Absolute targets count from 1, so target 0 becomes index -1,
  // before the first part.
  RunningActions().ExecuteRunningActions(16, false);
  EXPECT_EQ(Index(run), -1);
  EXPECT_TRUE(run->IsFinished());
  RunningActions().RemoveFinishedActions();
  EXPECT_EQ(Value(), 110);
  // absolute 1 goes back to the first part: once round a pause.
  TGAction* loop = StartAction(MakeAction(u"loop", {add(1), {.command = acmd::MakePause, .i = 0},
                                                    {.command = acmd::Goto, .i = 1, .altInt = 1}}));
  // The first frame adds 1 (111) and starts the pause of 0 ms. In the second, 16 ms are more than
  // 0, so the Goto returns to the first part, which adds 1 again (112), and the restarted pause
  // holds the loop until the next frame.
  Frame(16);
  Frame(16);
  EXPECT_EQ(Value(), 112);
  EXPECT_EQ(loop->GetActiveAction().GetInt(fid::ActionContinueWaitForEndIfElse), 0);
}

TEST_F(FlowCommandsTest, ExitActionStopsOnItsPart) {
  TGAction* run = StartAction(MakeAction(u"exit", {{.command = acmd::ExitAction}, Mark()}));
  TLogCapture log(2);
  RunningActions().ExecuteRunningActions(16, false);
  EXPECT_TRUE(run->IsFinished());
  // The index stays on the exiting part, unlike a Goto out of the list, which leaves -1.
  EXPECT_EQ(Index(run), 0);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0);
  EXPECT_TRUE(log.Contains("Current action stopped: \"exit\""));
}

TEST_F(FlowCommandsTest, WaitingForAValueAndACondition) {
  // Mode 0 waits for a change from the value it began with.
  TGAction* run = StartAction(MakeAction(u"wait", {{.command = acmd::WaitonValueChanged, .i = 0, .link = value}, Mark()}));
  Frame(16);
  EXPECT_TRUE(run->GetActiveAction().GetBool(fid::ActionActionPartStarted));
  // The part compares the value it sees in a frame with the one it began with, 0, so a change that
  // is undone before the next frame goes unnoticed.
  value.SetInt(fid::ValueInt, 4, ENotifyMode::Never);
  value.SetInt(fid::ValueInt, 0, ENotifyMode::Never);  // changed and back within the frame
  Frame(16);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0);
  value.SetInt(fid::ValueInt, 4, ENotifyMode::Never);
  Frame(16);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1);

  // Mode 6: greater than the operand.
  marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
  // The value is still 4 from the step above, so the wait for more than 5 begins unfulfilled. The
  // numbering differs from IfValue, where greater is 5.
  StartAction(MakeAction(u"greater", {{.command = acmd::WaitonValueChanged, .i = 6, .altInt = 5, .link = value},
                                      Mark()}));
  Frame(16);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0);
  value.SetInt(fid::ValueInt, 6, ENotifyMode::Never);
  Frame(16);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1);

  // Conditions: mode 1 waits until it holds; SetCondition toggles.
  const TPelObjRef door = MakeCondition(u"door", false);
  marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
  StartAction(MakeAction(u"cond", {{.command = acmd::WaitonConditionChanged, .i = 1, .link = door}, Mark()}));
  Frame(16);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 0);
  StartAction(MakeAction(u"toggle", {{.command = acmd::SetCondition, .i = 2, .link = door}}));
  Frame(16);
  EXPECT_TRUE(door.GetBool(fid::ConditionValue));
  // A second frame, so that the waiting action sees the new condition even if it ran before the
  // toggling one in the previous frame.
  Frame(16);
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1);
  // IfCondition with Int 0 holds for a true condition and with Int 1 for a false one.
  EXPECT_TRUE(Holds({.command = acmd::IfCondition, .i = 0, .link = door}));
  EXPECT_FALSE(Holds({.command = acmd::IfCondition, .i = 1, .link = door}));
  StartAction(MakeAction(u"false", {{.command = acmd::SetCondition, .i = 7, .link = door}}));
  Frame(16);
  EXPECT_FALSE(door.GetBool(fid::ConditionValue));
}

TEST_F(FlowCommandsTest, TweenValueHandsTheGameControlALinearTween) {
  value.SetFloat(fid::ValueFloat, 2.0f, ENotifyMode::Never);
  StartAction(MakeAction(u"tween", {{.command = acmd::TweenValue, .i = 10, .altInt = 500, .link = value}, Mark()}));
  Frame(16);
  // The call lists object id, field, start, end and duration: from the current 2.0 to 10 in 500
  // ms. The start is read from ValueFloat, and to_string writes floats with six decimals.
  EXPECT_TRUE(seams.log.Contains("shell.AddObjectTween " + std::to_string(value.GetIdLink().objectId) + " " +
                                 std::to_string(fid::ValueFloat) + " 2.000000 10.000000 500"));
  EXPECT_EQ(marker.GetInt(fid::ValueInt), 1) << "done at once";
}

TEST_F(FlowCommandsTest, IfsOverCharactersCommandsLanguagesAndTheCurrentObject) {
  world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
  world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
  EXPECT_TRUE(Holds({.command = acmd::IfCharacter, .link = world.hero}));
  EXPECT_FALSE(Holds({.command = acmd::IfCharacter, .link = world.door}));
  EXPECT_TRUE(Holds({.command = acmd::IfCharacterOnScene}));
  EXPECT_FALSE(Holds({.command = acmd::IfCharacterOnScene, .link = world.hero, .altLink = world.menu}));
  // The character link is empty. The same test holds once the item is among the hero's items, the
  // hero being the game's current character.
  EXPECT_FALSE(Holds({.command = acmd::IfCharacterHasItem, .altLink = world.items[0]}));
  TPellucineObjectList items;
  items.Add(world.items[0].Get());
  world.hero.SetLinks(fid::CharacterItems, items, false);
  EXPECT_TRUE(Holds({.command = acmd::IfCharacterHasItem, .altLink = world.items[0]}));
  world.gameObject.SetLink(fid::GameActiveCommand, world.lookButton, false);
  EXPECT_TRUE(Holds({.command = acmd::IfCommand, .link = world.lookButton}));
  EXPECT_FALSE(Holds({.command = acmd::IfCommand, .link = world.useButton}));
  const TPelObjRef english = Create(eLanguages, u"English", world.gameObject, fid::GameLanguages);
  // The current text language is shared state outside the fixture, so it is put back after the
  // check; the restored id also serves as the case that does not hold.
  const int32_t saved = GetCurrentTextLanguageId();
  SetCurrentTextLanguageId(english.GetIdLink().objectId);
  EXPECT_TRUE(Holds({.command = acmd::IfLanguage, .link = english}));
  SetCurrentTextLanguageId(saved);
  EXPECT_FALSE(Holds({.command = acmd::IfLanguage, .link = english}));

  // The index into `holds` is the part's Int. Test 0 holds for the door and the hero, 1 when there
  // is no current object, 2 for the door and 4 for the hero; 3 holds in none of these rows and
  // gets its own case below.
  const struct {
    TPelObjRef current;
    bool holds[5];
  } kCases[] = {{TPelObjRef(), {false, true, false, false, false}},
                {world.door, {true, false, true, false, false}},
                {world.hero, {true, false, false, false, true}}};
  for (const auto& c : kCases) {
    world.gameObject.SetLink(fid::GameCurrentObject, c.current, false);
    for (int32_t test = 0; test < 5; ++test)
      EXPECT_EQ(Holds({.command = acmd::IfCurrentObject, .i = test}), c.holds[test]) << test;
    EXPECT_TRUE(Holds({.command = acmd::IfCurrentObject, .i = 9}));
  }
  world.items[0].SetBool(fid::ObjectIsItem, true, ENotifyMode::Never);
  world.gameObject.SetLink(fid::GameCurrentObject, world.items[0], false);
  EXPECT_TRUE(Holds({.command = acmd::IfCurrentObject, .i = 3}));
}

TEST_F(FlowCommandsTest, SavegameAndBookmarkIfsAskTheGameControl) {
  // Without savegames neither holds (IfBookmarkExists has a handler: its
  // condition does not hold silently).
  EXPECT_FALSE(Holds({.command = acmd::IfBookmarkExists, .altInt = 3}));
  EXPECT_FALSE(Holds({.command = acmd::IfSavegameExists, .i = 2}));
  EXPECT_TRUE(Holds({.command = acmd::IfSavegameExists, .i = 4})) << "any other Int holds";
  shell.savegameExists = true;
  seams.log.Clear();
  EXPECT_TRUE(Holds({.command = acmd::IfBookmarkExists, .altInt = 3}));
  EXPECT_TRUE(seams.log.Contains("shell.SavegameExists 3"));
  // The game control would answer yes to every slot now, so it is the range check that refuses
  // 100.
  EXPECT_FALSE(Holds({.command = acmd::IfBookmarkExists, .altInt = 100})) << "slots 0..99";
  // Int 0, 1 and 2 ask for the special slots -1, -2 and -3; Int 3 takes the slot number from
  // AltInt.
  const int32_t kWhich[] = {-1, -2, -3};
  for (int32_t which = 0; which < 3; ++which) {
    seams.log.Clear();
    EXPECT_TRUE(Holds({.command = acmd::IfSavegameExists, .i = which}));
    EXPECT_TRUE(seams.log.Contains("shell.SavegameExists " + std::to_string(kWhich[which])));
  }
  seams.log.Clear();
  EXPECT_TRUE(Holds({.command = acmd::IfSavegameExists, .i = 3, .altInt = 12}));
  EXPECT_TRUE(seams.log.Contains("shell.SavegameExists 12"));
}

TEST_F(FlowCommandsTest, ScriptsRunWithCurrentActionSetAndLineBreaksRestored) {
  TPelObjRef script = Create(eScripts, u"script", world.gameObject, fid::GameScriptLinks);
  script.SetString(fid::ScriptScript, std::u16string(u"a = 1<br/>b = 2"), ENotifyMode::Never);
  TGAction* run = StartAction(MakeAction(u"scripts", {{.command = acmd::CallScript, .link = script},
                                                      {.command = acmd::ExecuteScript, .string = u"print(1)<br/>"}}));
  // Read before the frame, because the action has no wait and ends in it.
  const std::string active = std::to_string(run->GetActiveAction().GetIdLink().objectId);
  Frame(16);
  std::vector<std::string> calls = seams.log.Calls();
  // Drops the recorded calls that start with "profile", so that the script calls can be checked by
  // position.
  std::erase_if(calls, [](const std::string& call) { return call.rfind("profile", 0) == 0; });
  const std::string scriptChunk = "(" + std::to_string(eScripts) + "," + std::to_string(script.GetIdLink().objectId) + ")";
  const std::vector<std::string> expected = {"lua.SetGlobalObject currentAction " + active,
                                             "lua.RunLuaStringNamed " + scriptChunk + " a = 1\nb = 2",
                                             "lua.SetGlobalObject currentAction -1"};
  // Stops the test here if calls are missing, since the lines below index up to calls[5] and copy
  // the first three.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), expected);
  EXPECT_EQ(calls[3], "lua.SetGlobalObject currentAction " + active);
  // The text of an ExecuteScript part runs under the part's own table and id. The id is not known
  // here, so just the start of the name is compared.
  EXPECT_EQ(calls[4].rfind("lua.RunLuaStringNamed (" + std::to_string(eActionParts) + ",", 0), 0u);
  EXPECT_NE(calls[4].find(" print(1)\n"), std::string::npos);
  EXPECT_EQ(calls[5], "lua.SetGlobalObject currentAction -1");
}

TEST_F(FlowCommandsTest, IfLuaTakesABooleanAndEntersTheBranchOtherwise) {
  // In the last two rows the boolean is false and yet the branch is entered: without a usable
  // boolean the If holds and logs a message. A failing chunk counts the same as one that returns a
  // number.
  const struct {
    const char* name;
    bool runs;       // the chunk ran
    bool isBoolean;  // and left a boolean
    bool value;
    bool holds;
    bool logged;
  } kCases[] = {{"true", true, true, true, true, false},
                {"false", true, true, false, false, false},
                {"a number", true, false, false, true, true},
                {"a failing chunk", false, false, false, true, true}};
  for (const auto& c : kCases) {
    seams.lua.hookAnswer = c.runs;
    seams.lua.resultIsBoolean = c.isBoolean;
    seams.lua.resultValue = c.value;
    seams.log.Clear();
    TLogCapture log(0);
    EXPECT_EQ(Holds({.command = acmd::IfLua, .string = u"return x<br/>"}), c.holds) << c.name;
    EXPECT_EQ(log.Contains("Action part 'return x<br/>' must return a boolean"), c.logged) << c.name;
    // The result is popped whenever the chunk ran: nothing stays on the stack.
    EXPECT_EQ(seams.log.Contains("lua.PopBooleanResult"), c.runs) << c.name;
    // The global is reset after a failing chunk too, so no later script finds an ended action in
    // it.
    EXPECT_TRUE(seams.log.Contains("lua.SetGlobalObject currentAction -1")) << c.name;
  }
}

}  // namespace
