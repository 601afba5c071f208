// Animation playback: passes and loops, random order, the start frame, the
// frame range written by scripts, skeleton timing under per-frame pauses,
// property frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Modes.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Sprite.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/animation/internal/FramePictures.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/support/RecordingSeams.h"

namespace {

using animation_test::TAnimationFixture;

class AnimationTest : public TAnimationFixture {};

// The indices shown from the start until the animation ends (at most
// `limit` steps).
std::vector<int32_t> PlayUntilEnd(TGAnimation* animation, int32_t limit) {
  // Begins with the frame shown before any step, so the result holds at most `limit` + 1 entries.
  // Each round adds 100 ms and takes one unforced step; the step that ends the animation adds no
  // entry. The animation is stepped directly and not through the list's update, so callers can
  // still look at it after its end.
  std::vector<int32_t> shown{animation->GetCurrentSpriteIndex()};
  for (int32_t i = 0; i < limit && !animation->IsInactive(); ++i) {
    animation->AddElapsed(100);
    animation->StepFrame(false);
    if (!animation->IsInactive()) shown.push_back(animation->GetCurrentSpriteIndex());
  }
  return shown;
}

TEST_F(AnimationTest, ThreeLoopsPlayThreePassesThenTheAnimationEnds) {
  TPelObjRef data = MakeAnimation(u"Blink", 4, 3);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  const std::vector<int32_t> shown = PlayUntilEnd(animation, 100);
  // Four frames over three passes make twelve entries; the twelfth step ends the animation instead
  // of wrapping.
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_FALSE(animation->GetActiveObject().GetBool(fid::AnimationActive));
  // An ended animation shows no picture and has its active flag cleared, yet its objects can still
  // be read.
  EXPECT_EQ(animation->GetCurrentSprite(), nullptr);
}

TEST_F(AnimationTest, ZeroLoopsIsEndlessAndANegativeCountWarnsOncePerStartAndIsEndless) {
  for (int32_t loops : {0, -2}) {
    SCOPED_TRACE(loops);
    TLogCapture log(1);
    // The letter follows from the count, 'a' for 0 and 'c' for -2, so each case has its own
    // Animation.
    TPelObjRef data = MakeAnimation(u"Loop" + std::u16string(1, static_cast<char16_t>(u'a' - loops)), 3, loops);
    TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
    ASSERT_NE(animation, nullptr);
    // The start frame and 200 steps: the limit stopped the play, not an end.
    EXPECT_EQ(PlayUntilEnd(animation, 200).size(), 201u);
    EXPECT_FALSE(animation->IsInactive());
    // The capture is new for each case, and a count of 0 must not warn at all, since it is the
    // regular way to ask for endless play.
    EXPECT_EQ(log.Count("has an invalid number of loops (-2)."), loops < 0 ? 1 : 0);
    animation->Start(false, 100.0f);
    EXPECT_EQ(log.Count("has an invalid number of loops (-2)."), loops < 0 ? 1 : 0);
  }
}

TEST_F(AnimationTest, TheStartFrameOfMinusOneIsTheRangesFirstOrWithTheOppositeFlagItsLast) {
  struct TCase {
    bool opposite;
    int32_t replay;
    int32_t expected;
  };
  int32_t n = 0;
  // The opposite flag and a replay of 1 each turn the direction round, and together they cancel
  // out: one of the two alone starts at index 4, neither or both at index 0.
  for (TCase c : {TCase{false, 0, 0}, TCase{true, 0, 4}, TCase{false, 1, 4}, TCase{true, 1, 0}}) {
    SCOPED_TRACE(n);
    TPelObjRef data = MakeAnimation(u"Start" + std::u16string(1, static_cast<char16_t>(u'0' + n++)), 5, 0);
    data.SetInt(fid::AnimationReplay, c.replay, ENotifyMode::Never);
    TGAnimation* animation = ShowAnimation(data, -1, c.opposite, 100.0f, -1);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetCurrentSpriteIndex(), c.expected);
    EXPECT_EQ(animation->GetCurrentSprite(), animation->GetFrames()[static_cast<size_t>(c.expected)].get());
    // Backwards the frames run down.
    animation->AddElapsed(100);
    animation->StepFrame(false);
    // One step inwards from either end of the range: 0 goes to 1, 4 goes to 3.
    EXPECT_EQ(animation->GetCurrentSpriteIndex(), c.expected == 0 ? 1 : 3);
  }
}

TEST_F(AnimationTest, RandomOrderShowsEachPassNFramesNeverRepeatingOneAndNeverStartingOnTheLast) {
  // A fixed seed makes the numbers drawn from std::rand repeat from run to run.
  std::srand(7);
  constexpr int32_t kFrames = 5;
  TPelObjRef data = MakeAnimation(u"Random", kFrames, 0);
  data.SetInt(fid::AnimationReplay, 2, ENotifyMode::Never);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  // The first pass opens with the frame shown before any step.
  std::vector<std::vector<int32_t>> passes{{animation->GetCurrentSpriteIndex()}};
  for (int32_t i = 0; i < 400; ++i) {
    animation->AddElapsed(100);
    animation->StepFrame(false);
    // The frame count of the active object is back at 0 on the first frame of a pass, so the index
    // read next belongs to a new pass.
    if (animation->GetActiveObject().GetInt(fid::FrameCount) == 0) passes.emplace_back();
    passes.back().push_back(animation->GetCurrentSpriteIndex());
  }
  passes.pop_back();  // the last one may be unfinished
  // The start frame and 400 steps show 401 frames: 80 whole passes of five and one just begun,
  // which was dropped above. The bound keeps the loop below from passing on too few of them.
  ASSERT_GT(passes.size(), 50u);
  for (const auto& pass : passes) {
    ASSERT_EQ(pass.size(), static_cast<size_t>(kFrames));
    EXPECT_NE(pass.front(), kFrames - 1);
    // Just neighbours within a pass are compared; a frame may come back later in the same pass.
    for (size_t i = 1; i < pass.size(); ++i) EXPECT_NE(pass[i], pass[i - 1]);
    for (int32_t index : pass) EXPECT_TRUE(index >= 0 && index < kFrames);
  }
}

TEST_F(AnimationTest, RandomOrderOverOneFrameStaysOnItAndEndsThePassAfterIt) {
  TPelObjRef data = MakeAnimation(u"One", 1, 2);
  data.SetInt(fid::AnimationReplay, 2, ENotifyMode::Never);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  // With a single frame there is no other one to draw, so it is shown once in each of the two
  // passes, and the second step ends the animation.
  EXPECT_EQ(PlayUntilEnd(animation, 10), (std::vector<int32_t>{0, 0}));
}

// The first and last frame fields count from one, so with ten pictures they stay within 1 to 10:
// 50 becomes 10, while 0 and -4 become 1. The corrected value is read back from the field itself.
TEST_F(AnimationTest, WrittenFrameRangesAreKeptWithinThePictures) {
  TPelObjRef data = MakeAnimation(u"Range", 10, 0);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  TPelObjRef active = animation->GetActiveObject();
  active.SetInt(fid::AnimationLastFrame, 50, ENotifyMode::Always);
  EXPECT_EQ(active.GetInt(fid::AnimationLastFrame), 10);
  active.SetInt(fid::AnimationLastFrame, 0, ENotifyMode::Always);
  EXPECT_EQ(active.GetInt(fid::AnimationLastFrame), 1);
  active.SetInt(fid::AnimationFirstFrame, -4, ENotifyMode::Always);
  EXPECT_EQ(active.GetInt(fid::AnimationFirstFrame), 1);
}

TEST_F(AnimationTest, AHeldFrameMovesOnlyOnAForcedStep) {
  // The last argument is the pause; -1 holds a frame for good.
  TPelObjRef data = MakeAnimation(u"Held", 3, 0, -1);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  // Far more time than an ordinary frame would need, to show that no amount of it moves a held
  // frame.
  animation->AddElapsed(100000);
  animation->StepFrame(false);
  EXPECT_EQ(animation->GetCurrentSpriteIndex(), 0);
  animation->StepFrame(true);
  EXPECT_EQ(animation->GetCurrentSpriteIndex(), 1);
}

// The end needs more than the duration: at 1000 ms the elapsed time equals the 1.0 s and the pass
// goes on, and one millisecond later it is over.
TEST_F(AnimationTest, ASkeletonPassEndsWhenTheElapsedSecondsExceedTheDuration) {
  TPelObjRef data = MakeSkeletonAnimation(u"Bones");
  skeleton.duration = 1.0f;
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  ASSERT_TRUE(animation->HasSkeleton());
  UpdateRunningAnimations(1000);
  EXPECT_FALSE(animation->IsInactive());
  UpdateRunningAnimations(1);
  EXPECT_EQ(FindRunningAnimation(data), nullptr);  // ended and removed
  // The end must give back the one skeleton handle, and do so a single time.
  EXPECT_EQ(skeleton.ReleasedHandles(), 1);
  EXPECT_EQ(skeleton.releases, 1);
}

TEST_F(AnimationTest, WithPausesOf100MsEachThirtiethOfSkeletonTimeTakesATenth) {
  TPelObjRef data = MakeSkeletonAnimation(u"Slow");
  // One pause for each thirtieth of a second of skeleton time; 40 of them are more than the
  // duration needs.
  data.SetIntList(fid::AnimationPauses, TIntList(40, 100), ENotifyMode::Never);
  skeleton.duration = 0.5f;  // 14 whole frames of skeleton time
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  // Skeleton time moves in whole frames: 0.099 s has not filled the first pause and gives 0, 0.1 s
  // gives one thirtieth, and 0.35 s has filled three pauses and gives three.
  EXPECT_FLOAT_EQ(animation->RealToSkeletonTime(0.099f), 0.0f);
  EXPECT_FLOAT_EQ(animation->RealToSkeletonTime(0.1f), static_cast<float>(kSkeletonFrameTime));
  EXPECT_FLOAT_EQ(animation->RealToSkeletonTime(0.35f), static_cast<float>(3 * kSkeletonFrameTime));
  // The added millisecond keeps the value above the edge of frame three, so rounding cannot drop
  // it into frame two. Three whole frames at 0.1 s each give 0.3 s.
  EXPECT_FLOAT_EQ(animation->SkeletonToRealTime(static_cast<float>(3 * kSkeletonFrameTime) + 0.001f), 0.3f);
  EXPECT_FLOAT_EQ(animation->SkeletonToRealTime(0.5f), 1.4f);
  // 14 frames at 100 ms are 1400 ms, which reaches the end without exceeding it.
  UpdateRunningAnimations(1400);
  EXPECT_FALSE(animation->IsInactive());
  // Drawn 0.25 s in, the skeleton stands two thirtieths in.
  animation->SetElapsedSeconds(0.0f);
  animation->AddElapsed(250);
  animation->DrawSkeleton(TMatrix3(), 1.0f, 0xFFFFFF, {});
  EXPECT_FLOAT_EQ(skeleton.time, static_cast<float>(2 * kSkeletonFrameTime));
  animation->AddElapsed(1151);
  // 250 + 1151 = 1401 ms is past the 1400 ms. An update of 0 ms adds nothing more but still finds
  // the end and removes the animation.
  UpdateRunningAnimations(0);
  EXPECT_EQ(FindRunningAnimation(data), nullptr);
}

TEST_F(AnimationTest, APropertyFramePlaysItsSoundAndStartsItsActionOnEnteringItsFrame) {
  TPelObjRef data = MakeAnimation(u"Steps", 5, 2);
  TPelObjRef action = world.Game().CreateObject(eActions, world.door, fid::ObjectActions, false);
  // Frame index 3 is the fourth frame, which the names of the started actions count from one as
  // #4.
  AddPropertyFrame(data, 3, u"pelpath:sounds/step.ogg", action);
  // The sound plays only while the animation's scene is the current one, so that scene is set
  // before the play.
  world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  PlayUntilEnd(animation, 100);
  // Two loops enter the frame twice, so the action starts once in each pass.
  EXPECT_EQ(actions.started, (std::vector<std::u16string>{u"Steps: Frame #4", u"Steps: Frame #4"}));
  int32_t sounds = 0;
  // Adds 1 for each call that begins with this text; the path arrives with a backslash where the
  // property frame was given a slash.
  for (const std::string& call : seams.log.Calls()) sounds += call.starts_with("sound.PlaySoundFile pelpath:sounds\\step.ogg -1 80");
  EXPECT_EQ(sounds, 2);

  // Not on the current scene: the action runs, the sound does not.
  world.gameObject.SetLink(fid::GameCurrentScene, world.menu, false);
  // Both recordings are emptied, so the checks below see the second play alone.
  seams.log.Clear();
  actions.started.clear();
  animation->Start(false, 100.0f);
  // The ended animation is used again: Start resets it, and -1 puts it on the first frame of its
  // range.
  animation->SetStartFrame(-1);
  PlayUntilEnd(animation, 100);
  EXPECT_EQ(actions.started.size(), 2u);
  for (const std::string& call : seams.log.Calls()) EXPECT_FALSE(call.starts_with("sound.PlaySoundFile"));
}

TEST_F(AnimationTest, DeletingAnAnimationDeletesItsActiveObjectAndTellsItsOwners) {
  TPelObjRef data = MakeAnimation(u"Gone", 2, 0);
  // An entity that counts the end events sent to it; its number goes to ShowAnimation as the
  // owner, where the other tests pass -1.
  const uint32_t owner = MakeListeningEntity();
  TGAnimation* animation = ShowAnimation(data, static_cast<int32_t>(owner), false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  // Taken before the animation is hidden, as the animation cannot be asked for it afterwards. A
  // reference to a deleted object answers with the id -1.
  TPelObjRef active = animation->GetActiveObject();
  HideAnimation(data);
  EXPECT_EQ(active.GetIdLink().objectId, -1);
  EXPECT_EQ(endedEvents, 1);
}

TEST_F(AnimationTest, TheDrawPositionIsTheFrameOffsetAgainstTheCentreScaledAndMoved) {
  TPelObjRef data = MakeAnimation(u"Place", 1, 0);
  data.SetPoint(fid::AnimationCenter, TPoint(15, 21), ENotifyMode::Never);
  data.SetPoint(fid::AnimationPosition, TPoint(100, 200), ENotifyMode::Never);
  TGAnimation* animation = ShowAnimation(data, -1, false, 50.0f, -1);
  ASSERT_NE(animation, nullptr);
  // Sprite at (0, 0): (-15, -21) halved, rounded away from zero.
  EXPECT_EQ(animation->GetDrawPosition(), TPoint(100 - 8, 200 - 11));
  animation->SetPositionAndSize(TPoint(10, 10), 100.0f);
  // At full size nothing is rounded: (-5, -11).
  EXPECT_EQ(animation->GetDrawPosition(), TPoint(10 - 15, 10 - 21));
}

TEST_F(AnimationTest, AModelAnimationDrawsItsRenderTargetAtTheDrawPosition) {
  world.outfit.SetPath(fid::OutfitModel, u"pelpath:models/hero.fbx", ENotifyMode::Never);
  TPelObjRef data = world.walkAnimations[0];
  // Endless, so the time added further down cannot end it.
  data.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);
  // Counts the sprite draws in the log since it was last cleared.
  auto drawn = [this] {
    int32_t count = 0;
    for (const std::string& call : seams.log.Calls()) count += call.starts_with("model.DrawSprite");
    return count;
  };

  // Without a model cache the animation has nothing to draw.
  TServicesScope noModels{[this](TServices& s) { s.modelCache = &seams.models; }};
  TGAnimation* none = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->HasDrawable());
  none->Draw(TMatrix3(), 1.0f, 0xFFFFFF, -1, nullptr);
  EXPECT_EQ(drawn(), 0);
  HideAnimation(data);

  seams.models.hasModels = true;
  TRecordingModelCache& model = seams.models.Models();
  // The draw position is worked out from the sprite's position less this offset, and both are set
  // before the animation is shown.
  model.sprite.SetPosition(TPoint(5, 6));
  model.offset = TPoint(2, 3);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  ASSERT_TRUE(animation->HasModel());
  EXPECT_EQ(data.GetInt(fid::AnimationModelAnimSpeed), 10);  // the model's own rate, stored
  EXPECT_TRUE(animation->HasDrawable());
  EXPECT_EQ(animation->GetDrawPosition(), TPoint(0, 0));  // nothing rendered yet
  // Moves the animation and sets it to half size before its first drawing, whose result is checked
  // below.
  animation->SetPositionAndSize(TPoint(100, 200), 50.0f);
  seams.log.Clear();
  animation->Draw(TMatrix3(), 0.5f, 0x102030, 90, nullptr);
  // (5 - 2, 6 - 3) halved and rounded away from zero, then moved.
  EXPECT_EQ(seams.log.Calls(), (std::vector<std::string>{"model.Update 90", "model.Draw 0 10",
                                                         "model.DrawSprite 102,202 50 1056816 50"}));
  EXPECT_EQ(animation->GetDrawPosition(), TPoint(102, 202));

  // The model's clock is the elapsed time; backwards it runs down from the
  // duration (4 frames at 10 a second).
  animation->AddElapsed(250);
  animation->Draw(TMatrix3(), 1.0f, 0xFFFFFF, -1, nullptr);
  EXPECT_TRUE(seams.log.Contains("model.Draw 250 10"));
  // 0.25 s at 10 frames a second is 2.5, cut down to frame 2.
  EXPECT_EQ(animation->GetModelFrame(), 2);
  data.SetInt(fid::AnimationReplay, 1, ENotifyMode::IfChanged);
  animation->Draw(TMatrix3(), 1.0f, 0xFFFFFF, -1, nullptr);
  // The changed replay field takes effect on the running animation: 400 ms less the 250 ms elapsed
  // leave 150.
  EXPECT_TRUE(seams.log.Contains("model.Draw 150 10"));
  // One for each of the three Draw calls since the log was cleared.
  EXPECT_EQ(drawn(), 3);
  HideAnimation(data);
  EXPECT_TRUE(seams.log.Contains("model.ReleaseAnimation"));
}

}  // namespace

namespace {

// A start frame set on a started animation before its first step leaves no
// frame shown yet; that step has no shown frame to release.
TEST_F(AnimationTest, TheFirstStepAfterAStartFrameReleasesNothing) {
  // A single loop makes this the last pass, in which a step lets go of the frame it leaves.
  TPelObjRef data = MakeAnimation(u"Once", 8, 1);
  TGAnimation* animation = ShowAnimation(data, -1, false, 100.0f, -1);
  ASSERT_NE(animation, nullptr);
  animation->Start(false, 100.0f);
  animation->SetStartFrame(3);
  animation->AddElapsed(100);
  animation->StepFrame(true);
  EXPECT_NE(animation->GetCurrentSprite(), nullptr);
}

}  // namespace

namespace {

// Shared frame pictures, with textures over the recording back end.
class AnimationFramePicturesTest : public TAnimationFixture {
 protected:
  // The order is the reverse of the set-up: the animations release their pictures while renderer
  // and back end still stand, then the renderer goes, and the back end under it last.
  ~AnimationFramePicturesTest() override {
    RunningAnimationList().Clear();
    renderer.reset();
    backend.reset();
  }
  // Gives frame `frame` of the animation a texture of its own pixels.
  static void Upload(TGAnimation* animation, size_t frame) {
    // 4 x 4 pixels of four bytes each.
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    // A failed assertion returns from this helper only; the test that called it runs on.
    ASSERT_TRUE(animation->GetFrames()[frame]->UploadBuffer(white.data(), 4, 4, 4));
  }
  static bool HasTexture(TGAnimation* animation, size_t frame) {
    return animation->GetFrames()[frame]->GetTextureEntry() != nullptr;
  }
  // Steps the animation on by one frame.
  static void Step(TGAnimation* animation) {
    animation->AddElapsed(100);
    animation->StepFrame(false);
  }

  // Declared before the renderer, as members are built in this order and the renderer needs the
  // back end in place. Both are held so that the destructor can drop them one at a time.
  std::optional<TRecordingBackendScope> backend{std::in_place};
  std::unique_ptr<TInstalledRenderer> renderer = std::make_unique<TInstalledRenderer>(TSize(64, 64));
};

// Every Animation whose sprite list names a frame alike shows the same
// picture; a difference in anything a picture copies from its sprite, or in
// the wish for a hit mask (an outfit's animation), gives a picture of its own.
// The last animation that lets a picture go deletes it.
TEST_F(AnimationFramePicturesTest, AnimationsShowingTheSameFramesShareTheirPictures) {
  // Checks compare with this count, so pictures that exist already do not disturb them.
  const int32_t before = GetFramePictureCount();
  TPelObjRef a = MakeAnimation(u"A", 3, 0);
  TPelObjRef b = MakeAnimation(u"B", 3, 0);
  TGAnimation* first = ShowAnimation(a, -1, false, 100.0f, -1);
  TGAnimation* second = ShowAnimation(b, -1, false, 100.0f, -1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The addresses are compared: the two animations hold the very same picture objects, not equal
  // copies.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(first->GetFrames()[i].get(), second->GetFrames()[i].get());
  EXPECT_EQ(GetFramePictureCount(), before + 3);

  struct TCase {
    const char* what;
    void (*change)(TSprite&);
  };
  const TCase cases[] = {
      {"path", [](TSprite& s) { s.SetPath(TCompactString("pelpath:frames/other.png")); }},
      {"pause", [](TSprite& s) { s.SetPause(40); }},
      {"position", [](TSprite& s) { s.SetPosition(TPoint(1, 0)); }},
      {"transparency", [](TSprite& s) { s.SetTransparency(TSprite::eTransparencyNone, 0); }},
      {"colour key", [](TSprite& s) { s.SetColorKey(0xFF00FF); }},
      {"mirror", [](TSprite& s) { s.SetMirrored(true); }},
      {"name", [](TSprite& s) { s.SetName(TCompactString("named")); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of the list, so the change leaves the sprites of the first animation as they are.
    TSpriteList sprites = *a.Get()->GetSpriteListRef(fid::AnimationSprites);
    // Only the middle frame differs, so the other two are still shared and the count rises by one,
    // to 4 above the start.
    c.change(sprites[1]);
    TPelObjRef changed = MakeAnimation(u"Changed", 3, 0);
    changed.SetSpriteList(fid::AnimationSprites, sprites, ENotifyMode::Never);
    TGAnimation* third = ShowAnimation(changed, -1, false, 100.0f, -1);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetFrames()[0].get(), first->GetFrames()[0].get());
    EXPECT_NE(third->GetFrames()[1].get(), first->GetFrames()[1].get());
    EXPECT_EQ(GetFramePictureCount(), before + 4);
    HideAnimation(changed);
    // The picture of its own goes with the only animation that held it; the three shared ones
    // stay.
    EXPECT_EQ(GetFramePictureCount(), before + 3);
  }

  // Belongs to the outfit, whose animations want hit masks; that wish alone must be enough to keep
  // its pictures apart.
  TPelObjRef worn = world.Game().CreateObject(eAnimations, world.outfit, fid::OutfitRandomAnimations, false);
  worn.SetSpriteList(fid::AnimationSprites, FramePictures(3, 10, 10), ENotifyMode::Never);
  TGAnimation* wornAnimation = ShowAnimation(worn, -1, false, 100.0f, -1);
  ASSERT_NE(wornAnimation, nullptr);
  EXPECT_TRUE(wornAnimation->GetFrames()[0]->GetHitMaskWanted());
  EXPECT_NE(wornAnimation->GetFrames()[0].get(), first->GetFrames()[0].get());
  HideAnimation(worn);

  HideAnimation(a);
  EXPECT_EQ(GetFramePictureCount(), before + 3) << "the second animation still shows them";
  HideAnimation(b);
  EXPECT_EQ(GetFramePictureCount(), before);
}

// A last pass lets each frame go as it leaves it: a picture no other
// animation holds drops its texture at once, a shared one keeps it until its
// last holder lets it go or goes.
TEST_F(AnimationFramePicturesTest, ASharedFramesTextureGoesWithItsLastHolder) {
  // One loop, so its first pass is also its last and it lets frames go, while the endless one
  // holds on to all of its frames.
  TPelObjRef once = MakeAnimation(u"Once", 3, 1);
  TPelObjRef endless = MakeAnimation(u"Endless", 3, 0);
  TGAnimation* last = ShowAnimation(once, -1, false, 100.0f, -1);
  ASSERT_NE(last, nullptr);
  Upload(last, 0);
  Upload(last, 1);
  Step(last);
  EXPECT_FALSE(HasTexture(last, 0)) << "alone, the left frame goes at once";
  ASSERT_EQ(last->GetCurrentSpriteIndex(), 1);

  TGAnimation* other = ShowAnimation(endless, -1, false, 100.0f, -1);
  ASSERT_NE(other, nullptr);
  // The picture is shared although its texture was uploaded before the second animation was shown.
  ASSERT_EQ(other->GetFrames()[1].get(), last->GetFrames()[1].get());
  Step(last);
  EXPECT_TRUE(HasTexture(last, 1)) << "the endless animation still holds it";
  // The texture is still there, but an animation counts just the frames it holds itself, and this
  // one has let go of frame 1. The bytes now count for the endless animation.
  EXPECT_EQ(last->GetTextureMemory(), 0);
  EXPECT_EQ(other->GetTextureMemory(), static_cast<int64_t>(other->GetFrames()[1]->GetTextureBytes()));
  EXPECT_GT(other->GetTextureMemory(), 0);

  // Started again, the one-pass animation holds its frames once more.
  last->Start(false, 100.0f);
  HideAnimation(endless);
  // Hiding the endless animation would have dropped the texture, had the restart not taken hold of
  // the frame again.
  EXPECT_TRUE(HasTexture(last, 1));
  // After Start the first step shows frame 0 and the second frame 1. The third leaves frame 1,
  // which by now has no other holder.
  Step(last);
  Step(last);
  ASSERT_EQ(last->GetCurrentSpriteIndex(), 1);
  Step(last);
  EXPECT_FALSE(HasTexture(last, 1));

  // An animation that goes while it holds a frame the others let go takes
  // the texture with it.
  TGAnimation* again = ShowAnimation(endless, -1, false, 100.0f, -1);
  ASSERT_NE(again, nullptr);
  Upload(again, 1);
  HideAnimation(endless);
  // The picture itself lives on, since the one-pass animation still lists it and it can be asked
  // for its texture; the texture alone is gone.
  EXPECT_FALSE(HasTexture(last, 1));
}

}  // namespace
