// The per-frame copy of game values: blend tracks (value, minimum, maximum),
// automations, switch values, sync markers, through children and instances,
// and a mixer's automations through its child mixers.
#include <gtest/gtest.h>

#include <memory>

#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "tests/sound/GraphTestSupport.h"

using namespace soundengine;

namespace {

// Only the link is set here, so Value changes from its default only when UpdateValues reaches the
// automation in the tree.
std::unique_ptr<BusAutomation> Automation(graphtest::FakeDatabase& db, int32_t id) {
  auto a = std::make_unique<BusAutomation>();
  a->ValueLink = db.Ref(id);
  return a;
}

TEST(UpdateValues, EveryKindReadsItsLinkedValues) {
  graphtest::FakeDatabase db;
  // Id 1 takes its range of -2 to 9 from this call, while the 7 gives way to the 0.25 set next.
  // The checks on the first blend track rely on both calls in this order.
  db.IntValue(1, 7, -2, 9);
  db.FloatValue(1, 0.25f);  // the float form last: a Values object mirrors the two
  db.FloatValue(2, 0.5f);
  db.FloatValue(3, 3.0f);
  db.FloatValue(4, 0.75f);
  db.IntValue(5, 42, 0, 0);

  auto mix = std::make_unique<MixBus>();
  auto track = std::make_unique<BlendTrack>();
  track->ValueLink = db.Ref(1);
  mix->BlendTracks.push_back(std::move(track));
  mix->BlendTracks.push_back(std::make_unique<BlendTrack>());  // no link
  mix->Automations.push_back(Automation(db, 2));

  auto sw = std::make_unique<SwitchBus>();
  sw->SwitchLink = db.Ref(3);
  auto sync = std::make_unique<SyncBus>();
  SyncMarker conditional;
  conditional.ValueLink = db.Ref(5);
  sync->Markers = {conditional, SyncMarker()};
  sync->Automations.push_back(Automation(db, 4));
  auto inner = std::make_unique<SwitchBus>();
  inner->SwitchLink = db.Ref(2);
  // A raw pointer is taken before the move, because the tree owns the bus afterwards and the
  // unique_ptr is left null. The checks at the end reach the nested buses through such pointers.
  SwitchBus* innerBus = inner.get();
  sync->Instances.push_back(SyncInstance{false, 0, 0, std::move(inner)});
  auto random = std::make_unique<RandomBus>();
  auto instance = std::make_unique<SwitchBus>();
  instance->SwitchLink = db.Ref(4);
  SwitchBus* randomInstance = instance.get();
  random->Instances.push_back(std::move(instance));
  auto child = std::make_unique<SwitchBus>();  // a child of a random bus is not updated, its instances are
  child->SwitchLink = db.Ref(4);
  SwitchBus* randomChild = child.get();
  random->AddChild(std::move(child));

  SwitchBus* switchBus = sw.get();
  SyncBus* syncBus = sync.get();
  // The tree is joined from the bottom up: the sync bus has to enter the switch bus before that
  // one is moved into the mix, since sw is null afterwards.
  sw->AddChild(std::move(sync));
  mix->AddChild(std::move(sw));
  mix->AddChild(std::move(random));
  // One call on the root has to reach every level, down to the inner switch bus, which is an
  // instance of the sync bus below the switch bus.
  mix->UpdateValues();

  EXPECT_EQ(mix->BlendTracks[0]->Value, 0.25f);
  EXPECT_EQ(mix->BlendTracks[0]->Minimum, -2.0f);
  EXPECT_EQ(mix->BlendTracks[0]->Maximum, 9.0f);
  EXPECT_EQ(mix->BlendTracks[1]->Value, 0.0f);  // an empty link reads as an empty object
  EXPECT_EQ(mix->BlendTracks[1]->Minimum, -1.0f);
  EXPECT_EQ(mix->Automations[0]->Value, 0.5f);
  EXPECT_EQ(switchBus->SwitchValue, 3.0f);
  EXPECT_EQ(syncBus->Markers[0].CurrentValue, 42);
  // Without a link a marker ends at -1, not at the 0 that an unlinked blend track has as its
  // value.
  EXPECT_EQ(syncBus->Markers[1].CurrentValue, -1);
  EXPECT_EQ(syncBus->Automations[0]->Value, 0.75f);
  EXPECT_EQ(innerBus->SwitchValue, 0.5f);
  EXPECT_EQ(randomInstance->SwitchValue, 0.75f);
  // The link of this child leads to 0.75, so the 0 shows that the update passed it by.
  EXPECT_EQ(randomChild->SwitchValue, 0.0f);
}

// The two mixers link to different values, so a child that was skipped, or that was given its
// parent's value, would show. Only the top mixer is updated by hand.
TEST(UpdateValues, MixersReadTheirAutomationsDownTheTree) {
  graphtest::FakeDatabase db;
  db.FloatValue(1, -6.0f);
  db.FloatValue(2, 12.0f);
  AudioMixer top;
  top.Automations.push_back(Automation(db, 1));
  auto child = std::make_unique<AudioMixer>();
  child->Automations.push_back(Automation(db, 2));
  AudioMixer* childMixer = child.get();
  top.AddChild(std::move(child));
  top.UpdateValues();
  EXPECT_EQ(top.Automations[0]->Value, -6.0f);
  EXPECT_EQ(childMixer->Automations[0]->Value, 12.0f);
}

}  // namespace
