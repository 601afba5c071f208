// The snoop markers: shown on the objects that have a snoop animation, faded
// in and out together (a reversed fade starts where the other stood), the
// records removed and the animations let go after the fade-out, and a marker
// whose animation ends taken off its object, and a deleted object's marker
// gone with it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/animation/RunningAnimations.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/scene/SnoopMarkers.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/scene/ObjectTestSupport.h"

using namespace animation_test;

namespace {

// Follows the snoop markers from hidden through fading in and shown to fading out and back. The
// fixture makes two real objects, a door with a snoop animation and a lamp without one, and hands
// the list to Show and Update. Show picks the direction and gives the objects concerned their
// RSnoop record; Update moves one common value and copies it into the records' alpha. Reaching the
// target and changing to kShown or kHidden take two separate updates, which is why many tests call
// Update once more than the fade needs.
class SnoopMarkers : public ::testing::Test, public TAnimationFixtureParts {
 protected:
  SnoopMarkers() {
    InstallRecordCallbacks(registry);
    GiveStartState(world.door);
    GiveStartState(world.lamp);
    marker = MakeAnimation(u"Marker", 2, 0);
    world.door.SetLink(fid::ObjectSnoopAnimation, marker, false);
    world.door.SetPoint(fid::ObjectSnoopAnimationPos, TPoint(12, 34), ENotifyMode::Never);
    objects.push_back(std::make_unique<TObject>(world.door));
    objects.push_back(std::make_unique<TObject>(world.lamp));  // no snoop animation
  }
  // Lets the objects go while the other members still stand. Left to the order of declaration,
  // snoop would be destroyed before them.
  ~SnoopMarkers() override { objects.clear(); }
  // Valid only while the door has its RSnoop record, so it is not to be called once the markers
  // are hidden.
  float DoorAlpha() { return registry.Get<RSnoop>(objects[0]->entity).alpha; }

  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  TPelObjRef marker;
  std::vector<std::unique_ptr<TObject>> objects;  // the door, the lamp
  TSnoopMarkers snoop;
};

TEST_F(SnoopMarkers, ShowingGivesEachObjectWithASnoopAnimationItsMarker) {
  const TObject* door = objects[0].get();
  const TObject* lamp = objects[1].get();
  snoop.Show(true, 1000, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kFadingIn);
  ASSERT_TRUE(registry.Has<RSnoop>(door->entity));
  EXPECT_FALSE(registry.Has<RSnoop>(lamp->entity));
  const RSnoop& record = registry.Get<RSnoop>(door->entity);
  // Show creates the record at once but leaves it invisible; the alpha rises with the first
  // Update.
  EXPECT_EQ(record.alpha, 0.0f);
  EXPECT_EQ(record.position, TPoint(12, 34));
  TGAnimation* running = FindRunningAnimation(marker);
  ASSERT_NE(running, nullptr);
  // The record holds the animation as a TOwnedAnimation, so the running one is converted to that
  // type before the pointers are compared.
  EXPECT_EQ(record.animation, static_cast<TOwnedAnimation*>(running));
  EXPECT_EQ(running->GetOwners(), std::vector<uint32_t>{door->entity}) << "shown for the object's own entity";
  EXPECT_EQ(door->GetOtherAnimations().size(), 0u) << "a marker is not one of the object's animations";
}

TEST_F(SnoopMarkers, HidingHalfWayFadesOutFromWhereTheFadeInStood) {
  const TEntity door = objects[0]->entity;
  snoop.Show(true, 1000, objects);
  snoop.Update(400, objects);
  EXPECT_FLOAT_EQ(snoop.GetValue(), 0.4f);
  EXPECT_FLOAT_EQ(DoorAlpha(), 0.4f);
  snoop.Show(false, 1000, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kFadingOut);
  EXPECT_FLOAT_EQ(snoop.GetStartValue(), 0.4f);
  // The way back is only 0.4 of the full range, so the time shrinks with it, 0.4 * 1000 = 400 ms,
  // and the speed of the fade stays the same.
  EXPECT_EQ(snoop.GetDuration(), 400);
  snoop.Update(200, objects);
  // Half of the 400 ms have passed: 0.4 - 0.4 * 200 / 400 = 0.2.
  EXPECT_FLOAT_EQ(DoorAlpha(), 0.2f);
  snoop.Update(200, objects);
  EXPECT_EQ(DoorAlpha(), 0.0f);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kFadingOut) << "the state follows on the next update";

  // This update finds the fade finished. Only now are the records removed and the animation let
  // go, so the markers were still there for the frame with alpha 0.
  snoop.Update(16, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kHidden);
  EXPECT_FALSE(registry.Has<RSnoop>(door));
  EXPECT_EQ(FindRunningAnimation(marker), nullptr) << "the marker nothing else shows is hidden";
}

TEST_F(SnoopMarkers, ShowingHalfWayThroughAFadeOutTurnsItRound) {
  snoop.Show(true, 0, objects);
  snoop.Update(0, objects);
  EXPECT_EQ(snoop.GetValue(), 1.0f) << "no fade time: the target at once";
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kFadingIn);
  snoop.Update(16, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kShown);
  // Showing again in kShown must not start a new fade, which would make the markers flicker from
  // 0.
  snoop.Show(true, 500, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kShown) << "already shown";

  snoop.Show(false, 1000, objects);
  EXPECT_EQ(snoop.GetDuration(), 1000);
  snoop.Update(250, objects);
  EXPECT_FLOAT_EQ(DoorAlpha(), 0.75f);
  snoop.Show(true, 1000, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kFadingIn);
  EXPECT_FLOAT_EQ(snoop.GetStartValue(), 0.75f);
  // What is left to 1 is 0.25 of the range, so the fade in takes 0.25 * 1000 = 250 ms.
  EXPECT_EQ(snoop.GetDuration(), 250);
  EXPECT_FLOAT_EQ(DoorAlpha(), 0.75f) << "the marker it had is kept";
  snoop.Update(125, objects);
  // Half of the 250 ms: 0.75 + 0.25 * 125 / 250 = 0.875.
  EXPECT_FLOAT_EQ(DoorAlpha(), 0.875f);
}

TEST_F(SnoopMarkers, HidingWhatIsHiddenChangesNothing) {
  snoop.Show(false, 1000, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kHidden);
  snoop.Update(100, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kHidden);
  EXPECT_EQ(FindRunningAnimation(marker), nullptr);
}

TEST_F(SnoopMarkers, AMarkerWhoseAnimationEndsLeavesItsObject) {
  const TEntity door = objects[0]->entity;
  snoop.Show(true, 1000, objects);
  ASSERT_TRUE(registry.Has<RSnoop>(door));
  // The end reaches the object, which drops the record before the
  // animation is deleted: nothing is left to draw a freed animation.
  HideAnimation(marker);
  EXPECT_FALSE(registry.Has<RSnoop>(door));
  // The door now has no record, yet the fades go on in both directions; Update has to pass over
  // such an object and still bring the state to kHidden.
  snoop.Update(1000, objects);
  snoop.Show(false, 100, objects);
  snoop.Update(100, objects);
  snoop.Update(0, objects);
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kHidden);
}

TEST_F(SnoopMarkers, AMarkerTheObjectAlsoShowsStaysAfterTheFadeOut) {
  world.door.SetLink(fid::ObjectAnimation, marker, false);
  // The door is built again so that the object takes up the new link as its own current animation,
  // the same one that the marker uses.
  objects[0] = std::make_unique<TObject>(world.door);
  const TObject* door = objects[0].get();
  ASSERT_NE(door->GetCurrentAnimation(), nullptr);
  snoop.Show(true, 0, objects);
  // Without a fade time the first update reaches the target and the second changes the state. The
  // same pair follows the hiding below.
  snoop.Update(0, objects);
  snoop.Update(0, objects);
  snoop.Show(false, 0, objects);
  snoop.Update(0, objects);
  snoop.Update(0, objects);
  EXPECT_FALSE(registry.Has<RSnoop>(door->entity));
  TGAnimation* running = FindRunningAnimation(marker);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(door->GetCurrentAnimation(), running);
  // The entity is listed once, although marker and object shared the animation; giving up the
  // marker must leave the object's own hold on it in place.
  EXPECT_EQ(running->GetOwners(), std::vector<uint32_t>{door->entity});
}

TEST_F(SnoopMarkers, AnObjectDeletedWhileItsMarkerShowsTakesTheMarkerAlong) {
  snoop.Show(true, 1000, objects);
  ASSERT_NE(FindRunningAnimation(marker), nullptr);
  // The slot stays in the list as a null pointer, so the Update that follows has to step over it.
  objects[0].reset();
  EXPECT_EQ(FindRunningAnimation(marker), nullptr) << "no marker runs without its object";
  snoop.Update(1000, objects);  // the fade goes on over the objects left
  // 1000 of 1000 ms bring the value to its target, but the state would change only with one more
  // update.
  EXPECT_EQ(snoop.GetState(), TSnoopMarkers::kFadingIn);

  // A marker the object also shows as its own animation goes once.
  world.door.SetLink(fid::ObjectAnimation, marker, false);
  objects[0] = std::make_unique<TObject>(world.door);
  // The state is still kFadingIn from before. Starting over from the beginning lets the next Show
  // give the newly built object its marker.
  snoop.Reset();
  snoop.Show(true, 0, objects);
  ASSERT_TRUE(registry.Has<RSnoop>(objects[0]->entity));
  // The object holds the same animation twice, as its own and as its marker. Deleting it has to
  // give up both without touching the animation again after it is gone.
  objects[0].reset();
  EXPECT_EQ(FindRunningAnimation(marker), nullptr);
}

}  // namespace
