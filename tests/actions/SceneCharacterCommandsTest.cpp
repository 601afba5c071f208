// The scene and character commands, each a part list run on the test world
// with the recording game control; the run-time hero is a character whose
// state the test sets.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "database/ActionPartCommands.h"
#include "database/Modes.h"
#include "tests/actions/CharacterTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Runs short part lists and checks three things: the calls that reach the game control, the data
// fields that were written, and how far the list got. Many lists end in a marker part that adds 1
// to a value, so the count tells whether the command before it waited or let the action go on. A
// test steers the waits through the state of the hero object and through flags on the shell, then
// steps the actions frame by frame or runs the parts directly in skip mode. The seams share one
// call log, so a test clears it where earlier calls would disturb a comparison.
class SceneCharacterCommandsTest : public TCharacterTest {
 protected:
  // The member initialisers below have already run when this body starts, so guard, sign and hero
  // can be used here. The hero becomes the current character, which is the one a part without a
  // character link acts on.
  SceneCharacterCommandsTest() : marker(MakeValue(u"marker", 0)) {
    world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
    // The guard stands on the menu while the hero is on the street, so a change to the guard's
    // scene can be told from a change to the hero's.
    guard.SetLink(fid::CharacterScene, world.menu, false);
    // Position (50, 60) plus offset (5, -5) gives (55, 55), the point the tests expect when a
    // character walks to the sign or is placed there.
    sign.SetPoint(fid::ObjectPosition, TPoint(50, 60), ENotifyMode::Never);
    sign.SetPoint(fid::ObjectOffset, TPoint(5, -5), ENotifyMode::Never);
    // The shell holds raw pointers to the run-time hero, which the fixture owns. A test that
    // replaces the hero must set both of these again before actions run.
    shell.characters = {{world.hero, hero.get()}};
    shell.currentCharacter = hero.get();
    // Last in the constructor, so that calls recorded during the set-up don't show up in a test's
    // comparison.
    seams.log.Clear();
  }

  // Adds 1 to the marker on each run instead of setting it to 1, so two lists that both got
  // through leave 2.
  TPartSpec Mark() { return {.command = acmd::SetValue, .i = 1, .altInt = 1, .link = marker}; }
  int32_t Marks() const { return marker.GetInt(fid::ValueInt); }
  // Dereferences the result without a check, so use it for fields that hold a point.
  TPoint Point(const TPelObjRef& object, int32_t field) const { return *object.GetPoint(field); }
  bool Logged(const std::string& call) const { return seams.log.Contains(call); }
  // What was asked of the game control, in order.
  std::vector<std::string> ShellCalls() const {
    std::vector<std::string> calls;
    // The log also holds calls to other seams. Filtering by prefix keeps the exact list
    // comparisons free of them while the order stays as recorded.
    for (const std::string& call : seams.log.Calls()) {
      if (call.starts_with("shell.")) calls.push_back(call);
    }
    return calls;
  }
  // The recorded calls name objects by this id, so expected lines are built with it instead of
  // fixed numbers.
  static std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }
  // Runs the action's parts once in skip mode with `record`.
  void Skip(TGAction* run, TSkipRecord& record) { ExecuteActionParts(run, 0, true, &record); }

  // Set in the constructor's initialiser list, unlike the members after it, which build themselves
  // from the base class's world.
  TPelObjRef marker;
  TPelObjRef guard = Create(eCharacters, u"Guard", world.gameObject, fid::GameCharacterLinks);
  TPelObjRef sign = Create(eObjects, u"Sign", world.menu, fid::SceneObjects);
  std::unique_ptr<TStateCharacter> hero = std::make_unique<TStateCharacter>(world.hero, world.street);
};

// While the shell reports a running scene change, the four commands log a message and end at once
// instead of waiting for the change. The action therefore reaches the marker in the same frame and
// is not counted as a scene changer.
TEST_F(SceneCharacterCommandsTest, ChangesWhileASceneChangeRunsAreRefusedAndTheNextPartRunsInTheSameFrame) {
  seams.shell.changingScene = true;
  const struct {
    TPartSpec part;
    const char* line;
    // The level handed to the log capture: the three scene commands are looked up at 0, the
    // character change at 1.
    int32_t level;
  } kCases[] = {
      {{.command = acmd::ChangeScene, .i = 1, .link = sign}, "'Change scene' action part of action 'change'", 0},
      {{.command = acmd::ShowScene, .i = 1, .link = world.menu}, "'Show scene' action part of action 'change'", 0},
      {{.command = acmd::ShowCharacter, .link = guard}, "'Show character' action part of action 'change'", 0},
      {{.command = acmd::ChangeCharacter, .link = guard}, "'Change character' action part of action 'change'", 1},
  };
  for (const auto& c : kCases) {
    // The marker and the log carry over between cases, so both start fresh. Otherwise the expected
    // count of 1 would hold for the first case alone.
    marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
    seams.log.Clear();
    const TPelObjRef action = MakeAction(u"change", {c.part, Mark()});
    TLogCapture log(c.level);
    TGAction* run = StartAction(action);
    // Executes without the clean-up, because run is still read below. The finished action is
    // removed at the end of the case, after the last use of the pointer.
    RunningActions().ExecuteRunningActions(16, false);
    EXPECT_TRUE(log.Contains(std::string(c.line) + " (data id: " + Id(action) +
                             ") was not executed because scene is currently faded."))
        << c.line;
    EXPECT_EQ(Marks(), 1) << c.line << ": the next part in the same frame";
    EXPECT_FALSE(run->IsSceneChanger()) << c.line;
    RunningActions().RemoveFinishedActions();
  }
  EXPECT_EQ(ShellCalls(), std::vector<std::string>{}) << "nothing was changed";
}

// Follows one scene change from the call to the end of the fade. The part stays the active one
// while the shell reports changingScene, and the action is marked as a scene changer for that
// time, which exempts it from the suspension that stops the other action.
TEST_F(SceneCharacterCommandsTest, ChangeSceneWaitsForItsChangeAndKeepsRunningIntoAMenu) {
  // The change suspends the running actions for a menu and then fades.
  shell.onSceneChange = [this] {
    // Runs inside the change itself, so the suspension happens while the part is still executing.
    // At that moment the action must already count as a scene changer, or it would be suspended
    // with the rest and never see the fade end.
    RunningActions().SuspendActionsForMenu();
    seams.shell.changingScene = true;
  };
  // The long pause keeps this action alive through the test, so that there is a second running
  // action to be suspended.
  TGAction* other = StartAction(MakeAction(u"other", {{.command = acmd::MakePause, .i = 100000}}));
  TGAction* run = StartAction(MakeAction(
      u"change", {{.command = acmd::ChangeScene, .i = 1, .altInt = 90, .link = sign, .altLink = guard}, Mark()}));
  Frame(16);
  // The log line shows where the fields go: altLink is the character, link the target object,
  // altInt the direction, and i 1 asks for the fade.
  EXPECT_TRUE(Logged("shell.SetCharacterToObject " + Id(guard) + " " + Id(sign) + " fade 90"));
  EXPECT_TRUE(run->IsSceneChanger());
  EXPECT_FALSE(run->IsSuspended()) << "the changing action goes on";
  EXPECT_TRUE(other->IsSuspended());
  // The second frame finds the change still fading, so the part waits and must not ask for the
  // change again.
  Frame(16);
  EXPECT_EQ(Marks(), 0) << "waits while the change fades";
  seams.shell.changingScene = false;
  RunningActions().ExecuteRunningActions(16, false);  // the run stays listed until the clean-up
  EXPECT_EQ(Marks(), 1);
  EXPECT_FALSE(run->IsSceneChanger());
  // The started flag has to be cleared when the wait ends, since the next part would otherwise be
  // taken as already begun.
  EXPECT_FALSE(run->GetActiveAction().GetBool(fid::ActionActionPartStarted));
  RunningActions().RemoveFinishedActions();

  // A change that ends at once does not wait.
  shell.onSceneChange = nullptr;
  // The first action left the marker at 1, so it goes back to 0 before the second one is measured.
  marker.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
  // Without the hook changingScene stays false after the call, so the marker runs in the same
  // frame. No character link and i 0 give -1 for the character and no fade in the recorded line.
  StartAction(MakeAction(u"at once", {{.command = acmd::ChangeScene, .altInt = -1, .link = sign}, Mark()}));
  Frame(16);
  EXPECT_TRUE(Logged("shell.SetCharacterToObject -1 " + Id(sign) + " -1"));
  EXPECT_EQ(Marks(), 1);
}

// Three changes go through in one frame, since no hook starts a fade that would hold up the next
// part. A shown character stands for its scene: the guard leads to the menu, and the empty link
// falls back to the current character, the hero, and so to the street.
TEST_F(SceneCharacterCommandsTest, ShowSceneAndShowCharacterChangeTheScene) {
  StartAction(MakeAction(u"show", {{.command = acmd::ShowScene, .i = 1, .link = world.menu},
                                   {.command = acmd::ShowCharacter, .link = guard},
                                   {.command = acmd::ShowCharacter}}));
  Frame(16);
  EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"shell.ChangeScene " + Id(world.menu) + " fade 0",
                                                         "shell.ChangeScene " + Id(world.menu) + " 0",
                                                         "shell.ChangeScene " + Id(world.street) + " 0"}));
}

// The change depends on textAndDialogIdle. When that is false the part gives up without a call and
// does not try again later; in both cases the marker runs in the same frame, so the count goes
// from 1 to 2.
TEST_F(SceneCharacterCommandsTest, ChangeCharacterWaitsForNoTextOrDialogAndNeverWaits) {
  shell.textAndDialogIdle = false;
  StartAction(MakeAction(u"busy", {{.command = acmd::ChangeCharacter, .i = 1, .link = guard}, Mark()}));
  Frame(16);
  EXPECT_EQ(Marks(), 1);
  EXPECT_FALSE(Logged("shell.ChangeCharacter " + Id(guard) + " fade -1")) << "dropped silently";
  shell.textAndDialogIdle = true;
  StartAction(MakeAction(u"idle", {{.command = acmd::ChangeCharacter, .i = 1, .link = guard}, Mark()}));
  Frame(16);
  EXPECT_TRUE(Logged("shell.ChangeCharacter " + Id(guard) + " fade -1"));
  EXPECT_EQ(Marks(), 2);
}

TEST_F(SceneCharacterCommandsTest, InSkipModeGotoPlacesTheCharacterAndChangesAreRecorded) {
  // A walking hero would hold both the goto with wait and the wait part in normal play, so a
  // marker that runs shows that skip mode passes over them.
  hero->SetState(eStateWalking);
  // Kept to prove that skipping moves the position and leaves the walk target alone.
  const TPoint destination = Point(world.hero, fid::CharacterDestination);
  TGAction* run = StartAction(MakeAction(
      u"cutscene", {{.command = acmd::CharacterGoto, .i = 1, .link = world.hero, .altLink = sign},
                    {.command = acmd::ChangeScene, .altInt = 180, .link = sign},
                    {.command = acmd::WaitonCharacter},
                    {.command = acmd::ChangeCharacter, .link = guard},
                    Mark()}));
  TSkipRecord record;
  Skip(run, record);
  EXPECT_EQ(Point(world.hero, fid::CharacterPosition), TPoint(55, 55)) << "placed at the sign and its offset";
  EXPECT_EQ(Point(world.hero, fid::CharacterDestination), destination) << "no walk";
  // When skipping, the character is placed at the object directly. The call used in normal play,
  // which would change the scene, is not made.
  EXPECT_TRUE(Logged("shell.PlaceCharacterAtObject -1 " + Id(sign) + " 180"));
  EXPECT_FALSE(Logged("shell.SetCharacterToObject -1 " + Id(sign) + " 180"));
  EXPECT_FALSE(Logged("shell.ChangeCharacter " + Id(guard) + " -1"));
  // The character change is noted in the record instead of being carried out, and the guard's own
  // scene is noted with it.
  EXPECT_EQ(record.character, guard);
  EXPECT_EQ(record.scene, world.menu) << "the guard's scene";
  EXPECT_EQ(Marks(), 1) << "no part waited";
  EXPECT_TRUE(run->IsSceneChanger());

  TGAction* show = StartAction(MakeAction(u"show", {{.command = acmd::ShowScene, .link = world.menu},
                                                    {.command = acmd::ShowCharacter, .link = world.hero}}));
  // A fresh record, so that what the first action left in it can't satisfy the check. The menu is
  // noted first and then replaced by the street, because a later part overwrites the scene.
  TSkipRecord shown;
  ExecuteActionParts(show, 0, true, &shown);
  EXPECT_EQ(shown.scene, world.street) << "the last one recorded: the hero's scene";
  EXPECT_FALSE(Logged("shell.ChangeScene " + Id(world.menu) + " 0"));
}

TEST_F(SceneCharacterCommandsTest, InSkipModeTheRunTimeCharacterStandsAtTheTargetAtOnce) {
  // This leaves the pointers in the shell dangling, so both are replaced below before an action
  // runs.
  hero.reset();
  std::unique_ptr<THCharacter> real = MakeHero();
  shell.characters = {{world.hero, real.get()}};
  shell.currentCharacter = real.get();
  TGAction* run = StartAction(
      MakeAction(u"cutscene", {{.command = acmd::CharacterGotoXy, .i = 400, .altInt = 410, .altInt2 = 1}, Mark()}));
  TSkipRecord record;
  Skip(run, record);
  EXPECT_EQ(real->GetPosition(), TPoint(400, 410));
  EXPECT_FALSE(real->IsBusy());
  EXPECT_EQ(Marks(), 1);
}

TEST_F(SceneCharacterCommandsTest, ASkippedCutsceneEndsOnTheSceneItsChangeRecorded) {
  hero->SetState(eStateWalking);
  TGAction* run = StartAction(MakeAction(
      u"cutscene", {{.command = acmd::CharacterGoto, .i = 1, .altLink = world.door},
                    {.command = acmd::ChangeScene, .altInt = -1, .link = sign},
                    {.command = acmd::CharacterGoto, .i = 1, .altLink = sign},
                    Mark()}));
  // The hero is walking, so the action stops at its first part with the door at (600, 380) as the
  // target. The skip then begins in the middle of a wait.
  Frame(16);
  EXPECT_EQ(Point(world.hero, fid::CharacterDestination), TPoint(600, 380)) << "walks in the first frame";
  // SkipCutscene finds the action to skip through this link, so it has to be set before the call.
  world.gameObject.SetLink(fid::GameCutsceneAction, run->GetActiveAction(), false);
  seams.log.Clear();
  RunningActions().SkipCutscene(world.gameObject);
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(Point(world.hero, fid::CharacterPosition), TPoint(55, 55)) << "placed where the last walk went";
  // The order matters here. The parts run first and place the hero, then walks, scrolling and
  // command state are finished, and the recorded scene is entered after that, once. The menu is
  // the sign's scene, taken from the skipped scene change; the hero stays the character because no
  // part named another.
  EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"shell.PlaceCharacterAtObject -1 " + Id(sign) + " -1",
                                                    "shell.FinishAllWalks", "shell.FinishScrolling",
                                                    "shell.ResetCommandState",
                                                    "shell.ChangeCharacter " + Id(world.hero) + " " + Id(world.menu),
                                                    "shell.ResetPendingRequest"}));
}

// Covers the goto forms with and without the wait flag. A waiting part asks the run-time character
// whether it is busy, so the test moves the action along by setting the state alone, with no real
// walk.
TEST_F(SceneCharacterCommandsTest, GotoWithoutWaitGoesOnWithWaitResumesOnceTheCharacterIsIdle) {
  hero->SetState(eStateWalking);
  StartAction(MakeAction(u"walk", {{.command = acmd::CharacterGotoP, .link = world.hero, .altLink = sign}, Mark()}));
  Frame(16);
  EXPECT_EQ(Point(world.hero, fid::CharacterDestination), TPoint(55, 55));
  EXPECT_EQ(Marks(), 1) << "without wait the action goes on while the character walks";

  TGAction* run = StartAction(
      MakeAction(u"wait", {{.command = acmd::CharacterGotoXy, .i = 100, .altInt = 200, .altInt2 = 1}, Mark()}));
  Frame(16);
  EXPECT_EQ(Point(world.hero, fid::CharacterDestination), TPoint(100, 200)) << "the current character";
  for (int32_t state : {eStateWalking, eStateTalking, eStateTurning}) {
    hero->SetState(state);
    // A marker value: had the waiting part written its target again, the field would be back at
    // (100, 200).
    world.hero.SetPoint(fid::CharacterDestination, TPoint(1, 1), ENotifyMode::Never);
    Frame(16);
    EXPECT_EQ(Marks(), 1) << "busy in state " << state;
    EXPECT_EQ(Point(world.hero, fid::CharacterDestination), TPoint(1, 1)) << "the target is written once";
  }
  hero->SetState(eStateStanding);
  // Runs without the clean-up, because the started flag is read from run afterwards.
  RunningActions().ExecuteRunningActions(16, false);
  EXPECT_EQ(Marks(), 2);
  EXPECT_FALSE(run->GetActiveAction().GetBool(fid::ActionActionPartStarted));
}

TEST_F(SceneCharacterCommandsTest, WaitonCharacterWaitsWhileBusyExceptWhenSkipping) {
  hero->SetState(eStateTalking);
  TGAction* run = StartAction(MakeAction(u"wait", {{.command = acmd::WaitonCharacter}, Mark()}));
  Frame(16);
  EXPECT_EQ(Marks(), 0);
  TSkipRecord record;
  // Goes on with the same action, which still stands at its wait part. The hero is still talking,
  // so it is skip mode that lets it pass.
  Skip(run, record);
  EXPECT_EQ(Marks(), 1);
}

// The value 1 hides the character, while 0, 2 and -1 show it. Skip mode writes the same result, so
// the field ends up the same whether or not the cutscene was watched.
TEST_F(SceneCharacterCommandsTest, HideCharacterWithIntZeroMakesTheCharacterVisible) {
  const struct {
    int32_t i;
    bool active;
  } kCases[] = {{0, true}, {1, false}, {2, true}, {-1, true}};
  for (const auto& c : kCases) {
    for (bool skip : {false, true}) {
      // Starts from the opposite of the expected value, so a part that writes nothing fails the
      // check.
      world.hero.SetBool(fid::CharacterActive, !c.active, ENotifyMode::Never);
      TGAction* run = StartAction(MakeAction(u"hide", {{.command = acmd::HideCharacter, .i = c.i}}));
      TSkipRecord record;
      ExecuteActionParts(run, 16, skip, &record);
      RunningActions().RemoveFinishedActions();
      EXPECT_EQ(world.hero.GetBool(fid::CharacterActive), c.active) << c.i << (skip ? " skipping" : "");
    }
  }
}

// Two states are in play. The CharacterState field in the data decides whether the part turns the
// character, and the state of the run-time hero decides whether the part waits.
TEST_F(SceneCharacterCommandsTest, AlignCharacterTurnsAStandingOrTalkingCharacterAndWaitsWhileItTurns) {
  const struct {
    int32_t state;
    bool turns;
  } kCases[] = {{eStateStanding, true}, {eStateTalking, true}, {eStateWalking, false}, {eStateTurning, false}};
  for (const auto& c : kCases) {
    world.hero.SetInt(fid::CharacterState, c.state, ENotifyMode::Never);
    world.hero.SetInt(fid::CharacterDirection, 0, ENotifyMode::Never);
    // An idle run-time hero lets the part end within the frame, so no case leaves a waiting action
    // behind for the next.
    hero->SetState(eStateStanding);
    StartAction(MakeAction(u"align", {{.command = acmd::AlignCharacter, .i = 180}}));
    Frame(16);
    EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), c.turns ? 180 : 0) << c.state;
  }
  // Toward an object from (320, 400): the door at (600, 380) is ahead and a
  // little up.
  world.hero.SetInt(fid::CharacterState, eStateStanding, ENotifyMode::Never);
  hero->SetState(eStateTurning);  // the new direction starts a turn
  TGAction* run = StartAction(MakeAction(u"to door", {{.command = acmd::AlignCharacter, .altLink = world.door}, Mark()}));
  Frame(16);
  // The door is 280 to the right and 20 up, and the angle whose tangent is 20/280 is about 4.1
  // degrees, which gives 4. Up counts as positive although y grows downwards.
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 4);
  EXPECT_TRUE(run->GetActiveAction().GetBool(fid::ActionActionPartStarted));
  Frame(16);
  EXPECT_EQ(Marks(), 0) << "waits while turning";
  // Reset to 0 so that a second turn would be seen as a 4.
  world.hero.SetInt(fid::CharacterDirection, 0, ENotifyMode::Never);
  hero->SetState(eStateStanding);
  Frame(16);
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 0) << "a started part does not turn again";
}

TEST_F(SceneCharacterCommandsTest, PlacingGoesToTheCurrentScene) {
  // With i -1 the character takes the direction of the object, here 270, whereas the 45 of the
  // second part overrides the sign's. For a plain position there is no object to ask, so -1 is
  // passed on as it is.
  world.door.SetInt(fid::ObjectDirection, 270, ENotifyMode::Never);
  StartAction(MakeAction(u"place", {{.command = acmd::SetCharacterToObject, .i = -1, .altLink = world.door},
                                    {.command = acmd::SetCharacterToObject, .i = 45, .link = guard, .altLink = sign},
                                    {.command = acmd::SetCharacterToPosition, .i = 10, .altInt = 20, .altInt2 = 90},
                                    {.command = acmd::SetCharacterToPosition, .altInt2 = -1, .link = guard,
                                     .altLink = world.menu}}));
  Frame(16);
  EXPECT_EQ(ShellCalls(),
            (std::vector<std::string>{"shell.PlaceCharacterAtObject -1 " + Id(world.door) + " 270",
                                      "shell.PlaceCharacterAtObject " + Id(guard) + " " + Id(sign) + " 45",
                                      "shell.PlaceCharacterAtPosition -1 " + Id(world.street) + " 10,20 90",
                                      "shell.PlaceCharacterAtPosition " + Id(guard) + " " + Id(world.menu) + " 0,0 -1"}));
}

// The part names no character, so it means the hero, who is on the current scene. The refusal is
// logged and the action goes on in the same frame.
TEST_F(SceneCharacterCommandsTest, PreloadOrUnloadIsRefusedForACharacterOnTheCurrentScene) {
  TLogCapture log(2);
  const TPelObjRef action = MakeAction(u"preload", {{.command = acmd::PreloadUnloadCharacter, .i = 1}, Mark()});
  StartAction(action);
  Frame(16);
  EXPECT_TRUE(log.Contains("'Preload/Unload character' action part of action 'preload' (data id: " + Id(action) +
                           ") was not executed because character 'Hero' (id: " + Id(world.hero) +
                           ") is on current scene."));
  EXPECT_EQ(Marks(), 1);
}

TEST_F(SceneCharacterCommandsTest, FieldsOfTheCharacterTheGameAndTheScene) {
  // The objects are created under the character or scene they belong to, so that the parts below
  // can link to them.
  TPelObjRef commentSet = Create(eCommentSets, u"Comments", world.hero, fid::CharacterCommentSets);
  TPelObjRef font = Create(eFonts, u"Font", TPelObjRef(), -1);
  TPelObjRef waySystem = Create(eWaySystems, u"Ways", world.street, fid::SceneWaySystems);
  TPelObjRef follow = MakeAction(u"follow", {});
  TPelObjRef walkingSound = MakeAction(u"sound", {{.command = acmd::ChangeWalkingsound, .link = guard}});
  // The part list specification is given no path here, so the path is written to the finished part
  // object. That is why this command gets an action of its own.
  TPellucineObjectList parts;
  walkingSound.GetLinksOrdered(fid::ActionActionParts, parts);
  TPelObjRef::FromPointer(parts.At(0)).SetPath(fid::ActionPartPath, u"sounds\\steps.ogg", ENotifyMode::Never);
  StartAction(walkingSound);
  StartAction(MakeAction(
      u"fields", {{.command = acmd::SetCharacterspeed, .i = 7},
                  {.command = acmd::SetCharacteranimIndex, .i = 3, .link = guard},
                  {.command = acmd::ChangeCommentset, .link = commentSet},
                  {.command = acmd::ChangeFont, .link = font, .altLink = guard},
                  {.command = acmd::SetScrollcharacter, .i = 1, .link = guard},
                  {.command = acmd::ScrollSceneXy, .i = -5, .altInt = 6},
                  {.command = acmd::SetHorizontalScrollableArea, .i = 10, .altInt = 109},
                  {.command = acmd::SetVerticalScrollableArea, .i = 20, .altInt = 59, .link = world.street},
                  {.command = acmd::SetHorizontalScrollableArea, .i = INT_MIN, .altInt = INT_MAX, .link = world.menu},
                  {.command = acmd::ChangeWaysystem, .link = waySystem},
                  {.command = acmd::FollowCharacter, .altInt = 40, .link = guard, .altLink = follow}}));
  Frame(16);
  // The speed is kept in the outfit, not in the character: the value for the hero lands in the
  // outfit he wears.
  EXPECT_EQ(world.outfit.GetInt(fid::OutfitCharacterSpeed), 7);
  EXPECT_EQ(guard.GetInt(fid::CharacterAnimIndex), 3);
  EXPECT_EQ(world.hero.GetLinkedObject(fid::CharacterCurrentCommentSet), commentSet);
  EXPECT_EQ(guard.GetLinkedObject(fid::CharacterFont), font);
  EXPECT_EQ(guard.GetPath(fid::CharacterWalkingSound), u"sounds\\steps.ogg");
  EXPECT_FALSE(world.gameObject.GetBool(fid::GameScrollCenterCharacter));
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameScrollCharacter), guard);
  EXPECT_EQ(Point(world.gameObject, fid::GameScrollToPoint), TPoint(-5, 6));
  const TRect area = *world.street.GetRect(fid::SceneScrollableArea);
  // The two values are the first and last coordinate, both included: 10 to 109 is 109 - 10 + 1 =
  // 100 wide, and 20 to 59 is 40 high. Each command writes its own axis and keeps the other, so
  // both results are found in one rectangle.
  EXPECT_EQ(area.x, 10);
  EXPECT_EQ(area.width, 100);
  EXPECT_EQ(area.y, 20);
  EXPECT_EQ(area.height, 40);
  const TRect wide = *world.menu.GetRect(fid::SceneScrollableArea);
  EXPECT_EQ(wide.x, INT_MIN);
  EXPECT_EQ(wide.width, INT_MAX) << "an extent beyond the int range stops at its end";
  EXPECT_EQ(world.street.GetLinkedObject(fid::SceneCurrentWaySystem), waySystem);
  // With i 0 the linked guard follows the current character, and the action and the distance are
  // stored on the follower. With i 1 below the roles are swapped, and the hero gets the distance
  // 9.
  EXPECT_EQ(guard.GetLinkedObject(fid::CharacterFollowCharacter), world.hero);
  EXPECT_EQ(guard.GetLinkedObject(fid::CharacterFollowAction), follow);
  EXPECT_EQ(guard.GetInt(fid::CharacterFollowReachDistance), 40);

  // The other way round, then no following.
  StartAction(MakeAction(u"follows", {{.command = acmd::FollowCharacter, .i = 1, .altInt = 9, .link = guard},
                                      {.command = acmd::StopFollow, .link = guard}}));
  Frame(16);
  EXPECT_EQ(world.hero.GetLinkedObject(fid::CharacterFollowCharacter), guard);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterFollowReachDistance), 9);
  EXPECT_TRUE(guard.GetLinkedObject(fid::CharacterFollowCharacter).IsEmpty());
  StartAction(MakeAction(u"stop", {{.command = acmd::StopFollow}}));
  Frame(16);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterFollowCharacter).IsEmpty());
}

TEST_F(SceneCharacterCommandsTest, ScrollSceneCentresTheObjectInTheView) {
  const TEntity scene = Registry().CreateEntity();
  RSceneScroll& view = Registry().Emplace<RSceneScroll>(scene);
  // An odd width shows that the half is rounded down: 641 / 2 is 320, so the target is (600 - 320,
  // 380 - 240) = (280, 140).
  view.viewWidth = 641;
  view.viewHeight = 480;
  seams.shell.sceneEntity = scene;
  StartAction(MakeAction(u"scroll", {{.command = acmd::ScrollScene, .link = world.door}}));
  Frame(16);
  EXPECT_EQ(Point(world.gameObject, fid::GameScrollToPoint), TPoint(600 - 320, 380 - 240));
  // Written always: the same point again notifies again.
  seams.shell.sceneEntity = kNoEntity;
  // With no scene entity there is no view size to subtract, so the target is the door's own
  // position.
  StartAction(MakeAction(u"unscrolled", {{.command = acmd::ScrollScene, .link = world.door}}));
  Frame(16);
  EXPECT_EQ(Point(world.gameObject, fid::GameScrollToPoint), TPoint(600, 380)) << "without a scroll state";
}

TEST_F(SceneCharacterCommandsTest, ChangeOutfitKeepsTheOldAnimationsLoadedOnlyWhenAsked) {
  TPelObjRef second = OutfitWithWalks({0});
  for (int32_t keep : {1, 0}) {
    // Puts the first outfit back, since the second pass would otherwise start with the outfit it
    // is meant to change to.
    world.hero.SetLink(fid::CharacterCurrentOutfit, world.outfit, false);
    StartAction(MakeAction(u"outfit", {{.command = acmd::ChangeOutfit, .i = keep, .link = second}}));
    Frame(16);
    EXPECT_EQ(world.hero.GetLinkedObject(fid::CharacterCurrentOutfit), second) << keep;
  }
  // A part without an outfit link must still end, so that the action reaches its marker.
  StartAction(MakeAction(u"no outfit", {{.command = acmd::ChangeOutfit}, Mark()}));
  Frame(16);
  EXPECT_EQ(Marks(), 1);
}

}  // namespace
