// The running-animation list: showing with owner keys, hiding, preloading
// and unloading, the per-frame update with its hooks and end actions, the
// menu freeze, the savegame round trip and the developer listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/MemoryBuffer.h"
#include "storage/internal/ProjectBinaryReader.h"
#include "storage/internal/ProjectBinaryWriter.h"
#include "tests/foundation/LogCapture.h"
#include "tests/scene/AnimationTestSupport.h"

namespace {

using animation_test::TAnimationFixture;

// Adds two things to the animation fixture: tracing for animations switched on for each test's
// length, and a view of the Lua call log cut down to the stopped hook. The running list is reached
// through free functions, not through a list object, so a test that brings in a second world has
// to empty the list before that world is destroyed.
class RunningAnimationsTest : public TAnimationFixture {
 protected:
  // The body runs after traceScope has been constructed, and the destructor's body runs before it
  // is destroyed, so both writes to the flags fall inside the scope's lifetime.
  RunningAnimationsTest() { TraceFlags().bits = TTraceFlags::kAnimation; }
  ~RunningAnimationsTest() override { TraceFlags().bits = 0; }

  // The stopped hook's calls, "<name> <ActiveAnimation id>".
  std::vector<std::string> HookCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : seams.log.Calls()) {
      // 30 is the length of the prefix with its closing space, so what remains is the hook's name
      // and the object id.
      if (call.starts_with("lua.CallLuaFunctionWithObject ")) calls.push_back(call.substr(30));
    }
    return calls;
  }

  TProcessWideScope<TTraceFlags> traceScope;
};

// MakeAnimation takes the name, the number of frames and the number of loops; 0 loops repeats
// until something hides the animation, so nothing here ends by itself. The second argument of
// ShowAnimation is the owner key, and -1 registers none.
TEST_F(RunningAnimationsTest, ShowingTwiceGivesTheSameInstanceAndTheLastOwnersHideRemovesIt) {
  TLogCapture log(2);
  TraceFlags().bits = TTraceFlags::kAnimation;
  TPelObjRef data = MakeAnimation(u"Wave", 3, 0);
  TGAnimation* first = ShowAnimation(data, 5, false, 100.0f, -1);
  ASSERT_NE(first, nullptr);
  // A second show adds no second entry: it returns the running instance and appends the new key,
  // so the owners read 5, 7 in the order of the calls.
  EXPECT_EQ(ShowAnimation(data, 7, false, 100.0f, -1), first);
  EXPECT_EQ(log.Count("Animation is already running: \"Wave\""), 1);
  EXPECT_EQ(first->GetOwners(), (std::vector<uint32_t>{5, 7}));

  // Hiding for an owner first takes that key off. Key 7 is left, so the entry stays in the list
  // and first remains a valid pointer for the checks below.
  HideAnimationForOwner(first, 5);
  EXPECT_EQ(log.Count("not hidden because there are still other owners"), 1);
  EXPECT_EQ(FindRunningAnimation(data), first);
  HideAnimationForOwner(first, 99);  // never registered: 7 still owns it
  EXPECT_EQ(FindRunningAnimation(data), first);
  // With 7 gone the owner list is empty and the entry is removed. From here first must not be
  // used; only the lookup by data is.
  HideAnimationForOwner(first, 7);
  EXPECT_EQ(FindRunningAnimation(data), nullptr);

  // Without owners, any key removes it.
  TGAnimation* lone = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(lone, nullptr);
  HideAnimationForOwner(lone, 3);
  EXPECT_EQ(GetRunningAnimationCount(), 0);
}

TEST_F(RunningAnimationsTest, AnimationWithoutFramesIsRefusedAndEmptyHandlesAreIgnored) {
  TLogCapture log(1);
  // An animation with 0 frames has nothing to step through, so the show is turned down with a log
  // line and a null result, and no entry is left behind.
  EXPECT_EQ(ShowAnimation(MakeAnimation(u"Empty", 0, 0), -1, false, 100.0f, -1), nullptr);
  EXPECT_EQ(log.Count("Animation has no frames: \"Empty\""), 1);
  EXPECT_EQ(ShowAnimation(TPelObjRef(), -1, false, 100.0f, -1), nullptr);
  // Preloading would normally add an entry even though nothing plays; the count of 0 below shows
  // that an empty handle adds none.
  PreloadAnimation(TPelObjRef());
  UnloadAnimation(TPelObjRef());
  EXPECT_EQ(GetRunningAnimationCount(), 0);
}

// A preloaded animation has an entry in the list before it is shown. Its instance and its
// ActiveAnimation are then reused by each show until it is unloaded.
TEST_F(RunningAnimationsTest, APreloadedAnimationWaitsBetweenShowsAndUnloadingDeletesItWhilePlaying) {
  TPelObjRef data = MakeAnimation(u"Door opens", 2, 1);
  PreloadAnimation(data);
  TGAnimation* preloaded = FindRunningAnimation(data);
  ASSERT_NE(preloaded, nullptr);
  EXPECT_TRUE(preloaded->IsInactive());
  // Kept to prove after the second show that the ActiveAnimation is still the same object and was
  // not created anew.
  const int32_t activeId = preloaded->GetActiveObject().GetIdLink().objectId;

  EXPECT_EQ(ShowAnimation(data, -1, false, 100.0f, -1), preloaded);
  EXPECT_FALSE(preloaded->IsInactive());
  // Two frames at 100 ms and one loop end on the second update. The other three check that an
  // ended, preloaded entry stays quietly in the list instead of starting over or being cleaned up.
  for (int32_t i = 0; i < 5; ++i) UpdateRunningAnimations(100);
  ASSERT_EQ(FindRunningAnimation(data), preloaded);  // ended, kept
  EXPECT_TRUE(preloaded->IsInactive());
  EXPECT_TRUE(preloaded->IsPreloaded());

  EXPECT_EQ(ShowAnimation(data, -1, false, 100.0f, -1), preloaded);
  EXPECT_EQ(preloaded->GetActiveObject().GetIdLink().objectId, activeId);
  // The animation has just been shown again and is on its first pass, so this unloads a playing
  // entry, which goes at once rather than at its end.
  UnloadAnimation(data);
  EXPECT_EQ(FindRunningAnimation(data), nullptr);
  EXPECT_EQ(GetRunningAnimationCount(), 0);
}

// Both animations link the same end action, so the started list alone tells whether a stop ran it.
// "Ends" has one loop and stops by itself; "Hidden" repeats and stops only when it is hidden.
TEST_F(RunningAnimationsTest, TheEndActionStartsOnceOnTheNaturalEndAndNotOnAHide) {
  SetAnimationStoppedHook(u"onStopped");
  TPelObjRef action = world.Game().CreateObject(eActions, world.door, fid::ObjectActions, false);
  action.SetName(u"After");
  TPelObjRef ends = MakeAnimation(u"Ends", 2, 1);
  ends.SetLink(fid::AnimationAction, action, false);
  TPelObjRef hidden = MakeAnimation(u"Hidden", 2, 0);
  hidden.SetLink(fid::AnimationAction, action, false);
  ASSERT_NE(ShowAnimation(ends, -1, false, 100.0f, -1), nullptr);
  ASSERT_NE(ShowAnimation(hidden, -1, false, 100.0f, -1), nullptr);
  // "Ends" is over after two of the ten updates. The other eight would show a second start of the
  // action or a second hook call if the ended entry were handled again.
  for (int32_t i = 0; i < 10; ++i) UpdateRunningAnimations(100);
  EXPECT_EQ(actions.started, (std::vector<std::u16string>{u"After"}));
  EXPECT_EQ(HookCalls().size(), 1u);
  EXPECT_EQ(FindRunningAnimation(ends), nullptr);
  // A hide without an owner key. It stops the animation and calls the hook, but the action belongs
  // to the natural end, so the number of started actions stays at 1.
  HideAnimation(hidden);
  EXPECT_EQ(actions.started.size(), 1u);
  EXPECT_EQ(HookCalls().size(), 2u);  // the hook runs on a hide too
  EXPECT_TRUE(seams.log.Contains("hook AnimationStoppedHook"));
}

// The order of the shows matters: "Ends" stops first, its hook hides the entry after it, and
// "Last" stands behind both. If the hide took the entry out of the list at once, the walk could
// jump over "Last" or go on with a deleted instance.
TEST_F(RunningAnimationsTest, AHookThatHidesAnotherEntryDuringTheUpdateSkipsNoneAndFreesNoneInUse) {
  TPelObjRef ends = MakeAnimation(u"Ends", 1, 1);
  TPelObjRef victim = MakeAnimation(u"Victim", 3, 0);
  TPelObjRef last = MakeAnimation(u"Last", 3, 0);
  TGAnimation* endsInstance = ShowAnimation(ends, -1, false, 100.0f, -1);
  TGAnimation* victimInstance = ShowAnimation(victim, -1, false, 100.0f, -1);
  TGAnimation* lastInstance = ShowAnimation(last, -1, false, 100.0f, -1);
  ASSERT_TRUE(endsInstance && victimInstance && lastInstance);
  // Copied before the update, because the instance of "Ends" is gone once the clean-up has run.
  // The hook compares against this copy.
  const TLink endsLink = endsInstance->GetActiveObject().GetIdLink();
  SetAnimationStoppedHook(u"onStopped");
  int32_t hides = 0;
  seams.lua.onCallWithObject = [&](std::string_view, const TPelObjRef& object) {
    // Hiding "Victim" calls the hook again from inside this one, for another object. The link test
    // lets that inner call pass without a second hide, and as it comes first, hides counts only
    // the calls made for "Ends".
    if (object.GetIdLink().IsEqual(endsLink) && hides++ == 0) {
      HideAnimation(victim);
      // Shown again in the same frame: the ended entry waits for the
      // clean-up, so nothing is shown.
      EXPECT_EQ(ShowAnimation(victim, -1, false, 100.0f, -1), nullptr);
    }
  };
  UpdateRunningAnimations(100);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(lastInstance->GetCurrentSpriteIndex(), 1);  // not skipped
  EXPECT_EQ(FindRunningAnimation(victim), nullptr);
  EXPECT_EQ(FindRunningAnimation(ends), nullptr);
  // Both ended entries were removed after the walk, "Ends" by its natural end and "Victim" by the
  // hide, which leaves "Last" with its instance unchanged.
  EXPECT_EQ(GetRunningAnimationCount(), 1);
  EXPECT_EQ(FindRunningAnimation(last), lastInstance);
}

// The entries hold the animations' step state: entries added by a hook
// during the update (the list grows and moves) and the clean-up after it
// (the rest move up) leave every animation at its own frame, in the instance
// and in its ActiveAnimation's field.
TEST_F(RunningAnimationsTest, EntriesAddedAndRemovedDuringTheUpdateLeaveEveryAnimationAtItsFrame) {
  TPelObjRef ends = MakeAnimation(u"Ends", 1, 1);
  std::vector<TPelObjRef> kept;
  std::vector<TPelObjRef> added;
  // Five endless animations of three frames, shown right after "Ends", so they move up one place
  // when its entry is removed.
  for (int32_t i = 0; i < 5; ++i) kept.push_back(MakeAnimation(u"Kept" + std::u16string(1, char16_t(u'0' + i)), 3, 0));
  // The suffix is one character counted up from '0'. For i = 39 it is 48 + 39 = 87, the letter W,
  // so all 40 names differ.
  for (int32_t i = 0; i < 40; ++i) added.push_back(MakeAnimation(u"Added" + std::u16string(1, char16_t(u'0' + i)), 4, 0));
  ASSERT_NE(ShowAnimation(ends, -1, false, 100.0f, -1), nullptr);
  for (const TPelObjRef& animation : kept) ASSERT_NE(ShowAnimation(animation, -1, false, 100.0f, -1), nullptr);
  SetAnimationStoppedHook(u"onStopped");
  // "Ends" is the only animation here with a last loop, so the hook runs once, in the first
  // update, while the list is being walked.
  seams.lua.onCallWithObject = [&](std::string_view, const TPelObjRef&) {
    for (const TPelObjRef& animation : added) ShowAnimation(animation, -1, false, 100.0f, -1);
  };
  // Compares the frame in two places, the instance and the field of its ActiveAnimation, since a
  // moved entry could leave one of them behind. The ASSERT returns from this lambda only, so the
  // test itself goes on after a failure.
  auto expectFrames = [&](const std::vector<TPelObjRef>& animations, int32_t index) {
    for (const TPelObjRef& animation : animations) {
      const TGAnimation* instance = FindRunningAnimation(animation);
      ASSERT_NE(instance, nullptr);
      EXPECT_EQ(instance->GetCurrentSpriteIndex(), index);
      EXPECT_EQ(instance->GetActiveObject().GetInt(fid::AnimationCurrentSpriteIndex), index);
    }
  };
  // The first entry ends and its hook adds 40 entries, which this walk steps
  // too (it reads the list's length again).
  UpdateRunningAnimations(100);
  // 5 kept and 40 added; "Ends" has already been cleaned up.
  EXPECT_EQ(GetRunningAnimationCount(), 45);
  expectFrames(kept, 1);
  expectFrames(added, 1);
  UpdateRunningAnimations(100);
  expectFrames(kept, 2);
  expectFrames(added, 2);
  // Third step: the kept ones have three frames and wrap from 2 to 0, while the added ones have
  // four and reach 3. An entry stepped twice or not at all would show a different index.
  UpdateRunningAnimations(100);
  expectFrames(kept, 0);
  expectFrames(added, 3);
}

// Three animations run, but only the preloaded one and the one marked as started by the user
// belong in a savegame. "Engine" is there to be left out.
TEST_F(RunningAnimationsTest, ASavegameKeepsPreloadedAndUserStartedAnimationsAtTheirFrameAndLoop) {
  TPelObjRef preloaded = MakeAnimation(u"Preloaded", 3, 0);
  TPelObjRef user = MakeAnimation(u"User", 5, 3);
  TPelObjRef engine = MakeAnimation(u"Engine", 3, 0);
  PreloadAnimation(preloaded);
  TGAnimation* userInstance = ShowAnimation(user, -1, false, 100.0f, -1);
  ASSERT_NE(userInstance, nullptr);
  userInstance->SetStartedByUser(true);
  ASSERT_NE(ShowAnimation(engine, -1, false, 100.0f, -1), nullptr);
  // Five steps finish the first pass of the five frames and two more reach frame 2 of the second
  // pass. The 40 ms after that are too short for another step and stay as elapsed time, which must
  // survive the savegame too.
  for (int32_t i = 0; i < 7; ++i) UpdateRunningAnimations(100);
  UpdateRunningAnimations(40);
  ASSERT_EQ(userInstance->GetCurrentSpriteIndex(), 2);
  ASSERT_EQ(userInstance->GetActiveObject().GetInt(fid::AnimationLoops), 2);
  // An ActiveAnimation left without an instance is not written.
  TPelObjRef orphan = world.Game().CreateActiveObject(eActiveAnimations, engine);
  orphan.ClearLink(fid::AnimationSavedObject, false);

  // Has to come before the write, as the writer takes what stands in the game's tables, not what
  // the running instances hold.
  PrepareRunningAnimationsForSave(world.Game());
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(world.Game(), nullptr, true, image));

  // The loading game has the same project data.
  TTestWorld back;
  MakeAnimationOf(back.door, u"Preloaded", 3, 0, 100);
  MakeAnimationOf(back.door, u"User", 5, 3, 100);
  MakeAnimationOf(back.door, u"Engine", 3, 0, 100);
  ASSERT_TRUE(ReadBinaryProjectFromMemory(back.Game(), image.GetData(), image.GetSize(), true, 2, nullptr, nullptr));
  // Parents and links are put in order before LoadRunningAnimations, which goes from the loaded
  // ActiveAnimations to their animations.
  back.Game().ApplyPendingParents();
  back.Game().SortLinks();
  TTable* table = nullptr;
  ASSERT_TRUE(back.Game().GetTable(eActiveAnimations, table));
  // "Preloaded" and "User". Neither "Engine" nor the orphan reached the image.
  EXPECT_EQ(table->GetObjectCount(), 2);
  LoadRunningAnimations(back.Game());
  // The two loaded entries alone; the three animations that ran in the saving world are not
  // counted on top.
  ASSERT_EQ(GetRunningAnimationCount(), 2);
  TGAnimation* loadedPreload = FindActiveAnimationByName(u"Preloaded").IsEmpty()
                                   ? nullptr
                                   : FindRunningAnimationByActiveObject(FindActiveAnimationByName(u"Preloaded"));
  ASSERT_NE(loadedPreload, nullptr);
  EXPECT_TRUE(loadedPreload->IsPreloaded());
  TGAnimation* loadedUser = FindRunningAnimationByActiveObject(FindActiveAnimationByName(u"User"));
  ASSERT_NE(loadedUser, nullptr);
  EXPECT_EQ(loadedUser->GetCurrentSpriteIndex(), 2);
  EXPECT_EQ(loadedUser->GetActiveObject().GetInt(fid::AnimationLoops), 2);
  EXPECT_EQ(loadedUser->GetElapsed(), 40);
  // The index alone is not enough: the instance must also point at the sprite of that frame in its
  // own newly loaded frame list.
  EXPECT_EQ(loadedUser->GetCurrentSprite(), loadedUser->GetFrames()[2].get());
  EXPECT_FALSE(loadedUser->IsInactive());
  EXPECT_TRUE(FindActiveAnimationByName(u"Engine").IsEmpty());
  ClearRunningAnimations();  // before the loaded world goes
}

TEST_F(RunningAnimationsTest, TheDescriptionOfAThreeLoopAnimationOnItsSecondPass) {
  TPelObjRef data = MakeAnimation(u"Count", 5, 3);
  data.SetPoint(fid::AnimationPosition, TPoint(12, 34), ENotifyMode::Never);
  ASSERT_NE(ShowAnimation(data, -1, false, 100.0f, -1), nullptr);
  // Five steps finish the first pass, the sixth moves to index 1 of the second. The listing counts
  // from one, hence 2/5 and loop 2/3.
  for (int32_t i = 0; i < 6; ++i) UpdateRunningAnimations(100);
  std::vector<std::u16string> lines;
  DescribeRunningAnimations(lines, false);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], u"Running Animations:");
  // rfind with position 0 tests for a beginning. The id that follows is not fixed by the test, so
  // it is left out of the comparison.
  EXPECT_EQ(lines[1].rfind(u"Animation \"Count\" (active id: ", 0), 0u);
  EXPECT_EQ(lines[2], u"Sprite-index: 2/5, loop: 2/3");
  EXPECT_EQ(lines[3], u"active: true, stopped: false, preloaded: false");
  EXPECT_EQ(lines[4], u"Animation size in graphics memory: 0 bytes");
  EXPECT_EQ(lines[5], u"Animation type: object animation");
  EXPECT_EQ(lines[6], u"12 34");
  EXPECT_EQ(lines[7], u"");
  lines.clear();
  // With true the object animation is passed over, but the heading stays because the list is not
  // empty. An empty list gives the other text, checked at the end.
  DescribeRunningAnimations(lines, true);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Running Animations:"}));
  lines.clear();
  // Only one animation runs, so index 4 is past the end and must give a line of text instead of
  // reading the list there.
  DrawRunningAnimationInfo(4, TPoint(0, 0), 0, 1.0f, lines, true);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Invalid Animation"}));
  ClearRunningAnimations();
  lines.clear();
  DescribeRunningAnimations(lines, false);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"No Animations Running"}));
}

TEST_F(RunningAnimationsTest, AnOwnerEntityRegisteredLaterGetsTheStartedEventEachTime) {
  TPelObjRef data = MakeAnimation(u"Owned", 2, 0);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  const uint32_t entity = MakeListeningEntity(world.door.Get());
  // The entity is found through the object it listens on: the door, which also owns the animation.
  // Registering it again adds no second key but sends the started event again, so there are one
  // owner and two events.
  RegisterAnimationOwnerEntity(entity);
  RegisterAnimationOwnerEntity(entity);
  EXPECT_EQ(animation->GetOwners(), (std::vector<uint32_t>{entity}));
  EXPECT_EQ(startedEvents, 2);
  // This hide names no owner, so the registered entity does not keep the animation running, but it
  // does hear of the end.
  HideAnimation(data);
  EXPECT_EQ(endedEvents, 1);
}

TEST_F(RunningAnimationsTest, AMenuFreezesAllButTheMenuScenesAnimationsUntilANormalSceneFollows) {
  TPelObjRef button = world.Game().CreateObject(eObjects, world.menu, fid::SceneObjects, false);
  TPelObjRef onMenu = MakeAnimationOf(button, u"Menu glow", 4, 0, 100);
  TPelObjRef onStreet = MakeAnimation(u"Street lamp", 4, 0);
  TGAnimation* menuAnimation = ShowAnimation(onMenu, -1, false, 100.0f, -1);
  TGAnimation* streetAnimation = ShowAnimation(onStreet, -1, false, 100.0f, -1);
  ASSERT_TRUE(menuAnimation && streetAnimation);
  UpdateRunningAnimations(100);
  // Both stand at frame 1 here. The next two updates take the menu's animation to 3 and leave the
  // one on the street at 1.
  StopAnimationsForMenu();
  UpdateRunningAnimations(100);
  UpdateRunningAnimations(100);
  EXPECT_EQ(menuAnimation->GetCurrentSpriteIndex(), 3);
  EXPECT_EQ(streetAnimation->GetCurrentSpriteIndex(), 1);
  ContinueAnimationsAfterMenu();
  UpdateRunningAnimations(100);
  EXPECT_EQ(streetAnimation->GetCurrentSpriteIndex(), 2);  // no catching up
}

TEST_F(RunningAnimationsTest, NameLookupsFindTheFirstAnimationOfTheName) {
  TPelObjRef doorAnimation = MakeAnimation(u"Creak", 1, 0);
  EXPECT_EQ(FindObjectAnimationByName(world.street, u"Door", u"Creak"), doorAnimation);
  // The scene lookup needs no object name; it finds the door's animation by going through the
  // scene's objects.
  EXPECT_EQ(FindSceneAnimationByName(world.street, u"Creak"), doorAnimation);
  EXPECT_TRUE(FindObjectAnimationByName(world.street, u"Lamp", u"Creak").IsEmpty());
  EXPECT_EQ(FindCharacterAnimationByName(world.hero, world.talkAnimations[2].GetName().ToWString()),
            world.talkAnimations[2]);
  EXPECT_TRUE(FindCharacterAnimationByName(world.hero, u"nothing").IsEmpty());
}

}  // namespace
