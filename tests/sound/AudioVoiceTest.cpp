// Voices on the loopback device, updated and rendered by hand with an
// injected clock: streaming (short graphs, rounded last blocks, mono item
// blocks, underruns), gains and fades in the captured samples, effects and
// their shared slots, send routing, mixer evaluation; and a thread updating
// voices while the main thread re-routes, fades and lets slots go.
#include <gtest/gtest.h>

#include <AL/efx.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ProcessWide.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/AudioVoice.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/RuntimeMixers.h"
#include "sound/graph/SoundDataCache.h"
#include "tests/sound/GraphTestSupport.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/AudioCapture.h"

using namespace soundengine;

namespace {

constexpr int32_t kStepFrames = 441;  // 10 ms
// Frames rendered right after each Update and left out of the per-step gain windows, since the
// gain is still moving there. A step is 64 + 377 = 441 frames.
constexpr int32_t kSettleFrames = 64;
constexpr int32_t kB = kAudioBussesTableIndex;

// In milliseconds. Atomic because the thread test advances it on the audio thread while calls on
// the main thread may read it.
std::atomic<uint32_t> gNow{0};
uint32_t TestTicks() { return gNow.load(); }

// A 441 Hz sine, the same on both channels, for `values` values (-1: forever).
class TToneBus : public AudioBus {
 public:
  explicit TToneBus(int64_t values = -1, float amplitude = 0.5f) : mLeft(values), mAmplitude(amplitude) {}
  const char* GetTypeWord() const override { return "tone"; }
  int32_t Render(float* out, int32_t values) override {
    // The count is in values, not frames, so an odd count such as 1501 ends in the middle of a
    // stereo frame. A negative mLeft is never decremented and the tone goes on for ever.
    const int32_t n = mLeft < 0 ? values : static_cast<int32_t>(std::min<int64_t>(values, mLeft));
    // Two neighbouring values share one frame number through the integer division, which makes
    // left and right equal. At 441 Hz a period is exactly 100 frames.
    for (int32_t i = 0; i < n; ++i, ++mValue)
      out[i] = mAmplitude * static_cast<float>(std::sin(2 * M_PI * 441.0 * double(mValue / 2) / 44100.0));
    if (mLeft >= 0) mLeft -= n;
    return n;
  }

 private:
  int64_t mLeft;
  float mAmplitude;
  int64_t mValue = 0;
};

ALint BufferInt(ALuint buffer, ALenum what) {
  ALint v = 0;
  alGetBufferi(buffer, what, &v);
  return v;
}

ALint SourceState(const AudioVoice& voice) {
  ALint v = 0;
  alGetSourcei(voice.GetSource(), AL_SOURCE_STATE, &v);
  return v;
}

// The gain of `out` against `reference` over the frames [first, last): the
// least-squares factor, so any window works.
double GainOver(const std::vector<float>& out, const std::vector<float>& reference, size_t first, size_t last) {
  // Computes sum(out * reference) / sum(reference squared), so out = 0.5 * reference gives 0.5.
  // Both captures must hold the same tone in the same phase, otherwise the factor shrinks without
  // any change of gain.
  double num = 0, den = 0;
  // Captures are interleaved stereo, so frame numbers are doubled to index values; a capture
  // shorter than the window cuts it off.
  for (size_t i = 2 * first; i < 2 * last && i < out.size() && i < reference.size(); ++i) {
    num += double(out[i]) * reference[i];
    den += double(reference[i]) * reference[i];
  }
  // A silent reference gives 0 instead of a division by zero. That also reads as "no gain", so
  // several tests first assert that the reference can be heard.
  return den > 0 ? num / den : 0;
}

// Amplitude ratio to decibels: 0.5 gives -6.02, 2 gives 6.02 and 0.25 gives -12.04.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

class AudioVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(capture.IsOpen());
    mWasPlayerMode = IsPlayerMode();
    SetPlayerMode(true);
    gNow = 0;
    SetSoundTickSource(&TestTicks);
    PrepareMixer();
    // Records are read when a mixer is first asked for, so a test may go on adding to db after
    // this, as long as it does so before the GetRuntimeMixer call for that id.
    SetRuntimeMixerDatabase(&db);
  }
  void TearDown() override {
    // The registry holds a pointer to the fixture's own db, so it has to be detached before the
    // fixture is destroyed.
    SetRuntimeMixerDatabase(nullptr);
    SetSoundTickSource(nullptr);
    SetPlayerMode(mWasPlayerMode);
  }

  // An effect object: EQ (type 9) at unity unless told otherwise.
  TLink Effect(int32_t id, const std::string& json = "{'type':'effect','effect':9}") {
    // The caller passes one JSON object and the brackets make it the one-element array the record
    // holds. Characters are widened one by one, which is right for ASCII text only.
    db.buses[id] = graphtest::BusRecord{"effect" + std::to_string(id), kAudioBusEffect,
                                        std::u16string(json.begin(), json.end()).insert(0, u"[") + u"]", {}, {}};
    return TLink(id, kB);
  }
  // A mixer object sending to `targets` with these levels and scales.
  TLink Mixer(int32_t id, const std::vector<TLink>& targets, float level = 1.0f, float scale = 1.0f) {
    // Each send names its target by position in `targets`, which is stored beside the JSON. Two
    // targets at level 0.5 and scale 0 give {'sx':0,'send':0.500000,'scale':0.000000} and the same
    // with 'sx':1.
    std::string sends;
    for (size_t i = 0; i < targets.size(); ++i)
      sends += (i ? "," : "") + std::string("{'sx':") + std::to_string(i) + ",'send':" + std::to_string(level) +
               ",'scale':" + std::to_string(scale) + "}";
    const std::string json = "[{'type':'mixer','volume':0,'auto':[],'send':[" + sends + "]}]";
    db.buses[id] = graphtest::BusRecord{"mixer" + std::to_string(id), kAudioBusMixer,
                                        std::u16string(json.begin(), json.end()), targets, {}};
    return TLink(id, kB);
  }

  // Plays the voice for `steps` steps of 10 ms: the clock moves to the step's
  // time, `each` may act, Update runs (its answers go to `answers`), then
  // 64 frames settle the new gain and the rest of the step is rendered.
  std::vector<float> Play(AudioVoice& voice, int steps, const std::function<void(int)>& each = {},
                          std::vector<bool>* answers = nullptr) {
    std::vector<float> out;
    for (int k = 0; k < steps; ++k) {
      // The clock starts again from 0 on each call, so step 50 runs at 500 ms whatever was played
      // before. A fade timed against Play must therefore be started at tick 0.
      gNow = static_cast<uint32_t>(k * 10);
      if (each) each(k);
      // Update comes before the rendering, so the samples of step k carry the gain worked out for
      // k * 10 ms.
      const bool answer = voice.Update();
      if (answers) answers->push_back(answer);
      for (int32_t frames : {kSettleFrames, kStepFrames - kSettleFrames}) {
        const std::vector<float> part = capture.Render(frames);
        out.insert(out.end(), part.begin(), part.end());
      }
    }
    return out;
  }
  std::vector<float> PlayTone(int steps, const std::function<void(AudioVoice&)>& setup = {},
                              const std::function<void(AudioVoice&, int)>& each = {}) {
    // Each run starts a fresh tone at tick 0, so two captures line up sample by sample and
    // GainOver can compare them.
    gNow = 0;
    AudioVoice voice(std::make_unique<TToneBus>());
    if (setup) setup(voice);
    EXPECT_TRUE(voice.Kick());
    return Play(voice, steps, [&](int k) {
      if (each) each(voice, k);
    });
  }

  TAudioCapture capture;
  graphtest::FakeDatabase db;

 private:
  bool mWasPlayerMode = false;
};

// ---- streaming ----

TEST_F(AudioVoiceTest, ShortGraphsAndLastBlocks) {
  // Three values or fewer: nothing queued.
  AudioVoice tiny(std::make_unique<TToneBus>(3));
  // Kick answers false when there was too little to queue, and the voice already counts as
  // finished.
  EXPECT_FALSE(tiny.Kick());
  ALint queued = -1;
  alGetSourcei(tiny.GetSource(), AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 0);
  EXPECT_TRUE(tiny.Finished);

  // A stereo last block of 1501 values goes up as 1502, the last one 0.0.
  AudioVoice odd(std::make_unique<TToneBus>(1501));
  EXPECT_TRUE(odd.FillBuffer(odd.GetBuffer(0)));
  EXPECT_TRUE(odd.Finished);
  // AL_SIZE is in bytes and a value is a 4-byte float, hence the factor 4.
  EXPECT_EQ(BufferInt(odd.GetBuffer(0), AL_SIZE), 1502 * 4);
  EXPECT_EQ(BufferInt(odd.GetBuffer(0), AL_CHANNELS), 2);
  // The block is still in the shared render buffer, so the padding can be read there. Value 1499
  // is frame 749, where the sine is about 0.06 of its peak; value 1500 would fall on a zero
  // crossing and prove nothing.
  EXPECT_EQ(GetRenderBuffers().Voice[1501], 0.0f);
  EXPECT_NE(GetRenderBuffers().Voice[1499], 0.0f);

  // A full block is not the last.
  AudioVoice full(std::make_unique<TToneBus>(4096));
  EXPECT_TRUE(full.FillBuffer(full.GetBuffer(0)));
  EXPECT_FALSE(full.Finished);
  // A block is 2048 values, or 1024 stereo frames, so the 4096 values of this tone reach beyond
  // the first block.
  EXPECT_EQ(BufferInt(full.GetBuffer(0), AL_SIZE), 2048 * 4);
}

TEST_F(AudioVoiceTest, MonoItemVoiceUploadsMonoBlocks) {
  TTestTempDir dir;
  const std::string path = dir / "mono.wav";
  // The length is chosen to give 1501 mono frames: one full block of 1024 and a last one of 477,
  // which together fill both buffers in a single Kick.
  ASSERT_TRUE(soundtest::MakeWave(path, "--sine 441 --seconds " + std::to_string(1501.0 / 44100.0)));
  // Declared after the directory and before the voice, so on leaving the test the voice goes
  // first, then the cache, then the file it was loaded from.
  TProcessWideScope<SoundDataCache> cache;
  auto bus = std::make_unique<AudioSourceBus>();
  bus->SetSource(path);
  bus->StandAlone = true;
  ASSERT_NE(bus->DataSource, nullptr);
  AudioVoice voice(std::move(bus));
  voice.ItemVoice = true;
  ASSERT_TRUE(voice.Kick());
  EXPECT_EQ(BufferInt(voice.GetBuffer(0), AL_CHANNELS), 1);
  EXPECT_EQ(BufferInt(voice.GetBuffer(0), AL_SIZE), 1024 * 4);
  // The last block keeps its odd count.
  EXPECT_EQ(BufferInt(voice.GetBuffer(1), AL_SIZE), 477 * 4);
  // Finished says that the bus has run dry, not that the sound is over: both buffers are still
  // waiting to be played at this point.
  EXPECT_TRUE(voice.Finished);
  // It plays out, then the voice ends.
  capture.Render(4000);
  EXPECT_TRUE(voice.IsFinished());
  EXPECT_TRUE(voice.Update());  // takes the played buffers off
  EXPECT_FALSE(voice.Update());
}

TEST_F(AudioVoiceTest, AnUnderrunRestartsTheSource) {
  AudioVoice voice(std::make_unique<TToneBus>());
  ASSERT_TRUE(voice.Kick());
  // No update for 100 ms: both buffers (46 ms) play out and the source stops.
  capture.Render(4410);
  EXPECT_EQ(SourceState(voice), AL_STOPPED);
  // An OpenAL source that runs out of buffers stays stopped even when new ones are queued, so
  // Update has to start it again as well as refill it.
  EXPECT_TRUE(voice.Update());
  EXPECT_EQ(SourceState(voice), AL_PLAYING);
  const std::vector<float> after = Play(voice, 20);
  EXPECT_GT(ChannelRms(after, 0), 0.1);
  EXPECT_EQ(SourceState(voice), AL_PLAYING);
}

// ---- gains and fades ----

TEST_F(AudioVoiceTest, VoiceAndMixerGainsInTheCapture) {
  const std::vector<float> reference = PlayTone(30);
  ASSERT_GT(ChannelRms(reference, 0), 0.1);
  const std::vector<float> half = PlayTone(30, [](AudioVoice& v) { v.SetGain(0.5f); });
  // The window skips the first 4410 frames, ten steps, so that the start of playback does not
  // affect the measured gain.
  EXPECT_NEAR(Db(GainOver(half, reference, 4410, 30 * kStepFrames)), -6.02, 0.1);
  // A gain above 1 is carried by the source.
  const std::vector<float> twice = PlayTone(30, [](AudioVoice& v) { v.SetGain(2.0f); });
  EXPECT_NEAR(Db(GainOver(twice, reference, 4410, 30 * kStepFrames)), 6.02, 0.1);

  AudioMixer parent;
  parent.Volume = -6.0f;
  auto childMixer = std::make_unique<AudioMixer>();
  childMixer->Volume = -6.0f;
  // The parent takes ownership of the child below; the raw pointer stays valid because the parent
  // outlives the voice that uses it.
  AudioMixer* child = childMixer.get();
  parent.AddChild(std::move(childMixer));
  // Evaluating the parent also brings the child up to date. The child's gain is the product of
  // both, about 0.501 * 0.501 = 0.251, or -12 dB.
  parent.Evaluate();
  const std::vector<float> chained = PlayTone(30, [&](AudioVoice& v) { v.SetMixer(child); });
  EXPECT_NEAR(Db(GainOver(chained, reference, 4410, 30 * kStepFrames)), -12.04, 0.1);
}

TEST_F(AudioVoiceTest, FadeOutFollowsItsCurveAndEnds) {
  const std::vector<float> reference = PlayTone(60);
  gNow = 0;
  AudioVoice voice(std::make_unique<TToneBus>());
  ASSERT_TRUE(voice.Kick());
  voice.StartFadeOut(500, 3);
  std::vector<bool> answers;
  const std::vector<float> out = Play(voice, 60, {}, &answers);
  for (double t : {0.25, 0.5, 0.75}) {
    // Rounds to a whole step: t = 0.25 gives 12.5 and so step 13, at 130 ms. The true gain there
    // is 1 - 0.26 * 0.26 = 0.932 against the expected 0.9375, which the tolerance of 0.02 covers.
    const size_t step = static_cast<size_t>(std::lround(t * 50));
    const size_t first = step * kStepFrames + kSettleFrames;
    EXPECT_NEAR(GainOver(out, reference, first, first + kStepFrames - kSettleFrames), 1 - t * t, 0.02) << t;
  }
  // The update at 490 ms still plays; the one at 500 ms ends the voice.
  EXPECT_TRUE(answers[49]);
  EXPECT_FALSE(answers[50]);
  EXPECT_NEAR(GainOver(out, reference, 51 * kStepFrames + kSettleFrames, 52 * kStepFrames), 0.0, 0.001);
}

TEST_F(AudioVoiceTest, ZeroLengthFadesTakeEffectAtOnce) {
  AudioVoice out(std::make_unique<TToneBus>());
  ASSERT_TRUE(out.Kick());
  out.StartFadeOut(0, 0);
  // The clock does not move in this test, so the end of the fade cannot come from time passing.
  EXPECT_FALSE(out.Update());
  AudioVoice in(std::make_unique<TToneBus>());
  ASSERT_TRUE(in.Kick());
  in.StartFadeIn(0, 3);
  EXPECT_TRUE(in.Update());
  // -1 means that no fade is running.
  EXPECT_EQ(in.FadeDuration, -1);
  EXPECT_FLOAT_EQ(in.GetDryGain(), 1.0f);
}

// ---- effects and slots ----

TEST_F(AudioVoiceTest, VoicesOnOneEffectShareItsSlot) {
  const TLink eq = Effect(60);
  AudioMixer* effect = GetRuntimeMixer(eq);
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->IsEffect());
  EXPECT_EQ(GetRuntimeMixer(eq), effect);  // found by id
  auto a = std::make_unique<AudioVoice>(std::make_unique<TToneBus>());
  auto b = std::make_unique<AudioVoice>(std::make_unique<TToneBus>());
  a->SetMixer(effect);
  b->SetMixer(effect);
  ASSERT_TRUE(a->Kick() && b->Kick());
  a->Update();
  b->Update();
  EXPECT_EQ(EffectSlotCount(), 1u);
  // Uses are counted per voice, not per effect: two voices, one slot.
  EXPECT_EQ(GetEffectSlotUses(60), 2);
  const uint32_t slot = GetEffectSlot(60);
  EXPECT_NE(slot, 0u);
  EXPECT_EQ(static_cast<AudioEffect*>(effect)->SlotIndex, static_cast<int32_t>(slot));

  gNow = 1000;
  // Destroying the voices drops the use count to 0 at tick 1000, and the idle time is counted from
  // there. At 3000 the slot has been idle for exactly 2000 ms and stays; at 3001 it goes.
  a.reset();
  b.reset();
  EXPECT_EQ(GetEffectSlotUses(60), 0);
  gNow = 3000;  // 2000 ms: not more than 2000
  DeleteIdleSlots();
  EXPECT_EQ(GetEffectSlot(60), slot);
  gNow = 3001;
  DeleteIdleSlots();
  // -1 means that the effect has no slot, while 0 means that it has one which nobody uses.
  EXPECT_EQ(GetEffectSlotUses(60), -1);
  EXPECT_EQ(static_cast<AudioEffect*>(effect)->SlotIndex, -1);
  EXPECT_FALSE(alIsAuxiliaryEffectSlot(slot));

  // A third voice within the 2000 ms takes the idle slot again.
  auto c = std::make_unique<AudioVoice>(std::make_unique<TToneBus>());
  c->SetMixer(effect);
  c->Update();
  const uint32_t again = GetEffectSlot(60);
  c.reset();
  gNow = 4000;
  auto d = std::make_unique<AudioVoice>(std::make_unique<TToneBus>());
  d->SetMixer(effect);
  d->Update();
  // Nearly six seconds after c let go, the slot is still kept because d took it at 4000. Only
  // slots without users can expire.
  gNow = 9000;
  DeleteIdleSlots();
  EXPECT_EQ(GetEffectSlot(60), again);
  EXPECT_EQ(GetEffectSlotUses(60), 1);
}

TEST_F(AudioVoiceTest, EffectSettingsReachTheOpenAlEffect) {
  auto* eax = static_cast<AudioEffect*>(
      GetRuntimeMixer(Effect(61, "{'type':'effect','effect':1,'settings':{'15':0.5,'16':0.0,'17':-0.5,'0':0.25}}")));
  ASSERT_NE(eax, nullptr);
  eax->Apply();
  ASSERT_NE(eax->EffectName, 0u);
  ALint type = 0;
  alGetEffecti(eax->EffectName, AL_EFFECT_TYPE, &type);
  EXPECT_EQ(type, AL_EFFECT_EAXREVERB);
  // Filled with a value none of the settings has, so a component that was not written would show.
  // Settings 15, 16 and 17 form one vector and must arrive together, in that order.
  ALfloat pan[3] = {9, 9, 9};
  alGetEffectfv(eax->EffectName, AL_EAXREVERB_REFLECTIONS_PAN, pan);
  EXPECT_FLOAT_EQ(pan[0], 0.5f);
  EXPECT_FLOAT_EQ(pan[1], 0.0f);
  EXPECT_FLOAT_EQ(pan[2], -0.5f);
  ALfloat density = 0;
  alGetEffectf(eax->EffectName, AL_EAXREVERB_DENSITY, &density);
  EXPECT_FLOAT_EQ(density, 0.25f);

  auto* reverb =
      static_cast<AudioEffect*>(GetRuntimeMixer(Effect(62, "{'type':'effect','effect':0,'settings':{'12':0.7}}")));
  ASSERT_NE(reverb, nullptr);
  reverb->Apply();
  ALint limit = -1;
  alGetEffecti(reverb->EffectName, AL_REVERB_DECAY_HFLIMIT, &limit);
  // An integer parameter drops the fraction: 0.7 becomes 0, where rounding would give 1. OpenAL's
  // default here is also 1, so 0 shows that the setting arrived.
  EXPECT_EQ(limit, 0);

  // A flanger's waveform is an integer setting; its rate a float.
  auto* flanger = static_cast<AudioEffect*>(
      GetRuntimeMixer(Effect(63, "{'type':'effect','effect':5,'settings':{'43':0.9,'45':2.5}}")));
  ASSERT_NE(flanger, nullptr);
  flanger->Apply();
  ALint waveform = -1;
  ALfloat rate = 0;
  alGetEffecti(flanger->EffectName, AL_FLANGER_WAVEFORM, &waveform);
  alGetEffectf(flanger->EffectName, AL_FLANGER_RATE, &rate);
  EXPECT_EQ(waveform, 0);
  EXPECT_FLOAT_EQ(rate, 2.5f);
  // OpenAL keeps the first error until it is asked for, so this one check covers the calls before
  // it.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// ---- routing ----

TEST_F(AudioVoiceTest, AVoiceOnAnEffectIsHeardOnlyThroughItsSlot) {
  AudioMixer* effect = GetRuntimeMixer(Effect(70));
  ASSERT_NE(effect, nullptr);
  AudioVoice voice(std::make_unique<TToneBus>());
  voice.SetMixer(effect);
  ASSERT_TRUE(voice.Kick());
  voice.Update();
  EXPECT_EQ(voice.GetDryGain(), 0.0f);
  EXPECT_FLOAT_EQ(voice.GetSendGain(0), 1.0f);
  const ALuint slot = GetEffectSlot(70);
  ASSERT_NE(slot, 0u);
  // With the slot silenced nothing is heard: the dry path is silent.
  alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, 0.0f);
  const std::vector<float> dry = Play(voice, 20);
  EXPECT_LT(ChannelRms(std::vector<float>(dry.begin() + 2 * 4410, dry.end()), 0), 1e-5);
  // Silence alone would also fit a voice that plays nothing, so the slot is opened again to show
  // that the tone does pass through it.
  alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, 1.0f);
  const std::vector<float> wet = Play(voice, 20);
  EXPECT_GT(ChannelRms(std::vector<float>(wet.begin() + 2 * 4410, wet.end()), 0), 0.05);
}

TEST_F(AudioVoiceTest, SendLevelsScaleTheWetPath) {
  const TLink eq = Effect(80);
  AudioMixer* full = GetRuntimeMixer(Mixer(81, {eq}, 1.0f, 0.0f));
  AudioMixer* half = GetRuntimeMixer(Mixer(82, {eq}, 0.5f, 0.0f));
  ASSERT_TRUE(full && half);
  ASSERT_EQ(full->Sends.size(), 1u);
  // The reference goes through the same effect at full level, so whatever the effect does to the
  // tone cancels out and only the ratio of the send levels remains.
  const std::vector<float> reference = PlayTone(30, [&](AudioVoice& v) { v.SetMixer(full); });
  ASSERT_GT(ChannelRms(reference, 0), 0.05);
  const std::vector<float> out = PlayTone(30, [&](AudioVoice& v) { v.SetMixer(half); });
  EXPECT_NEAR(Db(GainOver(out, reference, 4410, 30 * kStepFrames)), -6.02, 0.1);
  // A scale of 0 takes the dry path away; the send alone is heard.
  AudioVoice voice(std::make_unique<TToneBus>());
  voice.SetMixer(half);
  // This voice was never kicked: Update works out gains and attaches sends even when nothing is
  // playing.
  voice.Update();
  EXPECT_EQ(voice.GetDryGain(), 0.0f);
  EXPECT_FLOAT_EQ(voice.GetSendGain(0), 0.5f);
}

TEST_F(AudioVoiceTest, ShrinkingSendsAndReRouting) {
  const TLink e1 = Effect(91), e2 = Effect(92), e3 = Effect(93);
  AudioMixer* mixer = GetRuntimeMixer(Mixer(90, {e1, e2, e3}));
  ASSERT_NE(mixer, nullptr);
  ASSERT_EQ(mixer->Sends.size(), 3u);
  AudioVoice voice(std::make_unique<TToneBus>());
  voice.SetMixer(mixer);
  ASSERT_TRUE(voice.Kick());
  voice.Update();
  EXPECT_EQ(voice.GetAttachedSends(), (std::vector<TLink>{e1, e2, e3}));
  EXPECT_EQ(EffectSlotCount(), 3u);
  for (int32_t id : {91, 92, 93}) EXPECT_EQ(GetEffectSlotUses(id), 1) << id;

  mixer->Sends.resize(1);
  // The mixer has already destroyed two of its sends. The voice finds out by comparing its own
  // attached list with the mixer's, and lets the surplus go here; their slots remain, idle.
  voice.Update();
  EXPECT_EQ(voice.GetAttachedSends(), (std::vector<TLink>{e1}));
  EXPECT_EQ(GetEffectSlotUses(91), 1);
  EXPECT_EQ(GetEffectSlotUses(92), 0);
  EXPECT_EQ(GetEffectSlotUses(93), 0);

  // A send whose target changes moves to the new effect.
  mixer->Sends[0]->Target = e3;
  voice.Update();
  EXPECT_EQ(GetEffectSlotUses(91), 0);
  EXPECT_EQ(GetEffectSlotUses(93), 1);

  // SetMixer lets the old sends go at once and attaches the new on Update.
  AudioMixer* other = GetRuntimeMixer(Mixer(94, {e2}));
  voice.SetMixer(other);
  EXPECT_EQ(GetEffectSlotUses(93), 0);
  EXPECT_TRUE(voice.GetAttachedSends().empty());
  voice.Update();
  EXPECT_EQ(voice.GetAttachedSends(), (std::vector<TLink>{e2}));
  EXPECT_EQ(GetEffectSlotUses(92), 1);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioVoiceTest, MoreSendsThanGrantedLogOnce) {
  EXPECT_EQ(GrantedAuxiliarySends(), 5);
  std::vector<TLink> effects;
  for (int32_t id = 101; id <= 106; ++id) effects.push_back(Effect(id));
  AudioMixer* mixer = GetRuntimeMixer(Mixer(100, effects));
  ASSERT_NE(mixer, nullptr);
  // Created after the mixer, so that only messages from the voices' updates are counted.
  graphtest::LogCapture log;
  AudioVoice a(std::make_unique<TToneBus>()), b(std::make_unique<TToneBus>());
  a.SetMixer(mixer);
  b.SetMixer(mixer);
  a.Update();
  b.Update();
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("mixer100"));
  EXPECT_EQ(GetEffectSlotUses(105), 2);
  // The sixth target is one more than the five granted sends, so no slot is ever made for it,
  // while the fifth serves both voices.
  EXPECT_EQ(GetEffectSlotUses(106), -1);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioVoiceTest, ANewDatabaseEmptiesTheRegistry) {
  AudioMixer* first = GetRuntimeMixer(Mixer(110, {}));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RuntimeMixerCount(), 1u);
  graphtest::FakeDatabase second;
  second.buses[110] = graphtest::BusRecord{"other", kAudioBusMixer, u"[{'type':'mixer','volume':-3}]", {}, {}};
  SetRuntimeMixerDatabase(&second);
  EXPECT_EQ(RuntimeMixerCount(), 0u);
  AudioMixer* mixer = GetRuntimeMixer(TLink(110, kB));
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->Name, "other");
  EXPECT_FLOAT_EQ(mixer->Volume, -3.0f);
  // `second` is local to this test, so the registry has to point back to the fixture's database
  // before it is destroyed.
  SetRuntimeMixerDatabase(&db);
}

TEST_F(AudioVoiceTest, AMixerTakesItsEqualiserFromTheEffect) {
  const TLink eq = Effect(140, "{'type':'effect','effect':9,'settings':{'58':2.0,'64':0.5,'57':300}}");
  const TLink plain = Mixer(141, {});
  db.buses[142] = graphtest::BusRecord{"eqmixer", kAudioBusMixer, u"[{'type':'mixer','volume':0,'eq':0}]", {eq}, {}};
  db.buses[143] = graphtest::BusRecord{"notaneffect", kAudioBusMixer, u"[{'type':'mixer','volume':0,'eq':0}]", {plain},
                                       {}};
  AudioMixer* mixer = GetRuntimeMixer(TLink(142, kB));
  ASSERT_NE(mixer, nullptr);
  // 'eq':0 is a position in the record's link list. Settings 58, 57 and 64 land at places 0, 7 and
  // 8 of the array, and the other places keep their defaults.
  EXPECT_EQ(mixer->EqEffect, GetRuntimeMixer(eq));
  EqParamArray expected = kDefaultEqParams;
  expected[0] = 2.0f;
  expected[7] = 300.0f;
  expected[8] = 0.5f;
  EXPECT_EQ(mixer->EqParams, expected);
  AudioMixer* other = GetRuntimeMixer(TLink(143, kB));
  ASSERT_NE(other, nullptr);
  // The link leads to a plain mixer, not an effect, so it is ignored and the defaults stay.
  EXPECT_EQ(other->EqEffect, nullptr);
  EXPECT_EQ(other->EqParams, kDefaultEqParams);
}

TEST_F(AudioVoiceTest, OutsidePlayerModeSlotsGoAtOnce) {
  SetPlayerMode(false);
  AudioMixer* effect = GetRuntimeMixer(Effect(120));
  ASSERT_NE(effect, nullptr);
  {
    AudioVoice voice(std::make_unique<TToneBus>());
    voice.SetMixer(effect);
    voice.Update();
    EXPECT_EQ(GetEffectSlotUses(120), 1);
  }
  // The slot is gone as soon as its last voice is, without the idle time and without a
  // DeleteIdleSlots call.
  EXPECT_EQ(GetEffectSlotUses(120), -1);
  // The editor's registry rebuilds its first entry on every call.
  AudioMixer* again = GetRuntimeMixer(TLink(120, kB));
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(RuntimeMixerCount(), 1u);
  SetPlayerMode(true);
}

// ---- evaluation ----

TEST(AudioMixerEvaluate, AutomationsAndTheParent) {
  AudioMixer parent;
  parent.Volume = -6.0f;
  parent.Lpf = 30;
  parent.Hpf = 5;
  parent.Pitch = 2;
  auto owned = std::make_unique<AudioMixer>();
  AudioMixer* child = owned.get();
  child->Lpf = 10;
  child->Hpf = 20;
  child->Pitch = 1;
  for (int i = 0; i < 2; ++i) child->Sends.push_back(std::make_unique<MixerSend>());
  auto volume = std::make_unique<BusAutomation>();
  volume->Value = 0.5f;
  volume->Mode = 2;
  volume->Target = 0;
  child->Automations.push_back(std::move(volume));
  auto level = std::make_unique<BusAutomation>();
  level->Value = 1.7f;
  // Target 9 is the level of send 1 and target 12 the scale of send 0. Both values are out of
  // range and get clamped: 1.7 to 1 and -2 to 0.
  level->Target = 9;
  child->Automations.push_back(std::move(level));
  auto scale = std::make_unique<BusAutomation>();
  scale->Value = -2.0f;
  scale->Target = 12;
  child->Automations.push_back(std::move(scale));
  auto beyond = std::make_unique<BusAutomation>();
  beyond->Value = 0.3f;
  beyond->Target = 11;  // no fourth send
  child->Automations.push_back(std::move(beyond));
  parent.AddChild(std::move(owned));
  parent.Evaluate();

  // The automation's 0.5 is a linear gain, while Volume is in decibels: 20 * log10(0.5) = -6.0206.
  EXPECT_NEAR(child->Volume, -6.0206, 1e-3);
  EXPECT_NEAR(child->EffectiveGain, 0.5 * parent.EffectiveGain, 1e-6);
  EXPECT_NEAR(parent.EffectiveGain, std::pow(10.0, -6.0 / 20), 1e-6);
  EXPECT_FLOAT_EQ(child->Sends[1]->Level, 1.0f);
  EXPECT_FLOAT_EQ(child->Sends[0]->Scale, 0.0f);
  // Parent and child combine differently by field: the larger filter amount wins (30 over 10, 20
  // over 5), whereas pitches add up, 2 + 1 = 3.
  EXPECT_FLOAT_EQ(child->EffectiveLpf, 30.0f);
  EXPECT_FLOAT_EQ(child->EffectiveHpf, 20.0f);
  EXPECT_FLOAT_EQ(child->EffectivePitch, 3.0f);
}

// ---- threads ----

// Its own suite, which the thread-sanitizer run picks.
class AudioVoiceThreads : public AudioVoiceTest {};

TEST_F(AudioVoiceThreads, UpdatesWhileTheMainThreadReRoutesFadesAndReleases) {
  const TLink e1 = Effect(131), e2 = Effect(132);
  AudioMixer* routes[] = {GetRuntimeMixer(Mixer(130, {e1, e2})), GetRuntimeMixer(e1), GetRuntimeMixer(Mixer(133, {e2})),
                          nullptr};
  ASSERT_TRUE(routes[0] && routes[1] && routes[2]);
  std::vector<std::unique_ptr<AudioVoice>> voices;
  for (int i = 0; i < 8; ++i) {
    voices.push_back(std::make_unique<AudioVoice>(std::make_unique<TToneBus>()));
    voices.back()->SetMixer(routes[i % 3]);
    voices.back()->Kick();
  }
  std::atomic<bool> running{true};
  std::atomic<int> passes{0};
  std::thread audio([&] {
    while (running) {
      for (auto& v : voices) v->Update();
      capture.Render(88);
      // 88 frames last about 2 ms, which keeps the injected clock in step with the sound rendered.
      gNow += 2;
      ++passes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int k = 0; std::chrono::steady_clock::now() < end; ++k) {
    // Voice and action both follow from k, so voices 0 and 4 are re-routed, 1 and 5 fade out, 2
    // and 6 fade in, and 3 and 7 keep their first route.
    AudioVoice& v = *voices[static_cast<size_t>(k) % voices.size()];
    switch (k % 4) {
      case 0: v.SetMixer(routes[(k / 4) % 4]); break;
      case 1: v.StartFadeOut(20, k % 5); break;
      case 2: v.StartFadeIn(10, 1); break;
      default:
        DeleteIdleSlots();
        routes[0]->Evaluate();
        break;
    }
    // The answer is not used; the call reads the use counts while the audio thread may be changing
    // them.
    GetEffectSlotUses(131);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  running = false;
  audio.join();
  EXPECT_GT(passes.load(), 100);
  // Runs after the join, with no more updates to come: SetMixer itself must release the sends. The
  // counts end at 0, not -1, because voice 3 held both slots until now.
  for (auto& v : voices) v->SetMixer(nullptr);
  EXPECT_EQ(GetEffectSlotUses(131), 0);
  EXPECT_EQ(GetEffectSlotUses(132), 0);
}

}  // namespace
