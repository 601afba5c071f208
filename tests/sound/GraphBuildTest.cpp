// Building graph nodes from AudioBusses objects, writing them back, and
// copying bus trees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"
#include "tests/sound/GraphTestSupport.h"

namespace {

using namespace soundengine;
using graphtest::BusHandle;
using graphtest::BusRecord;
using graphtest::FakeDatabase;
using graphtest::LogCapture;

using graphtest::B;
using graphtest::V;

// Fills a fake database with bus records, builds bus or mixer nodes from them, and checks the
// nodes, the text written back, the number of writes and the log. A record's settings text decides
// the node; empty text is first replaced by a template for the record's type. Linked objects
// become child nodes, with rules of their own for buses and mixers. The later tests copy finished
// trees and often destroy the source first, so that anything still shared with it would show.
const std::string kCommonZero = "'volume':0.0,'pitch':0.0,'hpf':0.0,'lpf':0.0,'loops':0,'looping':false";

// Creates the record, or resets these four fields of an existing one, and leaves its children and
// links alone. Tests keep the returned reference across later calls, so buses must be a container
// whose insertions do not invalidate references.
BusRecord& AddBus(FakeDatabase& db, int32_t id, int32_t type, const std::u16string& settings = u"",
                  int32_t order = 0) {
  BusRecord& r = db.buses[id];
  r.name = "Bus" + std::to_string(id);
  r.type = type;
  r.settings = settings;
  r.order = order;
  return r;
}

// An empty savedBus marks a type for which the bus builder must give no node; the mixer builder is
// still expected to give one.
struct TemplateCase {
  int32_t type;
  const char16_t* busTemplate;  // empty: the bus builder has none
  const char16_t* mixerTemplate;
  std::string savedBus;  // what the built bus writes back
};

TEST(GraphBuild, EmptySettingsReceiveTheTemplateOfTheirType) {
  const std::vector<TemplateCase> cases = {
      {0, u"[{'type':'mix'}]", u"[{'type':'mixer'}]",
       "[{'type':'mix','blendtracks':[],'auto':[]," + kCommonZero + "}]"},
      {1, u"", u"[{'type':'mixer'}]", ""},
      {2, u"[{'type':'random'}]", u"[{'type':'mixer'}]",
       "[{'type':'random'," + kCommonZero +
           ",'random':1,'continuous':0,'ctype':1,'cdelay':1.0,'delay':1.0,'pitchr':0.0,'volr':0.0,'dontrp':0}]"},
      {3, u"[{'type':'sound'}]", u"[{'type':'mixer'}]", "[{'type':'sound','src':''," + kCommonZero + "}]"},
      {4, u"[{'type':'sync'}]", u"[{'type':'mixer'}]",
       "[{'type':'sync','tracks':[],'markers':[],'auto':[]," + kCommonZero + "}]"},
      {5, u"[{'type':'switch'}]", u"[{'type':'mixer'}]",
       "[{'type':'switch','sx':-1,'cont':false,'cfade':false,'cflen':0," + kCommonZero + "}]"},
      {6, u"", u"[{'type':'effect'}]", ""},
      {7, u"[{'type':'gen'}]", u"[{'type':'mixer'}]", "[{'type':'gen','src':''," + kCommonZero + "}]"},
      {8, u"", u"[{'type':'mixer'}]", ""},
      {-1, u"", u"[{'type':'mixer'}]", ""},
  };
  // Each type goes through both builders. Types 8 and -1 are outside the known range: they have no
  // bus template and fall back to the plain mixer for the mixer builder.
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    EXPECT_EQ(DefaultBusSettings(c.type), c.busTemplate);
    EXPECT_EQ(DefaultMixerSettings(c.type), c.mixerTemplate);

    FakeDatabase db;
    BusRecord& r = AddBus(db, 10, c.type);
    BusHandle handle(db, 10);
    LogCapture log;
    std::unique_ptr<AudioBus> bus = BuildBranchBusNode(handle);
    if (c.savedBus.empty()) {
      EXPECT_EQ(bus, nullptr);
      EXPECT_TRUE(r.settings.empty());  // the text stays empty
      EXPECT_EQ(r.setCalls, 0);
      EXPECT_EQ(log.Count(), 1u);
    } else {
      ASSERT_NE(bus, nullptr);
      EXPECT_EQ(r.settings, c.busTemplate);
      // The template is written to the record once, as part of the build, so reading a bus can
      // change the database.
      EXPECT_EQ(r.setCalls, 1);
      EXPECT_EQ(bus->Name, "Bus10");
      EXPECT_EQ(bus->ObjectId, 10);
      std::string text;
      std::vector<TLink> objects;
      ASSERT_TRUE(WriteBranchBusSettings(*bus, text, objects));
      // The written text holds every setting, where the template holds only the type. The switch
      // writes 'sx':-1 because it has no linked value, which is also why the object list stays
      // empty.
      EXPECT_EQ(text, c.savedBus);
      EXPECT_TRUE(objects.empty());
    }

    // A second database is needed because the build above may have stored a bus template, and
    // stored text is not replaced.
    FakeDatabase mdb;
    BusRecord& m = AddBus(mdb, 11, c.type);
    BusHandle mhandle(mdb, 11);
    std::unique_ptr<AudioMixer> mixer = BuildMixerBusNode(mhandle);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(m.settings, c.mixerTemplate);
    EXPECT_EQ(m.setCalls, 1);
    EXPECT_EQ(mixer->IsEffect(), c.type == 6);
    EXPECT_EQ(mixer->ObjectId, 11);
    EXPECT_EQ(mixer->Name, "Bus11");
  }
}

TEST(GraphBuild, SoundTemplateGivesASilentSourcelessBus) {
  FakeDatabase db;
  AddBus(db, 3, kAudioBusSound);
  BusHandle handle(db, 3);
  auto bus = BuildBusFromObject(handle);
  auto* s = dynamic_cast<AudioSourceBus*>(bus.get());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->SourcePath.empty());
  EXPECT_EQ(s->Volume, 0.0f);
  EXPECT_EQ(s->Pitch, 0.0f);
  EXPECT_FALSE(s->Looping);
  EXPECT_EQ(s->SampleRate, 1);
}

TEST(GraphBuild, StoredSettingsAreNotOverwritten) {
  FakeDatabase db;
  BusRecord& r = AddBus(db, 1, kAudioBusMix, u"[{'type':'random','random':1}]");
  BusHandle handle(db, 1);
  auto bus = BuildBusFromObject(handle);
  EXPECT_NE(dynamic_cast<RandomBus*>(bus.get()), nullptr);  // the text wins over the type
  // The record has type mix but random text. Its text is not empty, so nothing may be written.
  EXPECT_EQ(r.setCalls, 0);
}

TEST(GraphBuild, BusChildrenFollowTheirOrderNumbers) {
  FakeDatabase db;
  BusRecord& root = AddBus(db, 1, kAudioBusMix);
  AddBus(db, 2, kAudioBusSound, u"[{'type':'sound','src':'pelpath:b.ogg'}]", 30);
  AddBus(db, 3, kAudioBusSound, u"[{'type':'sound','src':'pelpath:c.ogg'}]", 10);
  AddBus(db, 4, kAudioBusRandom, u"", 20);
  AddBus(db, 5, kAudioBusSound, u"[{'type':'sound'", 5);  // unparsable: left out
  // Leaves no message in the log here, although BuildBranchBusNode logs one when it is given such
  // an object directly.
  AddBus(db, 6, kAudioBusMixer, u"", 1);                  // no bus template: left out
  AddBus(db, 7, kAudioBusSound, u"", 25);
  db.buses[4].children = {7};
  // By order number the usable children are 3 (10), 4 (20) and 2 (30). Link order would give 2, 3,
  // 4, so the two cannot be confused.
  root.children = {2, 3, 4, 5, 6, 99};  // 99 does not resolve
  BusHandle handle(db, 1);
  LogCapture log;
  auto bus = BuildBusFromObject(handle);
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(bus->Children.size(), 3u);
  EXPECT_EQ(bus->Children[0]->ObjectId, 3);
  EXPECT_EQ(bus->Children[1]->ObjectId, 4);
  EXPECT_EQ(bus->Children[2]->ObjectId, 2);
  // The stored source is 'pelpath:c.ogg'; the node keeps the path without that prefix.
  EXPECT_EQ(static_cast<AudioSourceBus*>(bus->Children[0].get())->SourcePath, "c.ogg");
  // Parent has to point at the finished node, at the lower level as well.
  for (const auto& c : bus->Children) EXPECT_EQ(c->Parent, bus.get());
  ASSERT_EQ(bus->Children[1]->Children.size(), 1u);
  EXPECT_EQ(bus->Children[1]->Children[0]->ObjectId, 7);
  EXPECT_EQ(bus->Children[1]->Children[0]->Parent, bus->Children[1].get());
  // The unparsable text, the link that does not resolve, and the two sound
  // files the cache cannot find.
  EXPECT_EQ(log.Count(), 4u);
  EXPECT_TRUE(log.Contains("'Bus5' (id: 5)"));
  EXPECT_TRUE(log.Contains("Could not open file 'c.ogg'"));
}

TEST(GraphBuild, MixerChildrenAreTheLinkedMixersInLinkOrder) {
  FakeDatabase db;
  BusRecord& root = AddBus(db, 1, kAudioBusMixer);
  // The order numbers 9 and 2 would put bus 4 first. The result must be 2, then 4, because mixers
  // ignore them.
  AddBus(db, 2, kAudioBusMixer, u"", 9);
  AddBus(db, 3, kAudioBusEffect, u"", 1);  // effects are not children of a mixer
  AddBus(db, 4, kAudioBusMixer, u"[{'type':'mixer','volume':-4.0}]", 2);
  AddBus(db, 5, kAudioBusMix, u"", 0);
  AddBus(db, 6, kAudioBusMixer, u"", 0);
  db.buses[4].children = {6};
  root.children = {2, 3, 4, 5};
  BusHandle handle(db, 1);
  auto mixer = BuildMixerFromObject(handle);
  ASSERT_NE(mixer, nullptr);
  ASSERT_EQ(mixer->Children.size(), 2u);
  EXPECT_EQ(mixer->Children[0]->ObjectId, 2);
  EXPECT_EQ(mixer->Children[1]->ObjectId, 4);
  EXPECT_EQ(mixer->Children[1]->Volume, -4.0f);
  EXPECT_EQ(mixer->Children[0]->Parent, mixer.get());
  ASSERT_EQ(mixer->Children[1]->Children.size(), 1u);
  EXPECT_EQ(mixer->Children[1]->Children[0]->Parent, mixer->Children[1].get());
  // Objects that are not children keep their empty settings.
  EXPECT_TRUE(db.buses[3].settings.empty());
  EXPECT_TRUE(db.buses[5].settings.empty());
}

TEST(GraphBuild, LinksBackToAParentDoNotRecurse) {
  FakeDatabase db;
  // Object 1 links to itself and to 2, which links back to 1. Together with the mixer pair 3 and 4
  // this makes three links back, each dropped with one message.
  AddBus(db, 1, kAudioBusMix).children = {1, 2};
  AddBus(db, 2, kAudioBusMix).children = {1};
  AddBus(db, 3, kAudioBusMixer).children = {4};
  AddBus(db, 4, kAudioBusMixer).children = {3};
  LogCapture log;
  BusHandle bus(db, 1), mixer(db, 3);
  auto b = BuildBusFromObject(bus);
  ASSERT_NE(b, nullptr);
  // Only the link that leads back is dropped; child 2 itself stays.
  ASSERT_EQ(b->Children.size(), 1u);
  EXPECT_TRUE(b->Children[0]->Children.empty());
  auto m = BuildMixerFromObject(mixer);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Children.size(), 1u);
  EXPECT_TRUE(m->Children[0]->Children.empty());
  EXPECT_EQ(log.Count(), 3u);
  EXPECT_TRUE(log.Contains("links back"));
}

TEST(GraphBuild, AVeryDeepChainStopsAtTheDepthBound) {
  FakeDatabase db;
  // Far more levels than the bound allows and no link back, so only the depth bound can stop the
  // recursion.
  const int32_t n = 5000;
  for (int32_t id = 1; id <= n; ++id) {
    BusRecord& r = AddBus(db, id, kAudioBusMix);
    if (id < n) r.children = {id + 1};
  }
  SetLogLevel(-1);
  BusHandle handle(db, 1);
  auto bus = BuildBusFromObject(handle);
  // Restored before the first ASSERT, which would leave the test and keep the log quiet for the
  // tests after it.
  SetLogLevel(3);
  ASSERT_NE(bus, nullptr);
  int depth = 0;
  // Counts the steps down from the root. 255 steps are 256 nodes, and each node here has at most
  // one child.
  for (const AudioBus* b = bus.get(); !b->Children.empty(); b = b->Children[0].get()) ++depth;
  EXPECT_EQ(depth, 255);  // levels 0 to 255
}

TEST(GraphBuild, MalformedSettingsGiveNoNodeAndStayUnchanged) {
  // In turn: an array that is not closed, an empty array, an object without the array, an unknown
  // type, and an element that is not an object. All are valid or broken text of some length, never
  // empty, so the template must not replace them.
  for (const char16_t* text : {u"[{'type':'mix'", u"[]", u"{'type':'mix'}", u"[{'type':'nothing'}]", u"[7]"}) {
    FakeDatabase db;
    BusRecord& r = AddBus(db, 12, kAudioBusMix, text);
    BusHandle handle(db, 12);
    LogCapture log;
    EXPECT_EQ(BuildBranchBusNode(handle), nullptr);
    EXPECT_EQ(r.settings, text);
    EXPECT_EQ(r.setCalls, 0);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("audio bus 'Bus12' (id: 12)"));
  }
  FakeDatabase db;
  // The comma after the last member is enough to make the text unparsable.
  AddBus(db, 13, kAudioBusMixer, u"[{'type':'mixer',]");
  BusHandle handle(db, 13);
  LogCapture log;
  EXPECT_EQ(BuildMixerBusNode(handle), nullptr);
  EXPECT_TRUE(log.Contains("audio mixer 'Bus13' (id: 13)"));
}

// What the data upgrade does with each object: build, write, store back.
TEST(GraphBuild, RebuildWritesTheStoredFormAndTheReferencedObjects) {
  FakeDatabase db;
  db.FloatValue(50, 1.0f);
  db.FloatValue(51, 0.0f);
  // 'sid' names the value by its object id, 51, while the record's link list holds 50. Writing
  // turns the id into 'sx', an index into a new list of the objects in use, so 51 becomes entry 0
  // and the unused 50 is gone.
  BusRecord& r = AddBus(db, 1, kAudioBusSwitch,
                        u"[{\"type\":\"switch\",\"sid\":51,\"cont\":true,\"volume\":-12}]");
  r.linked = {TLink(50, V)};
  BusHandle handle(db, 1);
  auto bus = BuildBranchBusNode(handle);
  ASSERT_NE(bus, nullptr);
  std::string text;
  std::vector<TLink> objects;
  ASSERT_TRUE(WriteBranchBusSettings(*bus, text, objects));
  EXPECT_EQ(text,
            "[{'type':'switch','sx':0,'cont':true,'cfade':false,'cflen':0,'volume':-12.0,'pitch':0.0,'hpf':0.0,"
            "'lpf':0.0,'loops':0,'looping':false}]");
  EXPECT_EQ(objects, (std::vector<TLink>{TLink(51, V)}));

  // A send names a bus by id in the same way and becomes index 0. Its missing scale is written as
  // 1.0.
  BusRecord& m = AddBus(db, 2, kAudioBusMixer, u"[{'type':'mixer','volume':-1.5,'send':[{'sid':1,'send':-6}]}]");
  (void)m;
  BusHandle mhandle(db, 2);
  auto mixer = BuildMixerBusNode(mhandle);
  ASSERT_NE(mixer, nullptr);
  text.clear();
  // The expected 'sx':0 is an index into this list, so the list must be empty before the second
  // node is written.
  objects.clear();
  ASSERT_TRUE(mixer->WriteSettings(text, objects));
  EXPECT_EQ(text,
            "[{'type':'mixer','volume':-1.5,'pitch':0.0,'lpf':0.0,'hpf':0.0,'auto':[],"
            "'send':[{'sx':0,'send':-6.0,'scale':1.0}]}]");
  EXPECT_EQ(objects, (std::vector<TLink>{TLink(1, B)}));
}

TEST(GraphBuild, PlainAndStoredQuotesBuildTheSameNode) {
  FakeDatabase db;
  AddBus(db, 1, kAudioBusRandom, u"[{\"type\":\"random\",\"random\":1,\"cdelay\":3.5,\"volume\":-2}]");
  AddBus(db, 2, kAudioBusRandom, u"[{'type':'random','random':1,'cdelay':3.5,'volume':-2}]");
  BusHandle a(db, 1), b(db, 2);
  auto ba = BuildBusFromObject(a);
  auto bb = BuildBusFromObject(b);
  std::string ta, tb;
  std::vector<TLink> oa, ob;
  ASSERT_TRUE(SaveBusSettings(*ba, ta, oa));
  ASSERT_TRUE(SaveBusSettings(*bb, tb, ob));
  // Comparing the written forms covers all saved settings at once, including those that neither
  // text names.
  EXPECT_EQ(ta, tb);
  EXPECT_EQ(static_cast<RandomBus*>(ba.get())->ContinuousDelay, 3.5);
}

// ---- copying ----

TEST(BusClone, CloneOwnsItsRecordsAndChildren) {
  FakeDatabase db;
  auto source = std::make_unique<MixBus>();
  source->Volume = -4.0f;
  source->Pitch = 1.0f;
  source->Lpf = 3.0f;
  source->Hpf = 4.0f;
  source->PitchRatio = 1.5f;
  source->Gain = 0.5f;
  source->PreviousGain = 0.25f;
  source->Loops = 2;
  source->Looping = true;
  source->ObjectId = 17;
  source->Name = "Mix";
  source->SampleRate = 22050;
  source->EqParams[0] = 9.0f;
  auto track = std::make_unique<BlendTrack>();
  // The track and the switch refer to database objects, so db is declared before the source and
  // outlives both trees.
  track->ValueLink = db.Ref(5);
  track->Points.push_back(BlendPoint{1, 0.5f, 0.25f, true, false, 0.1f, 0.9f});
  source->BlendTracks.push_back(std::move(track));
  auto automation = std::make_unique<BusAutomation>();
  automation->Target = 3;
  automation->Curve.SetLists({0.0f, 1.0f}, {});
  source->Automations.push_back(std::move(automation));
  auto child = std::make_unique<AudioSourceBus>();
  child->SetSource("a.wav");
  child->Volume = -1.0f;
  source->AddChild(std::move(child));
  auto sw = std::make_unique<SwitchBus>();
  sw->SwitchLink = db.Ref(6);
  sw->SwitchValue = 2.0f;
  sw->CrossFadeLength = 30;
  source->AddChild(std::move(sw));

  std::unique_ptr<AudioBus> cloneBase = source->Clone();
  std::string before;
  std::vector<TLink> objectsBefore;
  // The source's text has to be taken before the reset below.
  ASSERT_TRUE(SaveBusSettings(*source, before, objectsBefore));
  source.reset();  // the clone must not depend on the source

  auto* clone = dynamic_cast<MixBus*>(cloneBase.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->PitchRatio, 1.5f);
  EXPECT_EQ(clone->Gain, 0.5f);
  EXPECT_EQ(clone->PreviousGain, 0.25f);
  EXPECT_EQ(clone->ObjectId, 17);
  EXPECT_EQ(clone->Name, "Mix");
  EXPECT_EQ(clone->SampleRate, 1);          // not copied
  EXPECT_EQ(clone->EqParams[0], 1.0f);      // not copied
  ASSERT_EQ(clone->Children.size(), 2u);
  // A copied Parent pointer would still lead to the destroyed source.
  for (const auto& c : clone->Children) EXPECT_EQ(c->Parent, clone);
  EXPECT_EQ(static_cast<AudioSourceBus*>(clone->Children[0].get())->SourcePath, "a.wav");
  auto* csw = static_cast<SwitchBus*>(clone->Children[1].get());
  EXPECT_EQ(csw->SwitchValue, 2.0f);
  EXPECT_EQ(csw->SwitchLink.GetIdLink(), TLink(6, V));
  EXPECT_EQ(csw->CrossFadeLength, 30);

  std::string after;
  std::vector<TLink> objectsAfter;
  ASSERT_TRUE(SaveBusSettings(*clone, after, objectsAfter));
  // The blend track and the automation are compared through this text, as they are not checked one
  // by one. The text does not contain the children, hence the separate checks above.
  EXPECT_EQ(after, before);
  EXPECT_EQ(objectsAfter, objectsBefore);
}

TEST(BusClone, EveryKindClonesItsOwnSettings) {
  const std::vector<std::string> texts = {
      "[{'type':'sound','src':'pelpath:x.ogg','volume':-2.0,'loops':1,'looping':true}]",
      "[{'type':'gen','src':'Synth','volume':-1.0}]",
      "[{'type':'random','random':0,'continuous':1,'ctype':2,'cdelay':0.5,'delay':0.5,'pitchr':1.0,'volr':2.0,'dontrp':1,'volume':0}]",
      "[{'type':'switch','sx':0,'cont':true,'cfade':true,'cflen':5,'volume':0}]",
      "[{'type':'sync','tracks':[{'p':1.0,'l':2.0,'s':0.5,'i':0,'t':3}],'markers':[{'n':'m','typ':2,'sx':0,'v':1,'o':2}],'auto':[{'sx':0,'t':2}]}]",
  };
  // Each 'sx':0 in the texts means the first entry of this list.
  const std::vector<TLink> linked = {TLink(5, V)};
  for (const std::string& t : texts) {
    auto bus = CreateBusFromText(DecodeSettingsText(FromUtf8(t)), linked, nullptr);
    ASSERT_NE(bus, nullptr) << t;
    auto clone = bus->Clone();
    ASSERT_NE(clone, nullptr) << t;
    EXPECT_STREQ(clone->GetTypeWord(), bus->GetTypeWord());
    std::string a, b;
    std::vector<TLink> oa, ob;
    ASSERT_TRUE(SaveBusSettings(*bus, a, oa));
    // Destroyed before the clone is written, so records the two still shared would be read after
    // they were freed.
    bus.reset();
    ASSERT_TRUE(SaveBusSettings(*clone, b, ob));
    EXPECT_EQ(a, b);
    EXPECT_EQ(oa, ob);
  }
  auto gen = CreateBusFromText("[{\"type\":\"gen\",\"src\":\"S\"}]", {}, nullptr);
  // A generator's clone has its rate of 44100, unlike the clone of a mix, which starts again at 1.
  EXPECT_EQ(gen->Clone()->SampleRate, 44100);
}

TEST(BusClone, EndlessnessFollowsTheChildren) {
  MixBus mix;
  auto random = std::make_unique<RandomBus>();
  random->AddChild(std::make_unique<AudioSourceBus>());
  mix.AddChild(std::move(random));
  EXPECT_FALSE(mix.IsEndless());
  // The generator is added two levels below the mix after the tree was put together, so the answer
  // cannot be one stored when a child was added.
  mix.Children[0]->AddChild(std::make_unique<GeneratorBus>());
  EXPECT_TRUE(mix.IsEndless());
  EXPECT_TRUE(mix.Clone()->IsEndless());
}

TEST(BusClone, SwitchSeekReachesItsInstances) {
  SwitchBus sw;
  // The instances are set by hand and are not among the children. Sync buses serve here because
  // their Position shows whether the seek arrived.
  sw.CurrentInstance = std::make_unique<SyncBus>();
  sw.NextInstance = std::make_unique<SyncBus>();
  sw.Seek(2.5);
  EXPECT_TRUE(sw.Seeked);
  EXPECT_EQ(sw.Position, 2.5);
  EXPECT_EQ(static_cast<SyncBus*>(sw.CurrentInstance.get())->Position, 2.5);
  EXPECT_EQ(static_cast<SyncBus*>(sw.NextInstance.get())->Position, 2.5);
}

}  // namespace
