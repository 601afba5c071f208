// The sound system on the loopback device: the device without a back end
// (in a child process), the listener gain, the playback and fade table with
// the per-frame update's clock set by hand, routing into the game's mixers,
// the bus voices and their sweep, a file that is not audio, and the audio
// thread against main-thread churn.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/FieldIds.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "sound/SoundFFMPEG.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/AudioVoice.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/SoundDataCache.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/sound/GraphWorld.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/AudioCapture.h"

using namespace soundengine;

namespace {

// Drives the whole sound system with time under the test's control. Sounds and buses are started
// through TSoundFFMPEG, Play alternates audio passes with rendering in place of the audio thread,
// and Update hands UpdateSounds the elapsed time by which item fades advance. Results are read
// from item and voice fields, the listener gain or the level of the rendered samples. The first
// two tests work as a pair, one starting the other in a child process by setting the variable
// named here; the last one runs the real audio thread.
constexpr char kChildVariable[] = "PEL_SOUND_NO_DEVICE_CHILD";

// ---- no device: run in a child process whose OpenAL has no back end ----

TEST(SoundSystemNoDevice, ChildWithoutBackEnd) {
  // With a working back end the three failures expected below would not come, so a normal run
  // leaves here.
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs inside NoAudioDeviceLeavesTheSystemUsable";
  TProcessWideScope<TAudioDevice> device;
  TProcessWideScope<SoundDataCache> cache;
  TTestTempDir dir;
  const std::string tone = dir / "tone.wav";
  ASSERT_TRUE(soundtest::MakeWave(tone, "--sine 441 --seconds 1"));
  // The capture has to be in place before the sound system is built, because the constructor
  // itself makes the attempts.
  TLogCapture log;
  const auto start = std::chrono::steady_clock::now();
  TSoundFFMPEG sound(false);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(log.Count("Failed to create the audio device"), 3);
  // Three attempts with a pause after each failed one: the time can only be
  // longer on a loaded machine, never shorter.
  EXPECT_GE(ms, 590);
  EXPECT_FALSE(sound.IsAudioReady());
  // A start still answers an id without a device, so callers need no special case for it.
  EXPECT_NE(sound.StartSound(FromUtf8(tone), TPelObjRef(), 0, 0, false, 1, 0, 0), -1);
  sound.ApplyVolumes(-1, -1, -1, -1, 50);
  EXPECT_EQ(sound.GetAppliedGlobalVolume(), 50.0f);
}

TEST(SoundSystemNoDevice, NoAudioDeviceLeavesTheSystemUsable) {
  // Keeps a child from starting a child of its own, should its filter ever let this test through.
  if (std::getenv(kChildVariable)) GTEST_SKIP();
  TTestTempDir dir;
  const std::string conf = dir / "alsoft.conf";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // child reads it.
  std::ofstream(conf) << "[general]\ndrivers = none\n";
  // Assignments in front of the program hold for the child alone and leave this process's
  // environment as it is. The child is the running test program itself, found through
  // /proc/self/exe.
  const std::string command = std::string(kChildVariable) + "=1 ALSOFT_CONF=" + soundtest::Quoted(conf) +
                              " " + soundtest::Quoted(std::filesystem::read_symlink("/proc/self/exe").string()) + " --gtest_filter=SoundSystemNoDevice.ChildWithoutBackEnd" +
                              " >" + soundtest::Quoted(dir / "out.txt") + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(dir / "out.txt");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << out;
  // A skipped test or a filter that matches nothing also ends with status 0. Only this line of
  // output shows that the child's test really ran.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// ---- on the loopback device ----

class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(capture.IsOpen());
    ASSERT_TRUE(soundtest::MakeWave(tone, "--sine 441 --seconds 2 --amplitude 0.5"));
    std::ofstream(junk) << "this is not a sound file, only some text that goes on for a while\n";
    PrepareMixer();
  }

  // 10 ms steps: one pass of the audio thread, then the step is rendered.
  std::vector<float> Play(int steps) {
    std::vector<float> out;
    for (int k = 0; k < steps; ++k) {
      sound.RunAudioPass();
      // 441 frames are 10 ms at 44100 frames a second.
      const std::vector<float> part = capture.Render(441);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }
  // Ten steps are 100 ms, about 44 periods of the 441 Hz tone, so the level hardly depends on
  // where in a period it starts.
  double Level(int steps = 10) { return ChannelRms(Play(steps), 0); }
  // The time set here replaces the real clock for the update that follows, which lets a fade be
  // stopped one millisecond short of its end.
  void Update(int32_t ms) {
    sound.SetUpdateElapsed(ms);
    sound.UpdateSounds();
  }
  // Calls PlaySoundFile directly, past StartSound and its handling of the current music. The sound
  // always loops, so it does not end by itself during a test. By the routing tests below, kind 0
  // is music, 1 sound, 2 speech and 3 walk sounds.
  int32_t Start(int32_t db, int32_t kind, int32_t fadeIn = 0, bool resident = false,
                const TPelObjRef& object = TPelObjRef()) {
    return sound.PlaySoundFile(FromUtf8(tone), object, db, 0, true, resident, fadeIn, kind, 0);
  }

  // The order of these members matters. The device takes its handles from the capture, and
  // destruction runs backwards, so the sound system goes first and the capture last.
  TAudioCapture capture;
  TProcessWideScope<TAudioDevice> device{capture.Device(), capture.Context()};
  TProcessWideScope<SoundDataCache> cache;
  TTestTempDir dir;
  const std::string tone = dir / "tone.wav";
  const std::string junk = dir / "junk.wav";
  // False means no audio thread; Play calls RunAudioPass instead, so passes happen only where a
  // test asks for them.
  TSoundFFMPEG sound{false};
};

TEST_F(SoundSystemTest, ApplyVolumesSetsTheListenerGainUnlessPaused) {
  EXPECT_TRUE(sound.IsAudioReady());
  const auto gain = [] {
    // Starts at a value no gain can have, so a failed read is not taken for a result.
    ALfloat g = -1;
    alGetListenerf(AL_GAIN, &g);
    return g;
  };
  sound.ApplyVolumes(-1, -1, -1, -1, 50);
  EXPECT_FLOAT_EQ(gain(), 0.5f);
  sound.ApplyVolumes(20, 20, 20, 20, -1);
  EXPECT_FLOAT_EQ(gain(), 0.5f) << "global -1 keeps the listener gain";
  sound.SetPaused(true);
  sound.ApplyVolumes(-1, -1, -1, -1, 80);
  EXPECT_FLOAT_EQ(gain(), 0.5f) << "paused";
  EXPECT_EQ(sound.GetAppliedGlobalVolume(), 80.0f);
  sound.SetPaused(false);
  // The 80 stored during the pause is now in force, 80 / 100 = 0.8, although this call names no
  // new volume.
  sound.ApplyVolumes(-1, -1, -1, -1, -1);
  EXPECT_FLOAT_EQ(gain(), 0.8f);
}

TEST_F(SoundSystemTest, FadeInStartsSilentAndReachesTheVolume) {
  const int32_t id = Start(0, 1, 1000);
  ASSERT_NE(id, -1);
  EXPECT_LT(Level(), 1e-4) << "silent at the start";
  Update(500);
  EXPECT_NEAR(sound.GetItem(id)->FadeFactor, 0.5f, 0.01f);
  // 499 ms more, however late the update comes on a busy machine.
  sound.SetUpdateElapsed(499);
  // If real time counted, 500 + 499 + 5 = 1004 ms would have passed and the fade would be over. By
  // the set time it stands at 999 of 1000.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sound.UpdateSounds();
  EXPECT_TRUE(sound.GetItem(id)->Fading);
  Update(1);
  EXPECT_FALSE(sound.GetItem(id)->Fading);
  EXPECT_EQ(sound.GetItem(id)->FadeFactor, 1.0f);
  EXPECT_GT(Level(), 0.05);
  // Without a fade-in it plays at once.
  sound.RemoveAllSounds();
  Start(0, 1);
  EXPECT_GT(Level(), 0.05);
}

TEST_F(SoundSystemTest, FadesToSilenceRemoveTheItem) {
  const int32_t a = Start(0, 1);
  sound.FadeSoundVolume(a, 500, -100, false);
  Update(250);
  Update(249);
  // 250 + 249 = 499 ms, one short of the end. The item is looked up by id each time because the
  // removal frees it.
  ASSERT_NE(sound.GetItem(a), nullptr);
  Update(1);
  EXPECT_EQ(sound.GetItem(a), nullptr) << "removed at the first update at 500 ms";
  const int32_t b = Start(0, 1);
  sound.FadeSoundVolume(b, 0, -100, false);
  Update(0);
  EXPECT_EQ(sound.GetItem(b), nullptr) << "0 ms: removed at the next update";
}

TEST_F(SoundSystemTest, RelativeFadesKeepTheLevelAndEndAtFactorOne) {
  const int32_t id = Start(0, 1);
  sound.FadeSoundVolume(id, 200, -6, true);
  Update(200);
  const TFFMPEGSoundItem* item = sound.GetItem(id);
  // -6 dB is 10^(-6/20) = 0.501. A finished relative fade leaves the new level in the volume and
  // the factor back at 1, so a later fade starts from a plain state.
  EXPECT_NEAR(item->VolumePercent, 50.1f, 0.2f);
  EXPECT_EQ(item->FadeFactor, 1.0f);
  sound.FadeSoundVolume(id, 200, 0, true);
  // The volume is now meant to be 100 percent, so the factor starts at 50.1 / 100, about 0.5, and
  // the level heard does not jump.
  EXPECT_NEAR(item->FadeStartFactor, 0.5f, 0.01f);
  EXPECT_EQ(item->FadeEndFactor, 1.0f);
  Update(200);
  EXPECT_NEAR(item->VolumePercent, 100.0f, 0.01f);
}

TEST_F(SoundSystemTest, ACrossFadeStartsWithoutAStep) {
  // Music at -6 dB fading out is heard at -6 dB when the fade starts.
  const int32_t music = sound.StartSound(FromUtf8(tone), TPelObjRef(), -6, 0, true, 0, 0, 0);
  ASSERT_NE(music, -1);
  const float before = sound.GetItem(music)->Voice->VoiceGain;
  EXPECT_NEAR(before, 0.501f, 0.001f);
  sound.FadeSoundVolume(music, 1000, -100, false);
  // With 0 ms elapsed this applies the first factor of the fade, which must be 1 on top of the
  // item's own -6 dB.
  Update(0);
  EXPECT_NEAR(sound.GetItem(music)->Voice->VoiceGain, before, 0.001f);
  Update(500);
  // The fade is linear in gain, not in dB: halfway to -100 dB the gain is 0.501 * 0.5, about 0.25.
  EXPECT_NEAR(sound.GetItem(music)->Voice->VoiceGain, before * 0.5f, 0.01f);
}

TEST_F(SoundSystemTest, FadeAllSoundsSparesMusicAndResidentsStartTwice) {
  const int32_t music = Start(0, 0);
  const int32_t effect = Start(0, 1);
  // The choice goes by kind: music (0) plays on, while the effect (1) fades to silence and is then
  // removed.
  sound.FadeAllSounds(100, 0);
  EXPECT_FALSE(sound.GetItem(music)->Fading);
  EXPECT_TRUE(sound.GetItem(effect)->Fading);
  Update(100);
  EXPECT_EQ(sound.GetItem(effect), nullptr);
  EXPECT_NE(sound.GetItem(music), nullptr);

  const int32_t walk1 = Start(0, 3, 0, true);
  const int32_t walk2 = Start(0, 3, 0, true);
  EXPECT_NE(walk1, walk2) << "only a stopped resident item is reused";
  // The music and the two walk sounds; the effect is already gone.
  EXPECT_EQ(sound.GetItems().size(), 3u);
}

TEST_F(SoundSystemTest, AFileThatIsNotAudioAnswersMinusOneAndLogsOnce) {
  TLogCapture log;
  EXPECT_EQ(sound.PlaySoundFile(FromUtf8(junk), TPelObjRef(), 0, 0, false, false, 0, 1, 0), -1);
  EXPECT_EQ(log.Count("Failed to open soundfile '" + junk +
                      "'. Audio format is probably not supported or file is corrupt."),
            1);
  // A failed start must leave no item behind.
  EXPECT_TRUE(sound.GetItems().empty());
}

// ---- routing ----

class SoundRoutingTest : public SoundSystemTest {
 protected:
  // The mixers differ only in name and object, and it is by the names eMusicVolume, eSoundVolume
  // and eSpeechVolume that the sound system finds the three category mixers.
  TPelObjRef Mixer(const char16_t* name) {
    TPelObjRef bus = world.Bus(kAudioBusMixer, "[{'type':'mixer'}]");
    bus.SetName(std::u16string(name));
    return bus;
  }
  AudioMixer* MixerOf(int32_t id) { return sound.GetItem(id)->Mixer; }

  soundtest::TGraphWorld world;
};

TEST_F(SoundRoutingTest, ItemsPlayIntoTheirBusOrTheCategoryMixer) {
  const TPelObjRef music = Mixer(u"eMusicVolume");
  Mixer(u"eSoundVolume");
  Mixer(u"eSpeechVolume");
  const TPelObjRef speechBus = Mixer(u"Voices");
  const TPelObjRef walkBus = Mixer(u"Steps");
  TPelObjRef game = world.world.gameObject;
  game.SetLink(fid::GameDefaultSpeechBus, speechBus, false);
  game.SetLink(fid::GameWalksoundBus, walkBus, false);
  // Comes after the buses and links are made. A link changed later takes effect through
  // RebindMixers, as further down.
  sound.SetGame(&world.world.Game());
  ASSERT_NE(sound.GetMusicMixer(), nullptr);
  ASSERT_NE(sound.GetSpeechMixer(), nullptr);
  EXPECT_EQ(sound.GetMusicMixer()->ObjectId, music.GetIdLink().objectId);

  const TPelObjRef hero = world.world.hero;
  // With an object the speech goes to the game's default speech bus; the speech started without
  // one below goes to the category mixer.
  const int32_t speech = Start(0, 2, 0, false, hero);
  EXPECT_EQ(MixerOf(speech)->ObjectId, speechBus.GetIdLink().objectId);
  const int32_t walk = Start(0, 3, 0, true, hero);
  EXPECT_EQ(MixerOf(walk)->ObjectId, walkBus.GetIdLink().objectId) << "walk sounds go to the walk-sound bus";
  EXPECT_EQ(MixerOf(Start(0, 0)), sound.GetMusicMixer());
  EXPECT_EQ(MixerOf(Start(0, 1)), sound.GetSoundMixer());
  EXPECT_EQ(MixerOf(Start(0, 2)), sound.GetSpeechMixer());

  game.ClearLink(fid::GameDefaultSpeechBus, false);
  sound.RebindMixers();
  EXPECT_EQ(MixerOf(speech), sound.GetSpeechMixer());
  // The item and its voice each hold the mixer, and both have to move while the sound plays.
  EXPECT_EQ(sound.GetItem(speech)->Voice->GetMixer(), sound.GetSpeechMixer());

  sound.SetVolumes(50, -1, -1, -1, -1);
  Update(0);
  // 50 percent gives 10 * ln(0.5) = -6.93, where 20 * log10(0.5) would give -6.02. The sound
  // volume is still 100 percent and stays at 0.
  EXPECT_NEAR(sound.GetMusicMixer()->Volume, -6.93f, 0.01f);
  EXPECT_EQ(sound.GetSoundMixer()->Volume, 0.0f);
}

TEST_F(SoundRoutingTest, ActiveBusesKeepListedOnesAndFadeTheOthers) {
  const std::string settings = "[{'type':'sound','src':'pelpath:" + tone + "','looping':true}]";
  const TPelObjRef a = world.Bus(kAudioBusSound, settings);
  const TPelObjRef b = world.Bus(kAudioBusSound, settings);
  const TPelObjRef c = world.Bus(kAudioBusSound, settings);
  sound.SetGame(&world.world.Game());
  sound.StartBus(a, 0, 0);
  sound.StartBus(a, 0, 0);
  sound.StartBus(b, 0, 0);
  ASSERT_EQ(sound.GetBusVoices().size(), 2u) << "a bus that plays is not started again";
  Play(5);
  AudioVoice* kept = sound.GetBusVoices()[0];
  // The list is the full set wanted: a plays already and is left alone, b is not listed and fades
  // out, c is new and fades in, both over 400 ms.
  sound.SetActiveBuses({a, c});
  const std::vector<AudioVoice*> voices = sound.GetBusVoices();
  // The voice of b stays in the list until its fade is over.
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[0], kept);
  EXPECT_EQ(kept->FadeDuration, -1) << "no new fade";
  EXPECT_TRUE(voices[1]->FadingOut);
  EXPECT_EQ(voices[1]->FadeDuration, 400);
  EXPECT_FALSE(voices[2]->FadingOut);
  EXPECT_EQ(voices[2]->FadeDuration, 400);
  EXPECT_EQ(voices[2]->PlayedObject, c);
  // After 400 ms the faded voice is in the delete list; UpdateBuses empties it.
  SetSoundTickSource([] { return 1000000u; });
  Play(1);
  // The tick source is set outside the sound system, so it is put back at once and later tests do
  // not run on a fixed tick.
  SetSoundTickSource(nullptr);
  // The voices of a and c remain. The audio pass only moved b's voice to the delete list; freeing
  // it is left to UpdateBuses.
  EXPECT_EQ(sound.GetBusVoices().size(), 2u);
  EXPECT_EQ(sound.GetDeleteListSize(), 1u);
  sound.UpdateBuses();
  EXPECT_EQ(sound.GetDeleteListSize(), 0u);
}

TEST_F(SoundRoutingTest, AGeneratorGraphIsSweptOnTheMainThreadOnly) {
  const TPelObjRef gen = world.Bus(kAudioBusGen, "[{'type':'gen','src':'Synth'}]");
  sound.SetGame(&world.world.Game());
  sound.StartBus(gen, 0, 0);
  ASSERT_EQ(sound.GetBusVoices().size(), 1u);
  // The rest of the test rests on this: the audio pass leaves alone a voice that is endless, even
  // after StopBus.
  ASSERT_TRUE(sound.GetBusVoices()[0]->IsEndless());
  sound.StopBus(gen, 0, 0);
  Play(3);
  EXPECT_EQ(sound.GetBusVoices().size(), 1u) << "the audio pass leaves it alone";
  // The sweep takes the voice out of the list but does not free it yet.
  sound.SweepVoices();
  EXPECT_TRUE(sound.GetBusVoices().empty());
  EXPECT_EQ(sound.GetDeleteListSize(), 1u);
}

// ---- the audio thread ----

TEST(SoundSystemThreads, ChurnAgainstTheAudioThread) {
  TAudioCapture capture;
  ASSERT_TRUE(capture.IsOpen());
  TProcessWideScope<TAudioDevice> device{capture.Device(), capture.Context()};
  TProcessWideScope<SoundDataCache> cache;
  TTestTempDir dir;
  const std::string tone = dir / "tone.wav";
  ASSERT_TRUE(soundtest::MakeWave(tone, "--sine 441 --seconds 1 --amplitude 0.2"));
  PrepareMixer();
  // The default constructor starts the audio thread. A pointer is used so that the system can be
  // destroyed at a chosen moment, while the device and the capture still exist.
  auto sound = std::make_unique<TSoundFFMPEG>();
  // The fixed seed gives the same order of calls in every run; how they fall between the passes of
  // the audio thread still varies.
  std::mt19937 random(7);
  std::vector<int32_t> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(sound->PlaySoundFile(FromUtf8(tone), TPelObjRef(), -6, 0, true, false, 0, 1, 0));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // The id may belong to a sound that was stopped or has ended, so every call below must cope
    // with an id of no item.
    const int32_t id = ids[random() % ids.size()];
    switch (random() % 6) {
      case 0: sound->PauseSound(id); break;
      case 1: sound->ResumeSound(id); break;
      case 2:
        sound->StopSound(id);
        // The new id replaces a random slot, not that of the stopped sound. Dead ids thus stay in
        // use, and some running sounds drop out of the table.
        ids[random() % ids.size()] =
            sound->PlaySoundFile(FromUtf8(tone), TPelObjRef(), -6, 0, random() % 2 == 0, false, 50, 1, 0);
        break;
      case 3: sound->FadeSoundVolume(id, 30, -12, true); break;
      case 4: sound->PauseAllSounds(); sound->ResumeAllSounds(); break;
      default: break;
    }
    // Each turn counts as 5 ms whatever it really took, so the 30 ms fades end after six updates.
    sound->SetUpdateElapsed(5);
    sound->UpdateSounds();
    // Rendering uses up the queued sound, which gives the audio thread new work in each turn.
    capture.Render(64);
  }
  // Destroyed while 8 sounds play: the thread stops first.
  for (int i = 0; i < 8; ++i) sound->PlaySoundFile(FromUtf8(tone), TPelObjRef(), -6, 0, true, false, 0, 1, 0);
  // Destroyed here by hand, before the locals it depends on leave scope.
  sound.reset();
}

}  // namespace
