// The playback state an animation steps from is a mirror of its fields: what
// a script or an action writes from outside mid-animation reaches the steps,
// and what a script or a savegame reads mid-animation holds the stepped
// values (the quick steps of the list's update included).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/MemoryBuffer.h"
#include "storage/internal/ProjectBinaryReader.h"
#include "storage/internal/ProjectBinaryWriter.h"
#include "tests/scene/AnimationTestSupport.h"

namespace {

using animation_test::TAnimationFixture;

class AnimationMirrorTest : public TAnimationFixture {};

// A 5-frame endless animation, pause 100, shown at frame 0 and updated
// once (frame 1), then the write, then `updates` more updates of 100 ms.
struct TOutsideWrite {
  const char* what;
  std::function<void(TPelObjRef& active, TPelObjRef& data)> write;
  int32_t updates;
  int32_t index;  // expected afterwards; -2: the entry is gone
};

TEST_F(AnimationMirrorTest, AFieldWrittenFromOutsideMidAnimationReachesTheNextSteps) {
  // The numbers start from frame 1. A pause of 300 is not filled by two updates (200 ms), so the
  // index stays 1, while a third gives 2. The last frame is counted from one: 3 limits the range
  // to the indices 0 to 2, and two updates go to 2 and back to 0. With the loops at 1 the running
  // pass is the last: 2, 3, 4, then the end on the fourth update.
  const std::vector<TOutsideWrite> cases = {
      {"the index", [](TPelObjRef& a, TPelObjRef&) { a.SetInt(fid::AnimationCurrentSpriteIndex, 3, ENotifyMode::Always); },
       1, 4},
      {"the index, then a wrap", [](TPelObjRef& a, TPelObjRef&) { a.SetInt(fid::AnimationCurrentSpriteIndex, 4, ENotifyMode::Always); },
       1, 0},
      {"the Animation's pause", [](TPelObjRef&, TPelObjRef& d) { d.SetInt(fid::AnimationPause, 300, ENotifyMode::Always); },
       2, 1},
      {"the Animation's pause, long enough", [](TPelObjRef&, TPelObjRef& d) { d.SetInt(fid::AnimationPause, 300, ENotifyMode::Always); },
       3, 2},
      {"the direction", [](TPelObjRef& a, TPelObjRef&) { a.SetBool(fid::PlayOppositeDirection, true, ENotifyMode::Always); },
       1, 0},
      {"the last pass", [](TPelObjRef& a, TPelObjRef&) { a.SetInt(fid::AnimationLoops, 1, ENotifyMode::Always); },
       4, -2},
      {"the last frame", [](TPelObjRef& a, TPelObjRef&) { a.SetInt(fid::AnimationLastFrame, 3, ENotifyMode::Always); },
       2, 0},
      {"the active flag", [](TPelObjRef& a, TPelObjRef&) { a.SetBool(fid::AnimationActive, false, ENotifyMode::Always); },
       1, -2},
      {"the ActiveAnimation deleted", [](TPelObjRef& a, TPelObjRef&) { TPelObjRef(a).DeleteObject(); }, 4, -2},
      // Stopped at the next step, in mid-pass.
      {"the ActiveAnimation deleted, one step", [](TPelObjRef& a, TPelObjRef&) { TPelObjRef(a).DeleteObject(); },
       1, -2},
  };
  int32_t n = 0;
  for (const TOutsideWrite& c : cases) {
    SCOPED_TRACE(c.what);
    // A letter of its own for each case keeps the names apart, as the objects of earlier cases
    // stay in the world.
    TPelObjRef data = MakeAnimation(u"Outside" + std::u16string(1, static_cast<char16_t>(u'a' + n++)), 5, 0);
    TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
    ASSERT_NE(animation, nullptr);
    // Moves off the start frame, so that the write really falls in mid-animation.
    UpdateRunningAnimations(100);
    ASSERT_EQ(animation->GetCurrentSpriteIndex(), 1);
    TPelObjRef active = animation->GetActiveObject();
    c.write(active, data);
    for (int32_t i = 0; i < c.updates; ++i) UpdateRunningAnimations(100);
    // Here the animation has left the list, so neither its pointer nor its fields are read again.
    if (c.index == -2) {
      EXPECT_EQ(FindRunningAnimation(data), nullptr);
      continue;
    }
    // The write must steer the running animation itself, not have it replaced by a new one.
    ASSERT_EQ(FindRunningAnimation(data), animation);
    EXPECT_EQ(animation->GetCurrentSpriteIndex(), c.index);
    EXPECT_EQ(active.GetInt(fid::AnimationCurrentSpriteIndex), c.index);
    EXPECT_EQ(animation->GetCurrentSprite(), animation->GetFrames()[static_cast<size_t>(c.index)].get());
    // These cases are endless and would otherwise go on running beside the next one.
    HideAnimation(data);
  }
}

// Preloading leaves an animation that is no THAnimation, which the cast below confirms; the
// outside writes have to reach this plain kind as well.
TEST_F(AnimationMirrorTest, APreloadedAnimationWithoutAHandlerFollowsOutsideWritesToo) {
  TPelObjRef data = MakeAnimation(u"Preloaded", 4, 0);
  PreloadAnimation(data);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  ASSERT_EQ(dynamic_cast<THAnimation*>(animation), nullptr);
  data.SetInt(fid::AnimationPause, -1, ENotifyMode::IfChanged);  // held until forced
  // 500 ms pass, but a pause of -1 lets no unforced step through.
  for (int32_t i = 0; i < 5; ++i) UpdateRunningAnimations(100);
  EXPECT_EQ(animation->GetCurrentSpriteIndex(), 0);
  data.SetInt(fid::AnimationPause, 100, ENotifyMode::IfChanged);
  UpdateRunningAnimations(100);
  EXPECT_EQ(animation->GetCurrentSpriteIndex(), 1);
  // Whoever writes a field silently has the animation read its fields again.
  TPelObjRef(animation->GetActiveObject()).SetInt(fid::AnimationCurrentSpriteIndex, 3, ENotifyMode::Never);
  animation->ReadPlaybackFields();
  UpdateRunningAnimations(100);
  // Index 3 is the last of four frames, so the step wraps to 0; had the silent write been missed,
  // the step from 1 would have given 2.
  EXPECT_EQ(animation->GetCurrentSpriteIndex(), 0);
}

TEST_F(AnimationMirrorTest, TheFieldsHoldTheSteppedStateAtEveryUpdateAndTheDatabaseIsMarkedModified) {
  TPelObjRef endless = MakeAnimation(u"Endless", 3, 0);
  TPelObjRef counted = MakeAnimation(u"Counted", 3, 2);
  TPelObjRef backwards = MakeAnimation(u"Backwards", 4, 0);
  // Set before ShowAnimation, so the animation runs backwards from its start.
  backwards.SetInt(fid::AnimationReplay, 1, ENotifyMode::Never);
  const std::vector<TPelObjRef> data{endless, counted, backwards};
  for (const TPelObjRef& one : data) ASSERT_NE(ShowAnimation(one, -1, false, 100.0f, -1), nullptr);
  for (int32_t update = 0; update < 8; ++update) {
    SCOPED_TRACE(update);
    // Cleared in every round, so that the flag tells of this one update and not of an earlier one
    // or of the set-up.
    world.Game().SetModified(false);
    // Updates 2 and 5 last 40 ms, too short to end a frame, and must leave the database
    // unmodified; the other six last 100 ms.
    const int32_t ms = update % 3 == 2 ? 40 : 100;
    UpdateRunningAnimations(ms);
    // Every update of 100 ms moves each animation on: its field is written.
    EXPECT_EQ(world.Game().IsModified(), ms == 100);
    for (const TPelObjRef& one : data) {
      TGAnimation* animation = FindRunningAnimation(one);
      if (!animation) continue;  // Counted ends
      const TPelObjRef& active = animation->GetActiveObject();
      EXPECT_EQ(active.GetInt(fid::AnimationCurrentSpriteIndex), animation->GetCurrentSpriteIndex());
      EXPECT_EQ(active.GetInt(fid::AnimationLoops), animation->GetLoops());
      EXPECT_EQ(active.GetBool(fid::AnimationActive), !animation->IsInactive());
    }
  }
  // Three frames played twice take six steps, and the six updates of 100 ms supply them, so it
  // ends on the very last update.
  EXPECT_EQ(FindRunningAnimation(counted), nullptr);
}

TEST_F(AnimationMirrorTest, ASavegameWrittenMidAnimationCarriesTheFrameReachedByQuickSteps) {
  TPelObjRef data = MakeAnimation(u"Saved", 4, 0);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  animation->SetStartedByUser(true);
  // Six steps over four frames end on index 2.
  for (int32_t i = 0; i < 6; ++i) UpdateRunningAnimations(100);  // a wrap, then frame 2
  UpdateRunningAnimations(30);
  ASSERT_EQ(animation->GetCurrentSpriteIndex(), 2);
  // Called ahead of the writer, so that what it puts into the objects is part of the image.
  PrepareRunningAnimationsForSave(world.Game());
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(world.Game(), nullptr, true, image));

  TTestWorld back;
  // The second world gets an Animation of the same name and length before the image is read into
  // it.
  MakeAnimationOf(back.door, u"Saved", 4, 0, 100);
  ASSERT_TRUE(ReadBinaryProjectFromMemory(back.Game(), image.GetData(), image.GetSize(), true, 2, nullptr, nullptr));
  back.Game().ApplyPendingParents();
  back.Game().SortLinks();
  // The running animations are rebuilt from the loaded objects, so parents and links are settled
  // first.
  LoadRunningAnimations(back.Game());
  TGAnimation* loaded = FindRunningAnimationByActiveObject(FindActiveAnimationByName(u"Saved"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetCurrentSpriteIndex(), 2);
  // The part of the frame already shown is kept too, not just the index.
  EXPECT_EQ(loaded->GetElapsed(), 30);
  // It plays on from there: 70 ms more end the frame.
  UpdateRunningAnimations(70);
  EXPECT_EQ(loaded->GetCurrentSpriteIndex(), 3);
  EXPECT_EQ(loaded->GetActiveObject().GetInt(fid::AnimationCurrentSpriteIndex), 3);
  ClearRunningAnimations();  // before the loaded world goes
}

}  // namespace
