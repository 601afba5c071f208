// The container buses rendered offline from sine and constant leaves: mix
// gains and blend tracks, random picks and scheduling, switch selection and
// cross-fades, the sync time line (end markers, loops, beat-synchronised
// windows, conditions), and inputs that must end without a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "media/particles/ParticleRandom.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/SoundDataCache.h"
#include "tests/foundation/LogCapture.h"
#include "tests/sound/GraphWorld.h"
#include "tests/sound/SoundTestSupport.h"

using namespace soundengine;
using namespace soundtest;

namespace {

// Builds small bus trees by hand or from test objects, renders them into memory with
// RenderOffline, and judges the values, the output length and the state left in the bus. The
// fixture checks the wave files, prepares the mixer and empties the random history before a test
// makes its buses. Render lengths count values, two to a stereo frame, so 2 * 44100 is one second.
// Where a test must watch the bus between requests, it calls Render itself and holds the render
// lock.
constexpr double kRenderRate = 44100.0;

// The leaves' files, made once: a 441 Hz sine (2 s, amplitude 0.5), the
// same sine for 1 s, and 0.1 s of the constant 16384.
class TLeafFiles {
 public:
  // The function-local static is built on the first call and kept until the process ends, so the
  // files are written once however many tests run. The temporary directory is a member and lives
  // just as long.
  static const TLeafFiles& Get() {
    static TLeafFiles files;
    return files;
  }
  std::string sine, shortSine, constant;
  bool ok = false;

 private:
  // Members are initialised before this body runs, so mDir can be used here although it is
  // declared last.
  TLeafFiles() {
    sine = mDir / "sine.wav";
    shortSine = mDir / "sine1.wav";
    constant = mDir / "dc.wav";
    std::string list;
    // 4410 samples at 44100 Hz make 0.1 s. The first entry alone goes without a leading comma.
    for (int i = 0; i < 4410; ++i) list += i ? ",16384" : "16384";
    // The chain stops at the first file that cannot be made and leaves ok false, which SetUp turns
    // into a failure before the test body runs.
    ok = MakeWave(sine, "--sine 441 --seconds 2 --amplitude 0.5") &&
         MakeWave(shortSine, "--sine 441 --seconds 1 --amplitude 0.5") && MakeWave(constant, "--samples=" + list);
  }
  TTestTempDir mDir;
};

class ContainerRenderTest : public ::testing::Test {
 protected:
  // The pick history outlives a single test and is keyed by object id. Several tests use id 77, so
  // without the clearing the picks of one would steer the next.
  void SetUp() override {
    ASSERT_TRUE(TLeafFiles::Get().ok);
    PrepareMixer();
    GetRandomHistory().Picks.clear();
  }
  static std::unique_ptr<AudioSourceBus> Leaf(const std::string& path, bool looping = false) {
    auto bus = std::make_unique<AudioSourceBus>();
    bus->SetSource(path);
    bus->Looping = looping;
    return bus;
  }
  // As a fixture member this is constructed before SetUp and destroyed after the test body's local
  // buses are gone.
  TProcessWideScope<SoundDataCache> mCache;
};

// --- mix ---

TEST_F(ContainerRenderTest, MixBusVolumeCountsInTheMixAndAtTheVoice) {
  auto alone = Leaf(TLeafFiles::Get().sine);
  const std::vector<float> reference = RenderOffline(*alone, 2 * 44100);
  MixBus mix;
  mix.Volume = -6.0f;
  mix.AddChild(Leaf(TLeafFiles::Get().sine));
  const std::vector<float> out = RenderOffline(mix, 2 * 44100);
  ASSERT_EQ(out.size(), reference.size());
  // The volume of -6 dB is applied twice, in the mix and at the voice, so the sum is -12 dB, about
  // a quarter of the reference amplitude. The window covers frames 2000 to 42000 of the 44100
  // rendered, which keeps it clear of both ends.
  EXPECT_NEAR(Db(LeftRms(out, 2000, 40000) / LeftRms(reference, 2000, 40000)), -12.0, 0.1);
}

TEST_F(ContainerRenderTest, BlendTrackCrossBlendsNeighbours) {
  TGraphWorld w;
  const TPelObjRef value = w.Value(0.45f, 0, 0, 1);
  // Child 0 covers 0.0 to 0.5 and child 1 covers 0.4 to 0.6. The value 0.45 lies in the middle of
  // their overlap, where both must sound.
  const TPelObjRef top = w.Bus(kAudioBusMix,
                               "[{'type':'mix','blendtracks':[{'sx':0,'c':["
                               "{'id':0,'s':0.0,'l':0.5,'mi':false,'mo':false,'bi':0.0,'bo':1.0},"
                               "{'id':1,'s':0.4,'l':0.2,'mi':false,'mo':false,'bi':0.0,'bo':1.0}]}]}]",
                               TPelObjRef(), {value});
  const std::string src = "[{'type':'sound','src':'" + TLeafFiles::Get().sine + "'}]";
  w.Bus(kAudioBusSound, src, top);
  w.Bus(kAudioBusSound, src, top);
  std::unique_ptr<AudioBus> bus = w.Build(top);
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(bus->Children.size(), 2u);
  // The track's Value, Minimum and Maximum are read from the linked object here, so this has to
  // come before the checks and the render.
  bus->UpdateValues();
  const auto& track = *static_cast<MixBus&>(*bus).BlendTracks.at(0);
  EXPECT_EQ(track.Value, 0.45f);
  EXPECT_EQ(track.Minimum, 0.0f);
  EXPECT_EQ(track.Maximum, 1.0f);
  RenderOffline(*bus, 2048);
  // Halfway through the overlap the rising child has the square root of 0.5, 0.707, and the
  // falling one has 1 - 0.707 = 0.293. The gains are read after a render because the render sets
  // them.
  EXPECT_NEAR(bus->Children[0]->Gain, 0.293f, 0.001f);
  EXPECT_NEAR(bus->Children[1]->Gain, 0.707f, 0.001f);

  // Equal minimum and maximum: no point has a place; every child is silent.
  value.Get()->SetInt(fid::ValueRandomMax, 0, ENotifyMode::Never);
  std::unique_ptr<AudioBus> silent = w.Build(top);
  silent->UpdateValues();
  const std::vector<float> out = RenderOffline(*silent, 8192);
  // Silence is not the end: the bus still fills the whole request, with zeros.
  EXPECT_EQ(out.size(), 8192u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(ContainerRenderTest, AutomationDrivesAChildsVolumeThroughItsCurve) {
  MixBus mix;
  mix.AddChild(Leaf(TLeafFiles::Get().sine));
  auto a = std::make_unique<BusAutomation>();
  a->Mode = 0;
  a->TargetIndex = 0;
  a->Target = 0;
  // The curve runs from (0, 0) to (10, 1), so the value 5 gives 0.5. That factor reaches the child
  // as 20 * log10(0.5) = -6.0206 dB in Volume and as 0.5 in Gain.
  a->Curve.SetLists({0.0f, 10.0f}, {0.0f, 1.0f});
  a->Value = 5.0f;
  mix.Automations.push_back(std::move(a));
  RenderOffline(mix, 2048);
  EXPECT_NEAR(mix.Children[0]->Volume, -6.0206f, 0.001f);
  EXPECT_NEAR(mix.Children[0]->Gain, 0.5f, 1e-6f);
}

// --- random ---

std::unique_ptr<RandomBus> ThreeChildRandom(const std::string& path) {
  auto bus = std::make_unique<RandomBus>();
  bus->ObjectId = 77;
  for (int i = 0; i < 3; ++i) {
    auto leaf = std::make_unique<AudioSourceBus>();
    leaf->SetSource(path);
    bus->AddChild(std::move(leaf));
  }
  return bus;
}

TEST_F(ContainerRenderTest, RandomPicksAvoidTheRecentOnes) {
  auto bus = ThreeChildRandom(TLeafFiles::Get().constant);
  // Five is more than three children can satisfy. Pick lowers it to 2, one less than the number of
  // children, and stores it back in the bus; any three picks in a row must then differ.
  bus->DontRepeat = 5;
  for (uint64_t seed = 1; seed <= 1000; ++seed) {
    // A fixed seed for each round makes a failure repeatable, and the seed is printed with it.
    ThreadParticleRandom().SetState(ParticleRandom::SeedState(seed));
    GetRandomHistory().Picks.clear();
    for (int i = 0; i < 3; ++i) bus->Pick();
    EXPECT_EQ(bus->DontRepeat, 2);
    const std::vector<int32_t>& h = GetRandomHistory().Picks[77];
    ASSERT_EQ(h.size(), 3u);
    ASSERT_EQ(std::set<int32_t>(h.begin(), h.end()).size(), 3u) << seed;
  }
  // A clone shares the history through the object id.
  std::unique_ptr<AudioBus> clone = bus->Clone();
  EXPECT_EQ(clone->ObjectId, 77);
  // The generator belongs to the thread, not to the bus, so it is reset here to keep the last seed
  // from reaching later tests.
  ThreadParticleRandom().Reset();
}

TEST_F(ContainerRenderTest, SequentialPicksGoInTurnAndSpreadsStayInRange) {
  auto bus = ThreeChildRandom(TLeafFiles::Get().constant);
  bus->Random = false;
  std::vector<int32_t> picks;
  for (int i = 0; i < 4; ++i) {
    bus->Pick();
    picks.push_back(GetRandomHistory().Picks[77].back());
  }
  // With Random off the picks follow the child index and wrap after the last one.
  EXPECT_EQ(picks, (std::vector<int32_t>{0, 1, 2, 0}));

  bus->Random = true;
  bus->PitchRange = 2;
  bus->VolumeRange = 6;
  // The lows start above and the highs below every value allowed, so the first pick replaces all
  // four.
  float lowPitch = 9, highPitch = -9, lowVolume = 9, highVolume = -9;
  for (int i = 0; i < 2000; ++i) {
    bus->Pick();
    // Pick replaces the instance it made before. If it added one each time, the list would grow
    // and the checks on element 0 would keep reading an old instance.
    ASSERT_EQ(bus->Instances.size(), 1u);
    lowPitch = std::min(lowPitch, bus->Instances[0]->Pitch);
    highPitch = std::max(highPitch, bus->Instances[0]->Pitch);
    lowVolume = std::min(lowVolume, bus->Instances[0]->Volume);
    highVolume = std::max(highVolume, bus->Instances[0]->Volume);
  }
  EXPECT_GE(lowPitch, -2.0f);
  EXPECT_LE(highPitch, 2.0f);
  // The pitch spreads to both sides, -2 to 2, while the volume only goes down, -6 to 0. Besides
  // the limits, the picks must come within 0.1 of the ends, so a spread that is too narrow fails
  // as well.
  EXPECT_LT(lowPitch, -1.9f);
  EXPECT_GT(highPitch, 1.9f);
  EXPECT_GE(lowVolume, -6.0f);
  EXPECT_LE(highVolume, 0.0f);
  EXPECT_LT(lowVolume, -5.9f);
}

TEST_F(ContainerRenderTest, ContinuousType2StartsTheNextWhereTheLastEnded) {
  auto bus = ThreeChildRandom(TLeafFiles::Get().constant);
  bus->Continuous = true;
  bus->ContinuousType = 2;
  // 0.1 s children in 2048-value requests: every request but the first ends
  // an instance inside it; the output never has a gap.
  const std::vector<float> out = RenderOffline(*bus, 20 * 2048);
  ASSERT_EQ(out.size(), 20u * 2048u);
  size_t zeros = 0;
  // The leaf is a non-zero constant, so a zero in the output can only be a gap.
  for (float v : out) zeros += v == 0.0f;
  EXPECT_EQ(zeros, 0u);

  // Without Continuous the bus ends with its instance.
  auto once = ThreeChildRandom(TLeafFiles::Get().constant);
  const std::vector<float> single = RenderOffline(*once, 20 * 2048);
  EXPECT_GE(single.size(), 2u * 4410u);
  // The end is seen at the granularity of a request, so the output may run past the child's 8820
  // values, but by less than one request of 2048.
  EXPECT_LT(single.size(), 2u * 4410u + 2048u);
}

// --- switch ---

TEST_F(ContainerRenderTest, SwitchPlaysTheSelectedChild) {
  SwitchBus sw;
  sw.AddChild(Leaf(TLeafFiles::Get().sine));
  // SwitchValue counts from 1: 1 selects Children[0] and 0 selects nothing. The comparison below
  // is exact, so the switch may not alter a single value of its child.
  sw.SwitchValue = 1;
  auto alone = Leaf(TLeafFiles::Get().sine);
  const std::vector<float> reference = RenderOffline(*alone, 8192);
  EXPECT_EQ(RenderOffline(sw, 8192), reference);

  SwitchBus none;
  none.AddChild(Leaf(TLeafFiles::Get().sine));
  none.SwitchValue = 0;
  // With nothing selected the bus ends at once, giving no values at all instead of silence.
  EXPECT_TRUE(RenderOffline(none, 8192).empty());
  EXPECT_EQ(none.CurrentInstance, nullptr);
}

// A cross-fading switch over two copies of the sine, playing the first.
void CrossFadeSwitch(SwitchBus& sw, int32_t milliseconds) {
  sw.CrossFade = true;
  sw.CrossFadeLength = milliseconds;
  for (int i = 0; i < 2; ++i) {
    auto leaf = std::make_unique<AudioSourceBus>();
    leaf->SetSource(TLeafFiles::Get().sine);
    sw.AddChild(std::move(leaf));
  }
  sw.SwitchValue = 1;
}

TEST_F(ContainerRenderTest, SwitchCrossFadeOfZeroLastsOneMillisecond) {
  SwitchBus sw;
  CrossFadeSwitch(sw, 0);
  // Gets the first child playing, so that the change to 2 starts a fade.
  RenderOffline(sw, 2048);
  sw.SwitchValue = 2;
  int32_t frames = 0;
  float buffer[2];
  // Render is called directly here, one frame at a time, so the test takes the render lock itself.
  TMutexLocker lock(RenderLock());
  do {
    buffer[0] = buffer[1] = 0;
    // Two values are one stereo frame. Fading is read after each, which gives the length of the
    // fade to the frame; the bound of 1000 ends the loop if the fade never does.
    sw.Render(buffer, 2);
    ++frames;
  } while (sw.Fading && frames < 1000);
  // 44.1 frames of fade; the frame that finds it over ends it.
  EXPECT_GE(frames, 44);
  EXPECT_LE(frames, 46);
  // CurrentChild counts from 0, SwitchValue from 1, so the value 2 shows up as child 1.
  EXPECT_EQ(sw.CurrentChild, 1);
}

TEST_F(ContainerRenderTest, SwitchCrossFadeKeepsTheLevelOfInPhaseChildren) {
  SwitchBus sw;
  CrossFadeSwitch(sw, 200);
  sw.Seek(0);  // the next child starts where the time line is
  auto alone = Leaf(TLeafFiles::Get().sine);
  // Requests of 10 ms keep the seek positions on whole milliseconds.
  constexpr int32_t kRequest = 882;
  const std::vector<float> reference = RenderOffline(*alone, 60 * kRequest, 1.0f, kRequest);
  std::vector<float> out = RenderOffline(sw, 20 * kRequest, 1.0f, kRequest);
  // At 0.2 s the sine has run 88.2 periods. A second child started from its beginning would be 0.2
  // of a period off, and equal halves of the two would sum about 1.8 dB too low, outside the
  // tolerance below.
  sw.SwitchValue = 2;
  // 10 requests into the 20-request fade: mid-fade.
  for (int i = 0; i < 10; ++i) {
    const std::vector<float> more = RenderOffline(sw, kRequest, 1.0f, kRequest);
    out.insert(out.end(), more.begin(), more.end());
  }
  EXPECT_TRUE(sw.Fading);
  // 30 requests give 13230 frames. The window is the last request without its first 64 frames,
  // 12853 to 13230, and the same frames are taken from the reference.
  const size_t first = out.size() / 2 - kRequest / 2 + 64;
  const size_t frames = kRequest / 2 - 64;
  EXPECT_NEAR(Db(LeftRms(out, first, frames) / LeftRms(reference, first, frames)), 0.0, 0.5);
}

// --- sync ---

SyncMarker Marker(int32_t type, double position, double length = 0, int32_t id = 0, int32_t target = 0) {
  SyncMarker m;
  m.Type = type;
  m.Position = position;
  m.Length = length;
  m.Id = id;
  m.TargetId = target;
  return m;
}

// Takes ownership of the child. The track's other fields keep their defaults, and length is in
// seconds.
std::unique_ptr<SyncBus> OneTrackSync(std::unique_ptr<AudioBus> child, double length) {
  auto bus = std::make_unique<SyncBus>();
  bus->AddChild(std::move(child));
  SyncTrack t;
  t.Length = length;
  bus->Tracks.push_back(t);
  return bus;
}

// Renders requests until the time line's position goes back (a jump) and
// answers the values rendered before the jump.
size_t ValuesBeforeJump(SyncBus& bus, double target, size_t limit, int32_t request = 2048) {
  size_t total = 0;
  std::vector<float> block(static_cast<size_t>(request));
  TMutexLocker lock(RenderLock());
  while (total < limit) {
    const double before = bus.Position;
    std::fill(block.begin(), block.end(), 0.0f);
    const int32_t got = bus.Render(block.data(), request);
    total += static_cast<size_t>(got);
    // A step back is a jump, and so is a step onto or past the target from more than a second
    // before it. Normal play moves 1024 frames, about 23 ms, in a request of 2048 and cannot look
    // like the second case.
    if (bus.Position < before || (bus.Position >= target && before < target - 1.0))
      return total - static_cast<size_t>(std::llround((bus.Position - target) * 2 * kRenderRate));
    // A short request means the bus has ended. That case and the limit both answer 0, which stands
    // for no jump seen.
    if (got < request) break;
  }
  return 0;
}

TEST_F(ContainerRenderTest, SyncEndMarkerJumpsBackWithoutCountingALoop) {
  auto bus = OneTrackSync(Leaf(TLeafFiles::Get().sine, true), 100);
  bus->Looping = true;
  bus->Markers.push_back(Marker(2, 60.0));
  const size_t before = ValuesBeforeJump(*bus, 0.0, 70u * 2 * 44100);
  // The jump falls 16 frames after the marker, so 60 s give 2 * (2646000 + 16) values. The
  // tolerance is one stereo frame.
  EXPECT_NEAR(static_cast<double>(before), 2.0 * (60 * kRenderRate + 16), 2.0) << bus->Position;
  EXPECT_EQ(bus->LoopCount, 0);
}

TEST_F(ContainerRenderTest, SyncLoopsCountAtTheEndOfTheTimeLine) {
  auto bus = OneTrackSync(Leaf(TLeafFiles::Get().shortSine), 1.0);
  bus->Looping = true;
  // Two loops mean two repeats after the first pass, three seconds in all. The budget of ten
  // seconds leaves room to see that the bus stops by itself.
  bus->Loops = 2;
  const std::vector<float> out = RenderOffline(*bus, 10 * 2 * 44100);
  EXPECT_EQ(bus->LoopCount, 2);
  EXPECT_GE(out.size(), 3u * 2 * 44100);
  EXPECT_LE(out.size(), 3u * 2 * 44100 + 3 * 2048);
}

TEST_F(ContainerRenderTest, SyncBeatWindowJumpsOnTheNextBar) {
  auto bus = OneTrackSync(Leaf(TLeafFiles::Get().sine, true), 100);
  SyncMarker region = Marker(3, 0.0);
  // At 120 beats a minute a beat lasts 0.5 s and a bar of four 2 s. The window opens at 2.3 s,
  // where the next beat would be 2.5 s but the next bar is 4.0 s, so the expected count tells the
  // two apart.
  region.Tempo = 120;
  region.Bar = 4;
  region.Beat = 4;
  bus->Markers.push_back(region);
  SyncMarker window = Marker(4, 2.3, 5.0, 1, 9);
  window.Beat = 2;
  bus->Markers.push_back(window);
  bus->Markers.push_back(Marker(0, 30.0, 0, 9));
  const size_t before = ValuesBeforeJump(*bus, 30.0, 40u * 2 * 44100);
  EXPECT_NEAR(static_cast<double>(before), 2.0 * (4.0 * kRenderRate + 16), 2.0);
}

TEST_F(ContainerRenderTest, SyncJumpToAMissingMarkerCutsButStays) {
  auto bus = OneTrackSync(Leaf(TLeafFiles::Get().constant, true), 10);
  // No marker has id 77. The jump cannot be made, so the position must run on to 2.0 s, yet the
  // output is still cut at the marker.
  bus->Markers.push_back(Marker(1, 1.0, 0, 1, 77));
  const std::vector<float> out = RenderOffline(*bus, 2 * 44100 * 2);
  ASSERT_EQ(out.size(), 2u * 44100 * 2);
  EXPECT_NEAR(bus->Position, 2.0, 1e-6);
  // The cut: faded out just before the segment's end, in again after it.
  const size_t cut = 2 * (44100 + 16);
  const float level = out[cut + 200];
  EXPECT_GT(level, 0.1f);
  EXPECT_LT(out[cut - 1], level * 0.05f);
  EXPECT_LT(out[cut + 1], level * 0.05f);
  // This point lies 200 frames before the cut and must have the full level, so the fade has to be
  // short.
  EXPECT_NEAR(out[cut - 400], level, level * 0.01f);
}

TEST_F(ContainerRenderTest, SyncMarkerConditionsCompareTheGameValue) {
  struct Row {
    int32_t op, compare;
    bool jumps;
  };
  // The stored value is 5 and stands on the left: 0 is equal, 1 not equal, 2 at most, 3 less, 4 at
  // least, 5 greater. Operator 6 is unknown and must not jump. Rows at equality separate the
  // strict forms from the others.
  const Row rows[] = {{0, 5, true},  {0, 6, false}, {1, 5, false}, {1, 6, true}, {2, 5, true},  {2, 4, false},
                      {3, 5, false}, {3, 6, true},  {4, 5, true},  {4, 6, false}, {5, 4, true}, {5, 5, false},
                      {6, 5, false}};
  TGraphWorld w;
  const TPelObjRef value = w.Value(5.0f, 5);
  for (const Row& row : rows) {
    // The marker at 0.5 s jumps to the one at 5.0 s if its condition holds; 'sx':0 points at the
    // first linked object.
    const std::string text = "[{'type':'sync','tracks':[{'p':0.0,'l':10.0,'s':0.0,'i':0,'t':0}],'markers':["
                             "{'typ':1,'p':0.5,'len':0.0,'id':1,'tar':2,'sx':0,'o':" +
                             std::to_string(row.op) + ",'v':" + std::to_string(row.compare) +
                             "},{'typ':0,'p':5.0,'len':0.0,'id':2,'tar':0}]}]";
    const TPelObjRef top = w.Bus(kAudioBusSync, text, TPelObjRef(), {value});
    w.Bus(kAudioBusSound, "[{'type':'sound','src':'" + TLeafFiles::Get().constant + "','looping':true}]", top);
    std::unique_ptr<AudioBus> bus = w.Build(top);
    ASSERT_NE(bus, nullptr);
    bus->UpdateValues();
    auto& sync = static_cast<SyncBus&>(*bus);
    ASSERT_EQ(sync.Markers.size(), 2u);
    EXPECT_EQ(sync.Markers[0].CurrentValue, 5);
    RenderOffline(sync, 2 * 44100);
    // After one second the position is about 5.5 s with the jump and 1.0 s without it.
    EXPECT_EQ(sync.Position > 5.0, row.jumps) << row.op << " " << row.compare;
  }
}

// --- inputs that must end ---

TEST_F(ContainerRenderTest, BrokenSettingsRenderAndEnd) {
  TLogCapture log;
  // A negative DontRepeat behaves as 0.
  auto random = ThreeChildRandom(TLeafFiles::Get().constant);
  random->DontRepeat = -4;
  random->Continuous = true;
  random->ContinuousType = 2;
  EXPECT_EQ(RenderOffline(*random, 10 * 2048).size(), 10u * 2048u);
  EXPECT_EQ(random->DontRepeat, 0);

  // Tempo regions without a usable beat, and a beat window without regions.
  for (int variant = 0; variant < 3; ++variant) {
    auto sync = OneTrackSync(Leaf(TLeafFiles::Get().constant, true), 3);
    if (variant < 2) {
      SyncMarker region = Marker(3, 0.0);
      // Variant 0 has no tempo, so a beat has no length; variant 1 has bars of no beats; variant 2
      // has no region at all. None offers a point in time at which the window could jump.
      region.Tempo = variant == 0 ? 0 : 120;
      region.Bar = variant == 0 ? 4 : 0;
      region.Beat = 4;
      sync->Markers.push_back(region);
    }
    SyncMarker window = Marker(4, 0.5, 1.0, 1, 2);
    window.Beat = 1;
    sync->Markers.push_back(window);
    sync->Markers.push_back(Marker(0, 2.0, 0, 2));
    // The track lasts 3 s, so filling the 20 s budget would mean the time line never ended.
    const std::vector<float> out = RenderOffline(*sync, 20u * 2 * 44100);
    EXPECT_LT(out.size(), 20u * 2 * 44100) << variant;  // the line ends
  }

  // A switch that continues its position over a child whose file is missing.
  SwitchBus sw;
  sw.ContinuePosition = true;
  sw.SwitchValue = 1;
  sw.AddChild(Leaf(TLeafFiles::Get().constant + ".missing"));
  // The missing file does not end the switch: it fills all ten requests, and the render stops only
  // because its budget is used up.
  EXPECT_EQ(RenderOffline(sw, 10 * 2048).size(), 10u * 2048u);
}

}  // namespace

namespace {

TEST_F(ContainerRenderTest, SyncTrackPlaysItsChildAsItIs) {
  auto alone = Leaf(TLeafFiles::Get().sine, true);
  const std::vector<float> reference = RenderOffline(*alone, 10 * 2048);
  auto bus = OneTrackSync(Leaf(TLeafFiles::Get().sine, true), 100);
  const std::vector<float> out = RenderOffline(*bus, 10 * 2048);
  ASSERT_EQ(out.size(), reference.size());
  // After the first 128-value ramp in, value for value.
  for (size_t i = 128; i < out.size(); ++i) ASSERT_NEAR(out[i], reference[i], 1e-6f) << i;
}

}  // namespace

namespace {

// A clone of a container that has played starts afresh: no instances, its
// first start or block still to come, the settings kept.
TEST_F(ContainerRenderTest, ClonesStartWithFreshState) {
  auto random = ThreeChildRandom(TLeafFiles::Get().constant);
  random->Continuous = true;
  random->ContinuousType = 2;
  RenderOffline(*random, 4 * 2048);
  // Shows that the original has really played; otherwise a fresh clone would prove nothing.
  ASSERT_FALSE(random->FirstStart);
  auto randomClone = random->Clone();
  auto* r = static_cast<RandomBus*>(randomClone.get());
  EXPECT_TRUE(r->FirstStart);
  EXPECT_TRUE(r->Instances.empty());
  EXPECT_TRUE(r->Continuous);
  EXPECT_EQ(r->ContinuousType, 2);

  SwitchBus sw;
  CrossFadeSwitch(sw, 10);
  RenderOffline(sw, 2048);
  ASSERT_NE(sw.CurrentInstance, nullptr);
  auto switchClone = sw.Clone();
  auto* s = static_cast<SwitchBus*>(switchClone.get());
  EXPECT_TRUE(s->FirstBlock);
  EXPECT_EQ(s->CurrentInstance, nullptr);
  // -1 means that no child has been chosen yet, as 0 would already be the first one.
  EXPECT_EQ(s->CurrentChild, -1);
  EXPECT_EQ(s->SwitchValue, 1.0f);

  auto sync = OneTrackSync(Leaf(TLeafFiles::Get().sine, true), 100);
  RenderOffline(*sync, 2048);
  ASSERT_EQ(sync->Instances.size(), 1u);
  auto syncClone = sync->Clone();
  auto* y = static_cast<SyncBus*>(syncClone.get());
  EXPECT_TRUE(y->Instances.empty());
  EXPECT_EQ(y->Position, 0.0);
  EXPECT_EQ(y->Tracks.size(), 1u);
  // Endless only with an endless child (a generator).
  EXPECT_FALSE(sync->IsEndless());
  // The track's leaf loops and still does not count as endless; adding the generator changes the
  // answer at once, so it is worked out from the children on each call.
  sync->AddChild(std::make_unique<GeneratorBus>());
  EXPECT_TRUE(sync->IsEndless());
}

}  // namespace
