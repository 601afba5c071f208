// The JSON form of mixer-graph nodes: golden texts in the stored form, written
// by hand from the format's key tables (member order, value kinds, number
// forms), read and written back byte for byte.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"
#include "tests/sound/GraphTestSupport.h"

namespace {

using namespace soundengine;
using graphtest::FakeDatabase;
using graphtest::LogCapture;

using graphtest::B;
using graphtest::V;

// The Values objects of the tests that name no database of their own.
FakeDatabase& SharedDatabase() {
  // The database is built on the first call and lives until the process ends, so anything
  // registered in it would stay visible to later tests. Tests that need particular values create a
  // FakeDatabase of their own and pass it in.
  static FakeDatabase db;
  return db;
}

// Takes the same route as a stored setting: UTF-8 is converted to the wide text that
// DecodeSettingsText expects, and the resulting JSON is parsed. Positions such as 'sx' index into
// linked, while ids are looked up in db; a null db selects the shared one. The result is null when
// the text is refused.
std::unique_ptr<AudioBus> LoadStored(const std::string& stored, const std::vector<TLink>& linked,
                                     IGraphDatabase* db = nullptr) {
  return CreateBusFromText(DecodeSettingsText(FromUtf8(stored)), linked, db ? db : &SharedDatabase());
}

// Decodes exactly as LoadStored does, so one text can be offered to both loaders, as the malformed
// and corrupted text tests do.
std::unique_ptr<AudioMixer> LoadStoredMixer(const std::string& stored, const std::vector<TLink>& linked,
                                            IGraphDatabase* db = nullptr) {
  return CreateMixerFromText(DecodeSettingsText(FromUtf8(stored)), linked, db ? db : &SharedDatabase());
}

// Fills objects with the links that the written positions refer to. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value; after a failed save the
// caller still gets whatever text there is.
std::string SaveStored(const AudioBus& bus, std::vector<TLink>& objects) {
  std::string text;
  EXPECT_TRUE(SaveBusSettings(bus, text, objects));
  return text;
}

// The six common keys at their zero values, in the order a bus writes them. Fractional kinds carry
// ".0" while the loop count is a bare integer, and the byte comparison depends on that difference.
const char kZeroSettings[] = "'volume':0.0,'pitch':0.0,'hpf':0.0,'lpf':0.0,'loops':0,'looping':false";

// The order of the two replacements matters. Were grave accents mapped first, it`s would become
// it's and then it"s, which ends the JSON string too early.
TEST(SettingsText, DecodeMapsApostrophesThenGraveAccents) {
  EXPECT_EQ(DecodeSettingsText(u"[{'n':'it`s'}]"), "[{\"n\":\"it's\"}]");
  // Plain JSON without apostrophes or grave accents reads unchanged.
  EXPECT_EQ(DecodeSettingsText(u"[{\"type\":\"mix\"}]"), "[{\"type\":\"mix\"}]");
  // Non-ASCII text survives the conversion to UTF-8.
  EXPECT_EQ(DecodeSettingsText(u"['\u00e9\u266a']"), "[\"\xc3\xa9\xe2\x99\xaa\"]");
}

// Double quotes become apostrophes and apostrophes become grave accents, each character being
// mapped once. Two passes in that order would turn the new apostrophes into grave accents as well.
// Backslashes stay put, so an escaped \" is stored as \' and decodes to \" again.
TEST(SettingsText, EncodeMapsInOnePass) {
  std::string json = "[{\"n\":\"it's \\\"x\\\" a`b\"}]";
  EncodeSettingsText(json);
  EXPECT_EQ(json, "[{'n':'it`s \\'x\\' a`b'}]");
  // A grave accent of the text itself reads back as an apostrophe.
  EXPECT_EQ(DecodeSettingsText(FromUtf8(json)), "[{\"n\":\"it's \\\"x\\\" a'b\"}]");
}

// The linked list serves twice: as the table that positions in the text index into, and as the
// object list expected after saving. A new entry therefore has to list its objects in order of
// first use and contain none that the text does not refer to.
struct Golden {
  const char* name;
  std::string stored;
  std::vector<TLink> linked;
};

// Keeps test listings readable: gtest would otherwise dump the raw bytes.
void PrintTo(const Golden& golden, std::ostream* os) { *os << golden.name; }

class BusGolden : public ::testing::TestWithParam<Golden> {};

// Each golden text reads into a bus and writes back byte for byte, with the
// referenced objects listed in position order.
TEST_P(BusGolden, RoundTripsByteForByte) {
  const Golden& g = GetParam();
  FakeDatabase db;
  // The switch text links object 5, and loading a switch also fetches the linked value, so the
  // object is registered before the load.
  db.FloatValue(5, 2.0f);
  std::unique_ptr<AudioBus> bus = LoadStored(g.stored, g.linked, &db);
  ASSERT_NE(bus, nullptr);
  std::vector<TLink> objects;
  // The objects list starts empty and is built by the save alone, so a matching text also proves
  // that positions are numbered afresh rather than carried over from the input.
  EXPECT_EQ(SaveStored(*bus, objects), g.stored);
  EXPECT_EQ(objects, g.linked);
}

// Position 0 is object 5 and position 1 is object 6, which is how 'sx':0 and 'sx':1 resolve in the
// texts using this list.
const std::vector<TLink> kTwoValues = {TLink(5, V), TLink(6, V)};

// Each text must spell out what the writer emits, in its order and number forms. The random kind
// writes the common keys before its own, the other kinds after. An empty marker link is left out
// altogether, as in the second sync marker, whereas a switch writes -1. The names become part of
// the test names, so gtest needs them unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, BusGolden,
    ::testing::Values(
        Golden{"sound",
               R"([{'type':'sound','src':'pelpath:music\\theme.ogg','volume':-6.0,'pitch':2.0,'hpf':10.0,'lpf':20.0,'loops':3,'looping':true}])",
               {}},
        Golden{"gen",
               R"([{'type':'gen','src':'NoiseSource','volume':0.0,'pitch':-1.5,'hpf':0.0,'lpf':0.0,'loops':0,'looping':false}])",
               {}},
        Golden{"mix",
               R"([{'type':'mix','blendtracks':[{'sx':0,'c':[{'id':0,'s':0.0,'l':0.5,'mi':true,'mo':false,'bi':0.25,'bo':0.75},{'id':1,'s':0.5,'l':0.5,'mi':false,'mo':true,'bi':0.0,'bo':1.0}]}],'auto':[{'sx':1,'tid':-1,'t':2,'m':0,'c':[0.0,1.0],'cv':[-24.0,24.0]}],'volume':-3.0,'pitch':0.0,'hpf':0.0,'lpf':0.0,'loops':0,'looping':false}])",
               kTwoValues},
        Golden{"random",
               R"([{'type':'random','volume':-3.0,'pitch':0.0,'hpf':0.0,'lpf':50.0,'loops':2,'looping':true,'random':0,'continuous':1,'ctype':3,'cdelay':2.5,'delay':0.25,'pitchr':1.5,'volr':6.0,'dontrp':2}])",
               {}},
        Golden{"switch",
               R"([{'type':'switch','sx':0,'cont':true,'cfade':true,'cflen':250,'volume':0.0,'pitch':0.0,'hpf':0.0,'lpf':0.0,'loops':0,'looping':false}])",
               {TLink(5, V)}},
        Golden{"sync",
               R"([{'type':'sync','tracks':[{'p':0.0,'l':8.0,'s':0.5,'i':0,'t':7},{'p':8.0,'l':4.0,'s':-1.0,'i':1,'t':0}],'markers':[{'bar':4,'beat':4,'len':2.0,'id':1,'bi':9,'n':'Loop \'A\' it`s','p':4.0,'tar':2,'tem':120,'typ':4,'sx':0,'v':3,'o':5},{'bar':0,'beat':0,'len':0.0,'id':2,'bi':0,'n':'','p':0.0,'tar':0,'tem':0,'typ':1,'v':0,'o':0}],'auto':[{'sx':1,'tid':7,'t':0,'m':1,'c':[],'cv':[]}],'volume':0.0,'pitch':0.0,'hpf':0.0,'lpf':0.0,'loops':0,'looping':false}])",
               kTwoValues}),
    [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

TEST(BusJson, GoldenSoundFields) {
  auto bus = LoadStored(
      R"([{'type':'sound','src':'pelpath:music\\theme.ogg','volume':-6.0,'pitch':2.0,'hpf':10.0,'lpf':20.0,'loops':3,'looping':true}])",
      {});
  auto* s = dynamic_cast<AudioSourceBus*>(bus.get());
  ASSERT_NE(s, nullptr);
  // The "pelpath:" prefix is removed on reading, and the round trip above shows it being put back
  // on writing. The doubled backslash in the raw text is a JSON escape for a single one.
  EXPECT_EQ(s->SourcePath, "music\\theme.ogg");
  EXPECT_EQ(s->Volume, -6.0f);
  EXPECT_EQ(s->Pitch, 2.0f);
  EXPECT_EQ(s->Hpf, 10.0f);
  EXPECT_EQ(s->Lpf, 20.0f);
  EXPECT_EQ(s->Loops, 3);
  EXPECT_TRUE(s->Looping);
  // A looping sound with a loop count, here 3, does not count as endless.
  EXPECT_FALSE(s->IsEndless());
}

TEST(BusJson, GoldenMixFields) {
  auto bus = LoadStored(
      R"([{'type':'mix','blendtracks':[{'sx':0,'c':[{'id':0,'s':0.0,'l':0.5,'mi':true,'mo':false,'bi':0.25,'bo':0.75}]}],'auto':[{'sx':1,'tid':-1,'t':2,'m':0,'c':[0.0,1.0],'cv':[-24.0,24.0]}],'volume':-3.0,'pitch':0.0,'hpf':0.0,'lpf':0.0,'loops':0,'looping':false}])",
      kTwoValues);
  auto* m = dynamic_cast<MixBus*>(bus.get());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->BlendTracks.size(), 1u);
  EXPECT_EQ(m->BlendTracks[0]->ValueLink.GetIdLink(), TLink(5, V));
  // The text has no key for the range: Minimum and Maximum come out as 0 and 1 although the only
  // point has a length of 0.5.
  EXPECT_EQ(m->BlendTracks[0]->Minimum, 0.0f);
  EXPECT_EQ(m->BlendTracks[0]->Maximum, 1.0f);
  ASSERT_EQ(m->BlendTracks[0]->Points.size(), 1u);
  const BlendPoint& p = m->BlendTracks[0]->Points[0];
  EXPECT_EQ(p.Length, 0.5f);
  EXPECT_TRUE(p.FadeIn);
  EXPECT_FALSE(p.FadeOut);
  EXPECT_EQ(p.FadeInPart, 0.25f);
  EXPECT_EQ(p.FadeOutPart, 0.75f);
  ASSERT_EQ(m->Automations.size(), 1u);
  const BusAutomation& a = *m->Automations[0];
  // 'sx':1 picks the second entry of kTwoValues, object 6, while the blend track's 'sx':0 picked
  // object 5.
  EXPECT_EQ(a.ValueLink.GetIdLink(), TLink(6, V));
  // A stored -1 is kept as it is. It differs from a missing 'tid', which reads as 0.
  EXPECT_EQ(a.TargetIndex, -1);
  EXPECT_EQ(a.Target, 2);
  EXPECT_EQ(a.Mode, 0);
  EXPECT_EQ(a.Curve.Keys(), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(a.Curve.Values(), (std::vector<float>{-24.0f, 24.0f}));
  EXPECT_EQ(m->Volume, -3.0f);
}

TEST(BusJson, GoldenRandomSwitchSyncAndGenFields) {
  FakeDatabase db;
  db.FloatValue(5, 2.0f);
  auto random = LoadStored(
      R"([{'type':'random','volume':-3.0,'pitch':0.0,'hpf':0.0,'lpf':50.0,'loops':2,'looping':true,'random':0,'continuous':1,'ctype':3,'cdelay':2.5,'delay':0.25,'pitchr':1.5,'volr':6.0,'dontrp':2}])",
      {});
  auto* r = dynamic_cast<RandomBus*>(random.get());
  ASSERT_NE(r, nullptr);
  // The flag is true by default, so false here shows that the stored 0 was really read.
  EXPECT_FALSE(r->Random);
  EXPECT_TRUE(r->Continuous);
  EXPECT_EQ(r->ContinuousType, 3);
  EXPECT_EQ(r->ContinuousDelay, 2.5);
  EXPECT_EQ(r->StartDelay, 0.25);
  EXPECT_EQ(r->PitchRange, 1.5);
  EXPECT_EQ(r->VolumeRange, 6.0);
  EXPECT_EQ(r->DontRepeat, 2);
  EXPECT_EQ(r->Lpf, 50.0f);

  auto sw = LoadStored(
      R"([{'type':'switch','sx':0,'cont':true,'cfade':true,'cflen':250,'volume':0.0}])", {TLink(5, V)},
      &db);
  auto* s = dynamic_cast<SwitchBus*>(sw.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SwitchLink.GetIdLink(), TLink(5, V));
  // The 2.0 is not in the text; it is the value registered for object 5 at the top of the test.
  EXPECT_EQ(s->SwitchValue, 2.0f);  // the linked value's ValueFloat
  EXPECT_TRUE(s->ContinuePosition);
  EXPECT_TRUE(s->CrossFade);
  EXPECT_EQ(s->CrossFadeLength, 250);

  // Bar and beat differ here, 4 and 3, so swapping the two would show; in the round-trip text both
  // are 4. The track lacks 't' and the marker lacks 'bi' to cover absent members.
  auto sync = LoadStored(
      R"([{'type':'sync','tracks':[{'p':8.0,'l':4.0,'s':-1.0,'i':1}],'markers':[{'bar':4,'beat':3,'len':2.0,'id':1,'n':'Loop \'A\' it`s','p':4.0,'tar':2,'tem':120,'typ':4,'sx':0,'v':3,'o':5}]}])",
      kTwoValues);
  auto* y = dynamic_cast<SyncBus*>(sync.get());
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(y->Tracks.size(), 1u);
  EXPECT_EQ(y->Tracks[0].Position, 8.0);
  EXPECT_EQ(y->Tracks[0].Start, -1.0);
  EXPECT_EQ(y->Tracks[0].ChildIndex, 1);
  EXPECT_EQ(y->Tracks[0].Tag, 0);  // "t" absent
  ASSERT_EQ(y->Markers.size(), 1u);
  const SyncMarker& m = y->Markers[0];
  // The stored \' decodes to an escaped double quote and the grave accent to an apostrophe, so
  // Loop \'A\' it`s yields Loop "A" it's.
  EXPECT_EQ(m.Name, "Loop \"A\" it's");
  EXPECT_EQ(m.Extra, 0);  // "bi" absent
  EXPECT_EQ(m.Bar, 4);
  EXPECT_EQ(m.Beat, 3);
  EXPECT_EQ(m.Tempo, 120);
  EXPECT_EQ(m.Type, 4);
  EXPECT_EQ(m.TargetId, 2);
  EXPECT_EQ(m.ValueLink.GetIdLink(), TLink(5, V));
  EXPECT_EQ(m.CompareValue, 3);
  EXPECT_EQ(m.Operator, 5);

  auto gen = LoadStored("[{'type':'gen','src':'NoiseSource'}]", {});
  auto* g = dynamic_cast<GeneratorBus*>(gen.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ClassName, "NoiseSource");
  // The text holds no sample rate. Naming a source gives 44100, while a generator without 'src'
  // still loads but reports 1, as checked below.
  EXPECT_EQ(g->SampleRate, 44100);
  EXPECT_TRUE(g->IsEndless());
  auto genNoSrc = LoadStored("[{'type':'gen'}]", {});
  EXPECT_EQ(genNoSrc->SampleRate, 1);
}

TEST(BusJson, MixTemplateSavesEveryMemberInOrder) {
  auto bus = LoadStored("[{'type':'mix'}]", {});
  auto* m = dynamic_cast<MixBus*>(bus.get());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->BlendTracks.empty());
  EXPECT_TRUE(m->Automations.empty());
  EXPECT_EQ(m->Volume, 0.0f);
  EXPECT_FALSE(m->Looping);
  std::vector<TLink> objects;
  // A text with a single key is saved with nine: the type, both lists and the six common settings.
  // Saving writes empty lists and zeros explicitly instead of leaving them out.
  EXPECT_EQ(SaveStored(*m, objects),
            std::string("[{'type':'mix','blendtracks':[],'auto':[],") + kZeroSettings + "}]");
  EXPECT_TRUE(objects.empty());
}

// Reading rules where a key gates others, or where only one JSON form counts.
TEST(BusJson, GatedAndStrictKeys) {
  // "looping" without "loops" is not read.
  auto a = LoadStored("[{'type':'sound','volume':-1,'looping':true}]", {});
  EXPECT_FALSE(a->Looping);
  EXPECT_EQ(a->Volume, -1.0f);  // an integer reads as a number too
  // Without "volume" none of the common keys is read.
  auto b = LoadStored("[{'type':'sound','pitch':5.0,'loops':2,'looping':true}]", {});
  EXPECT_EQ(b->Pitch, 0.0f);
  EXPECT_EQ(b->Loops, 0);
  EXPECT_FALSE(b->Looping);
  // "random": only the integer 1 sets the flag; keys after it read as 0 when absent.
  auto c = LoadStored("[{'type':'random','random':true}]", {});
  auto* rc = static_cast<RandomBus*>(c.get());
  // The flag starts as true, so a present key with the wrong kind of value clears it; it does not
  // leave the default in place.
  EXPECT_FALSE(rc->Random);
  // Once 'random' is present, an absent 'ctype' gives 0 rather than the default of 1 that remains
  // when 'random' is missing, as the next case shows.
  EXPECT_EQ(rc->ContinuousType, 0);
  EXPECT_EQ(rc->ContinuousDelay, 0.0);
  EXPECT_EQ(rc->StartDelay, 0.0);
  // Without "random" nothing random-specific is read and the defaults stay.
  auto d = LoadStored("[{'type':'random','ctype':3,'pitchr':2.0}]", {});
  auto* rd = static_cast<RandomBus*>(d.get());
  EXPECT_TRUE(rd->Random);
  EXPECT_EQ(rd->ContinuousType, 1);
  EXPECT_EQ(rd->PitchRange, 0.0);
  // "volr" and "dontrp" only together with "pitchr".
  auto e = LoadStored("[{'type':'random','random':1,'volr':4.0,'dontrp':3}]", {});
  auto* re = static_cast<RandomBus*>(e.get());
  EXPECT_EQ(re->VolumeRange, 0.0);
  EXPECT_EQ(re->DontRepeat, 0);
  // A switch without a link reads none of its own keys; "cflen" needs "cfade".
  auto f = LoadStored("[{'type':'switch','cont':true,'cfade':true,'cflen':9}]", {});
  auto* sf = static_cast<SwitchBus*>(f.get());
  EXPECT_FALSE(sf->ContinuePosition);
  EXPECT_FALSE(sf->CrossFade);
  auto g = LoadStored("[{'type':'switch','sx':-1,'cont':true,'cflen':9}]", {});
  auto* sg = static_cast<SwitchBus*>(g.get());
  // 'sx':-1 names no object, yet the presence of the key is enough for the switch's own keys to be
  // read.
  EXPECT_TRUE(sg->ContinuePosition);
  EXPECT_EQ(sg->CrossFadeLength, 0);
  EXPECT_EQ(sg->SwitchValue, 0.0f);
  // A mix's "auto" is read only with "blendtracks"; a sync's markers only with "tracks".
  auto h = LoadStored("[{'type':'mix','auto':[{'t':2}]}]", {});
  EXPECT_TRUE(static_cast<MixBus*>(h.get())->Automations.empty());
  auto i = LoadStored("[{'type':'sync','markers':[{'id':1}],'auto':[{'t':2}]}]", {});
  EXPECT_TRUE(static_cast<SyncBus*>(i.get())->Markers.empty());
  EXPECT_TRUE(static_cast<SyncBus*>(i.get())->Automations.empty());
  // A marker's "o" needs "v"; an automation's absent keys read as 0.
  auto j = LoadStored("[{'type':'sync','tracks':[],'markers':[{'o':4}],'auto':[{}]}]", {});
  auto* sj = static_cast<SyncBus*>(j.get());
  // An empty 'tracks' list is enough to let the markers and automations through, and an element
  // with no usable keys still produces an entry.
  ASSERT_EQ(sj->Markers.size(), 1u);
  EXPECT_EQ(sj->Markers[0].Operator, 0);
  ASSERT_EQ(sj->Automations.size(), 1u);
  EXPECT_EQ(sj->Automations[0]->TargetIndex, 0);
  EXPECT_EQ(sj->Automations[0]->Mode, 0);
  // "src" without the prefix is taken as it is; only a leading prefix is removed.
  auto k = LoadStored("[{'type':'sound','src':'a\\\\pelpath:b.wav'}]", {});
  // The C++ literal, the JSON escape and the path each use a different number of backslashes: four
  // in the source are two in the text and one in the path.
  EXPECT_EQ(static_cast<AudioSourceBus*>(k.get())->SourcePath, "a\\pelpath:b.wav");
}

TEST(BusJson, LinkPositionsOutsideTheListStayEmpty) {
  // With one entry only position 0 is valid. The inputs cover a negative, one past the end, values
  // beyond 32 bits, and non-numbers. If '0', null or false were taken as zero, the link would
  // wrongly point at object 5.
  const std::vector<TLink> one = {TLink(5, V)};
  for (const char* sx : {"-1", "1", "7", "-2147483648", "99999999999", "0.5e10", "'0'", "null", "[0]", "false"}) {
    auto bus = LoadStored(std::string("[{'type':'switch','sx':") + sx + "}]", one);
    ASSERT_NE(bus, nullptr) << sx;
    EXPECT_TRUE(static_cast<SwitchBus*>(bus.get())->SwitchLink.IsEmpty()) << sx;
  }
  // Position 0 is itself out of range when the list is empty.
  auto empty = LoadStored("[{'type':'switch','sx':0}]", {});
  EXPECT_TRUE(static_cast<SwitchBus*>(empty.get())->SwitchLink.IsEmpty());
  // An empty link is written as -1 and lists nothing.
  std::vector<TLink> objects;
  EXPECT_NE(SaveStored(*empty, objects).find("'sx':-1"), std::string::npos);
  EXPECT_TRUE(objects.empty());
}

TEST(BusJson, SidWinsOverSxAndMissingIdsStayEmpty) {
  FakeDatabase db;
  // Only object 42 is registered, so the 'sid' of 42 resolves and the 'sid' of 43 below does not.
  db.FloatValue(42, 3.0f);
  LogCapture log;
  auto a = LoadStored("[{'type':'switch','sid':42,'sx':0}]", {TLink(5, V)}, &db);
  EXPECT_EQ(static_cast<SwitchBus*>(a.get())->SwitchLink.GetIdLink(), TLink(42, V));
  EXPECT_EQ(static_cast<SwitchBus*>(a.get())->SwitchValue, 3.0f);
  // Checked before the second load, because the same capture goes on collecting the message about
  // object 43.
  EXPECT_EQ(log.Count(), 0u);
  auto b = LoadStored("[{'type':'switch','sid':43,'sx':0}]", {TLink(5, V)}, &db);
  // A 'sid' that cannot be found does not fall back to 'sx', although position 0 would have named
  // object 5.
  EXPECT_TRUE(static_cast<SwitchBus*>(b.get())->SwitchLink.IsEmpty());
  EXPECT_TRUE(log.Contains("Can't find object 43"));
  // Written back as a position, never as an id.
  std::vector<TLink> objects;
  const std::string text = SaveStored(*a, objects);
  // Object 42 is the only link of the switch, so it gets position 0 in the new list.
  EXPECT_NE(text.find("'sx':0"), std::string::npos);
  EXPECT_EQ(text.find("sid"), std::string::npos);
  EXPECT_EQ(objects, (std::vector<TLink>{TLink(42, V)}));
}

TEST(BusJson, SharedReferencesGetOnePosition) {
  FakeDatabase db;
  MixBus bus;
  for (int i = 0; i < 3; ++i) {
    auto a = std::make_unique<BusAutomation>();
    // The automations link objects 8, 9 and 8 in that order, and the blend track added below links
    // 9. Four references thus name two objects.
    a->ValueLink = db.Ref(i == 1 ? 9 : 8);
    bus.Automations.push_back(std::move(a));
  }
  auto track = std::make_unique<BlendTrack>();
  track->ValueLink = db.Ref(9);
  bus.BlendTracks.push_back(std::move(track));
  std::vector<TLink> objects;
  const std::string text = SaveStored(bus, objects);
  // Positions follow first use: the blend track is written before the automations.
  EXPECT_EQ(objects, (std::vector<TLink>{TLink(9, V), TLink(8, V)}));
  // Object 9 took position 0 through the blend track, so object 8 gets 1 and the three automations
  // must write 1, 0 and 1. The leading "},{" in the next two searches ties them to later list
  // elements rather than the first.
  EXPECT_NE(text.find("'auto':[{'sx':1,"), std::string::npos) << text;
  EXPECT_NE(text.find("},{'sx':0,"), std::string::npos) << text;
  EXPECT_NE(text.find("},{'sx':1,"), std::string::npos) << text;
}

TEST(BusJson, MarkerNamesWithQuotesSurvive) {
  SyncBus bus;
  SyncMarker quoted;
  quoted.Name = "say \"hi\" 'there'";
  SyncMarker grave;
  grave.Name = "a`b";
  bus.Markers = {quoted, grave};
  std::vector<TLink> objects;
  const std::string stored = SaveStored(bus, objects);
  // JSON writing first escapes the double quotes as \", and encoding then turns those into \' and
  // the plain apostrophes into grave accents.
  EXPECT_NE(stored.find("'n':'say \\'hi\\' `there`'"), std::string::npos) << stored;
  auto back = LoadStored(stored, {});
  auto* s = static_cast<SyncBus*>(back.get());
  ASSERT_EQ(s->Markers.size(), 2u);
  EXPECT_EQ(s->Markers[0].Name, "say \"hi\" 'there'");
  // The stored form cannot tell a grave accent from an apostrophe.
  EXPECT_EQ(s->Markers[1].Name, "a'b");
}

TEST(BusJson, OrdinaryDoubleQuotesReadLikeApostrophes) {
  const std::string plain =
      R"([{"type":"random","volume":-3.0,"lpf":50.0,"loops":2,"looping":true,"random":0,"continuous":1,"ctype":3,"cdelay":2.5,"delay":0.25,"pitchr":1.5,"volr":6.0,"dontrp":2}])";
  std::string stored = plain;
  EncodeSettingsText(stored);
  auto a = LoadStored(plain, {});
  auto b = LoadStored(stored, {});
  std::vector<TLink> oa, ob;
  // The two saved texts are compared with each other, not with the input, because saving adds keys
  // the input lacks, such as 'pitch' and 'hpf'.
  EXPECT_EQ(SaveStored(*a, oa), SaveStored(*b, ob));
}

TEST(BusJson, TypeIsComparedWholeAndWithCase) {
  LogCapture log;
  // Near misses in case, length and trailing space are all refused. "effect" is a valid word for
  // the mixer loader but not for a bus.
  for (const char* type : {"Mix", "mixer", "mi", "mix ", "MIX", "effect", ""}) {
    EXPECT_EQ(LoadStored(std::string("[{'type':'") + type + "'}]", {}), nullptr) << type;
  }
  EXPECT_EQ(LoadStored("[{'volume':0.0}]", {}), nullptr);
  EXPECT_EQ(LoadStored("[{'type':3}]", {}), nullptr);
  // Seven type words, one missing type and one numeric type make nine refusals, each expected to
  // log at least one line.
  EXPECT_GE(log.Count(), 9u);
  EXPECT_TRUE(log.Contains("name no kind"));
}

// Unparsable texts and roots of the wrong shape give no node and one log
// line each; none of them may crash or hang.
TEST(BusJson, MalformedTextsAreRefusedWithALogLine) {
  // A parser that recurses for every bracket without a depth limit could exhaust the stack on this
  // text.
  const std::string deep(200000, '[');
  // Covers empty and truncated texts, roots that are not a list holding an object, a second root
  // after the first, comma and quoting mistakes, a number too large for a double, bytes that are
  // not UTF-8, and extreme nesting. By contrast, 1e300 fits a double and is accepted and clamped
  // in the next test.
  const std::vector<std::string> bad = {
      "",
      "[",
      "[{'type':'mix'",
      "{}",
      "[]",
      "[1]",
      "['mix']",
      "null",
      "[{'type':'mix'}] [{'type':'mix'}]",
      "[{'type':'mix',}]",
      "[{'type':'mix' 'volume':0}]",
      "[{type:'mix'}]",
      "[{'type':'mix','volume':1e999}]",
      "\x01\xff\xfe",
      deep,
  };
  for (const std::string& text : bad) {
    // A new capture for each text keeps the count separate: one line from the bus loader and one
    // from the mixer loader make the 2 expected below. The messages show only 40 characters so
    // that the deep text does not flood the output.
    LogCapture log;
    EXPECT_EQ(LoadStored(text, {}), nullptr) << text.substr(0, 40);
    EXPECT_EQ(LoadStoredMixer(text, {}), nullptr) << text.substr(0, 40);
    EXPECT_EQ(log.Count(), 2u) << text.substr(0, 40);
  }
}

// Members of unexpected JSON types read as absent values instead of failing.
TEST(BusJson, WrongMemberTypesReadAsAbsentValues) {
  auto bus = LoadStored(
      "[{'type':'sync','tracks':[1,{'p':'x','i':2.9,'t':1e12},[]],'markers':{'n':1},'auto':[{'c':[1,'a',null],'cv':'no'}],"
      "'volume':'loud','pitch':[],'loops':true}]",
      {});
  auto* s = dynamic_cast<SyncBus*>(bus.get());
  ASSERT_NE(s, nullptr);
  // List elements that are not objects, here 1 and [], are dropped, leaving one track out of
  // three.
  ASSERT_EQ(s->Tracks.size(), 1u);
  EXPECT_EQ(s->Tracks[0].Position, 0.0);
  // A fraction is cut off rather than rounded: 2.9 gives 2. A number beyond the int32 range, like
  // the 1e12 below, stops at the limit.
  EXPECT_EQ(s->Tracks[0].ChildIndex, 2);
  EXPECT_EQ(s->Tracks[0].Tag, INT32_MAX);
  EXPECT_TRUE(s->Markers.empty());
  ASSERT_EQ(s->Automations.size(), 1u);
  // In a number list a wrong element keeps its place as 0, so [1,'a',null] becomes 1, 0, 0.
  // Dropping it, as is done for tracks, would shift the later keys.
  EXPECT_EQ(s->Automations[0]->Curve.Keys(), (std::vector<float>{1.0f, 0.0f, 0.0f}));
  // 'cv' is not a list and reads as empty, so a loaded curve can hold more keys than values.
  EXPECT_TRUE(s->Automations[0]->Curve.Values().empty());
  EXPECT_EQ(s->Volume, 0.0f);
  EXPECT_EQ(s->Loops, 0);
  // Huge numbers are clamped into the float range instead of overflowing.
  auto loud = LoadStored("[{'type':'sound','volume':1e300,'pitch':-1e300}]", {});
  EXPECT_EQ(loud->Volume, FLT_MAX);
  EXPECT_EQ(loud->Pitch, -FLT_MAX);
  std::vector<TLink> objects;
  std::string text;
  // JSON has no way to write infinity, so the clamping on reading is also what keeps these values
  // writable.
  EXPECT_TRUE(SaveBusSettings(*loud, text, objects));
}

// Every single-byte corruption of the golden texts is read without a crash.
TEST(BusJson, CorruptedGoldenTextsNeverCrash) {
  const std::string golden =
      R"([{'type':'sync','tracks':[{'p':0.0,'l':8.0,'s':0.5,'i':0,'t':7}],'markers':[{'bar':4,'n':'x','sx':0,'v':3,'o':5}],'auto':[{'sx':1,'tid':7,'c':[0.5],'cv':[]}],'volume':0.0}])";
  const std::vector<TLink> linked = {TLink(5, V)};
  // Mostly the characters that give the stored form its structure, so replacements tend to break
  // or reshape the nesting; the '0' alters names and numbers instead.
  const char replacements[] = {'\'', '[', ']', '{', '}', ',', ':', '0', '`', '\\'};
  // Many of the altered texts are refused with a log line, so the level is lowered for the length
  // of the loop.
  SetLogLevel(-1);
  for (size_t i = 0; i < golden.size(); ++i) {
    for (char r : replacements) {
      std::string text = golden;
      text[i] = r;
      auto bus = LoadStored(text, linked);
      // The mixer result is not examined; the load only has to return. A bus that does load must
      // in addition save and read back.
      auto mixer = LoadStoredMixer(text, linked);
      if (bus) {
        std::vector<TLink> objects;
        std::string out;
        EXPECT_TRUE(SaveBusSettings(*bus, out, objects));
        // The rewritten text is read with the list from its own save, because its positions count
        // into objects and not into linked.
        EXPECT_NE(LoadStored(out, objects), nullptr) << out;
      }
    }
  }
  // The loop uses only EXPECT checks, which do not leave the function, so a failure there still
  // reaches this line and later tests run at level 3.
  SetLogLevel(3);
}

// ---- mixers and effects ----

const char kMixerStored[] =
    "[{'type':'mixer','volume':-2.0,'pitch':1.0,'lpf':5.0,'hpf':6.0,"
    "'auto':[{'sx':0,'tid':-1,'t':3,'m':4,'c':[],'cv':[]}],"
    "'send':[{'sx':1,'send':-10.0,'scale':0.5}],'eq':2}]";

TEST(MixerJson, GoldenMixerRoundTrips) {
  // Position 0 is the automation's value, 1 the send's target bus and 2 the equaliser bus. The
  // link's kind must match as well as its id, hence V for the first and B for the others.
  const std::vector<TLink> linked = {TLink(5, V), TLink(40, B), TLink(41, B)};
  auto mixer = LoadStoredMixer(kMixerStored, linked);
  ASSERT_NE(mixer, nullptr);
  EXPECT_FALSE(mixer->IsEffect());
  EXPECT_EQ(mixer->Volume, -2.0f);
  EXPECT_EQ(mixer->Pitch, 1.0f);
  // A mixer stores 'lpf' before 'hpf', the reverse of a bus. The differing values 5 and 6 would
  // reveal a mix-up.
  EXPECT_EQ(mixer->Lpf, 5.0f);
  EXPECT_EQ(mixer->Hpf, 6.0f);
  ASSERT_EQ(mixer->Automations.size(), 1u);
  EXPECT_EQ(mixer->Automations[0]->Target, 3);
  EXPECT_EQ(mixer->Automations[0]->Mode, 4);
  ASSERT_EQ(mixer->Sends.size(), 1u);
  EXPECT_EQ(mixer->Sends[0]->Target, TLink(40, B));
  EXPECT_EQ(mixer->Sends[0]->Level, -10.0f);
  EXPECT_EQ(mixer->Sends[0]->Scale, 0.5f);
  EXPECT_EQ(mixer->EqLink, TLink(41, B));
  // Loading records only the link to the equaliser; the effect pointer is still null afterwards.
  EXPECT_EQ(mixer->EqEffect, nullptr);

  std::string stored;
  std::vector<TLink> objects;
  ASSERT_TRUE(mixer->WriteSettings(stored, objects));
  EXPECT_EQ(stored, kMixerStored);
  EXPECT_EQ(objects, linked);

  // The mixer's own Save writes the same as plain JSON.
  std::string plain;
  std::vector<TLink> objects2;
  ASSERT_TRUE(mixer->Save(plain, objects2));
  // Swapping the quote characters is a sufficient conversion here because the text contains no
  // escapes and no grave accents.
  std::string expectedPlain = kMixerStored;
  for (char& c : expectedPlain)
    if (c == '\'') c = '"';
  EXPECT_EQ(plain, expectedPlain);
}

TEST(MixerJson, GatedKeysAndDefaults) {
  // Without "volume" nothing is read.
  auto a = LoadStoredMixer("[{'type':'mixer','lpf':4.0,'send':[{'sx':0}],'eq':0}]", {TLink(40, B)});
  EXPECT_EQ(a->Lpf, 0.0f);
  EXPECT_TRUE(a->Sends.empty());
  EXPECT_TRUE(a->EqLink.IsEmpty());
  // "pitch" and "hpf" only together with "lpf"; a send without "scale" scales by 1.
  auto b = LoadStoredMixer("[{'type':'mixer','volume':-1.0,'pitch':3.0,'hpf':2.0,'send':[{'sx':0,'send':-3.0}]}]",
                           {TLink(40, B)});
  EXPECT_EQ(b->Volume, -1.0f);
  EXPECT_EQ(b->Pitch, 0.0f);
  EXPECT_EQ(b->Hpf, 0.0f);
  ASSERT_EQ(b->Sends.size(), 1u);
  EXPECT_EQ(b->Sends[0]->Scale, 1.0f);
  // A send's "sid" names an AudioBusses object; "eq" has no id form.
  FakeDatabase db;
  // Mentioning the entry is enough to create it, and the 'sid' lookup below then finds object 77.
  db.buses[77];
  auto c = LoadStoredMixer("[{'type':'mixer','volume':0,'send':[{'sid':77}],'eq':5}]", {}, &db);
  ASSERT_EQ(c->Sends.size(), 1u);
  EXPECT_EQ(c->Sends[0]->Target, TLink(77, B));
  // 'eq' is read as a position even when a database is given, and 5 lies outside the empty list.
  EXPECT_TRUE(c->EqLink.IsEmpty());
  // An "eq" that is no number names no object.
  auto d = LoadStoredMixer("[{'type':'mixer','volume':0,'eq':'0'}]", {TLink(40, B)});
  EXPECT_TRUE(d->EqLink.IsEmpty());
  auto e = LoadStoredMixer("[{'type':'mixer','volume':0,'eq':0}]", {TLink(40, B)});
  EXPECT_EQ(e->EqLink, TLink(40, B));
  // Any type word but "effect" (even none) makes a plain mixer.
  EXPECT_FALSE(LoadStoredMixer("[{'type':'Effect'}]", {})->IsEffect());
  // The bus loader refuses an object without a type, whereas this loader accepts it as a mixer.
  EXPECT_FALSE(LoadStoredMixer("[{}]", {})->IsEffect());
  // Without an equaliser no "eq" is written.
  std::string text;
  std::vector<TLink> objects;
  ASSERT_TRUE(LoadStoredMixer("[{'type':'mixer'}]", {})->WriteSettings(text, objects));
  EXPECT_EQ(text, "[{'type':'mixer','volume':0.0,'pitch':0.0,'lpf':0.0,'hpf':0.0,'auto':[],'send':[]}]");
}

TEST(MixerJson, GoldenEffectRoundTrips) {
  const char stored[] = "[{'type':'effect','effect':3,'settings':{'1':0.5,'-2':20.0,'58':1.5}}]";
  auto mixer = LoadStoredMixer(stored, {});
  ASSERT_NE(mixer, nullptr);
  ASSERT_TRUE(mixer->IsEffect());
  auto* e = static_cast<AudioEffect*>(mixer.get());
  EXPECT_EQ(e->EffectType, 3);
  // The text has no key for the slot, so a loaded effect reports -1.
  EXPECT_EQ(e->SlotIndex, -1);
  ASSERT_EQ(e->Settings.size(), 3u);
  // Settings keep the order of the text, 1, -2, 58, instead of being sorted by number; the
  // byte-for-byte comparison below relies on it.
  EXPECT_EQ(e->Settings[1].Parameter, -2);
  // The second argument is the fallback: parameter 58 is present and gives its stored 1.5, while
  // 59 is missing and gives back the 9.0.
  EXPECT_EQ(e->GetSetting(58, 9.0f), 1.5f);
  EXPECT_EQ(e->GetSetting(59, 9.0f), 9.0f);
  std::string text;
  std::vector<TLink> objects;
  ASSERT_TRUE(e->WriteSettings(text, objects));
  EXPECT_EQ(text, stored);
  EXPECT_TRUE(objects.empty());
}

TEST(MixerJson, EffectEdgeCases) {
  auto a = LoadStoredMixer("[{'type':'effect','effect':2}]", {});
  EXPECT_EQ(static_cast<AudioEffect*>(a.get())->EffectType, 2);
  EXPECT_TRUE(static_cast<AudioEffect*>(a.get())->Settings.empty());
  auto b = LoadStoredMixer("[{'type':'effect','settings':{'1':2.0},'volume':-5.0}]", {});
  auto* eb = static_cast<AudioEffect*>(b.get());
  // Without 'effect' the type is 0 and the 'settings' object is ignored, although it is well
  // formed.
  EXPECT_EQ(eb->EffectType, 0);
  EXPECT_TRUE(eb->Settings.empty());
  EXPECT_EQ(eb->Volume, 0.0f);  // an effect reads none of the mixer keys
  // Odd member names read as far as they are decimal; odd values as 0.
  auto c = LoadStoredMixer("[{'type':'effect','effect':1,'settings':{'12x':1.0,'abc':2.0,'-':3.0,'99999999999':4.0,'7':'v'}}]", {});
  auto* ec = static_cast<AudioEffect*>(c.get());
  // All five members are kept. 'abc' and '-' both read as parameter 0 and remain two entries, so
  // parameter numbers in the list need not be unique.
  ASSERT_EQ(ec->Settings.size(), 5u);
  EXPECT_EQ(ec->Settings[0].Parameter, 12);
  EXPECT_EQ(ec->Settings[1].Parameter, 0);
  EXPECT_EQ(ec->Settings[2].Parameter, 0);
  // Digits beyond the int32 range stop at the maximum instead of wrapping around.
  EXPECT_EQ(ec->Settings[3].Parameter, INT32_MAX);
  EXPECT_EQ(ec->Settings[4].Value, 0.0f);
  std::string text;
  std::vector<TLink> objects;
  ASSERT_TRUE(LoadStoredMixer("[{'type':'effect'}]", {})->WriteSettings(text, objects));
  // Unlike 'eq' on a mixer, an effect's empty settings are still written, as an empty object.
  EXPECT_EQ(text, "[{'type':'effect','effect':0,'settings':{}}]");
}

}  // namespace
