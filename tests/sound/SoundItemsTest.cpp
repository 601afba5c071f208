// The sound interface and the item list over real item voices on the
// loopback device: music continuity, the user volumes, the signals, the item
// look-ups and operations, the global pause in the captured samples, and the
// debug listing. The sound system under test plays its items from wave files
// named in a table and records what it is asked to fade; its voices are
// updated by hand between renders.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "sound/SoundBase.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioVoice.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/SoundDataCache.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/AudioCapture.h"

using namespace soundengine;

namespace {

constexpr int32_t kItemStepFrames = 441;  // 10 ms

// Plays the names of `files` (exact names; anything else cannot be opened),
// reusing a stopped resident item as the sound system does, and records the
// fades, volumes and updates it is asked for.
class TItemSound final : public TSoundBase {
 public:
  struct TFade {
    int32_t id, ms, db;
    bool relative;
  };
  int32_t PlaySoundFile(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb, int32_t balance,
                        bool loop, bool resident, int32_t fadeInMs, int32_t kind, int32_t offsetMs) override {
    TFFMPEGSoundItem* item = nullptr;
    std::unique_ptr<TFFMPEGSoundItem> made;
    if (resident) {
      TMutexLocker lock(mItemListMutex);
      item = FindStoppedResident(name);
      if (item) item->Stopped = false;
    }
    if (!item) {
      const auto file = files.find(name);
      if (file == files.end()) return -1;
      made = std::make_unique<TFFMPEGSoundItem>(name, NextSoundItemId(), kind, resident, object, offsetMs);
      auto bus = std::make_unique<AudioSourceBus>();
      bus->SetSource(file->second);
      bus->Looping = loop;
      bus->StandAlone = true;
      made->Voice = std::make_unique<AudioVoice>(std::move(bus));
      made->Voice->ItemVoice = true;
      item = made.get();
    }
    return StartItem(*item, std::move(made), volumeDb, balance, kind, loop, fadeInMs, offsetMs);
  }
  void StartBus(const TPelObjRef&, int32_t, int32_t) override {}
  void StopBus(const TPelObjRef&, int32_t, int32_t) override {}
  void SetActiveBuses(const std::vector<TPelObjRef>&) override {}
  void UpdateBuses() override {}
  void SetGame(TPellucine*) override {}
  void RebindMixers() override {}
  void FadeSoundVolume(int32_t id, int32_t ms, int32_t db, bool relative) override {
    fades.push_back({id, ms, db, relative});
  }
  void FadeAllSounds(int32_t, int32_t) override {}
  void UpdateSounds() override { ++updates; }
  bool IsAudioReady() override { return true; }
  void ApplyVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) override {
    applied.push_back({music, sound, speech, movie, global});
  }

  TFFMPEGSoundItem* Item(int32_t id) {
    for (const auto& item : GetItems())
      if (item->Id == id) return item.get();
    return nullptr;
  }
  // The voices' turn of the audio thread, once.
  void UpdateVoices() {
    TMutexLocker lock(GetItemListMutex());
    for (const auto& item : GetItems())
      if (item->Voice) item->Voice->Update();
  }

  std::map<std::u16string, std::string> files;
  std::vector<TFade> fades;
  std::vector<std::array<int32_t, 5>> applied;
  int32_t updates = 0;
};

class SoundItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(capture.IsOpen());
    ASSERT_TRUE(soundtest::MakeWave(tone, "--sine 441 --seconds 2 --amplitude 0.5"));
    for (const char16_t* name : {u"a.ogg", u"b.ogg", u"A.ogg", u"music.ogg", u"walk.ogg", u"step.ogg", u"door.ogg"})
      sound.files[name] = tone;
    PrepareMixer();
  }

  // 10 ms steps: the voices are updated, then the step is rendered.
  std::vector<float> Play(int steps) {
    std::vector<float> out;
    for (int k = 0; k < steps; ++k) {
      sound.UpdateVoices();
      const std::vector<float> part = capture.Render(kItemStepFrames);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }
  // The level of the last 100 ms of 200 ms played.
  double Level() {
    const std::vector<float> out = Play(20);
    return ChannelRms(std::vector<float>(out.begin() + static_cast<long>(out.size() / 2), out.end()), 0);
  }

  TAudioCapture capture;
  TProcessWideScope<SoundDataCache> cache;
  TTestTempDir dir;
  const std::string tone = dir / "tone.wav";
  TItemSound sound;
};

// ---- the sound interface ----

TEST_F(SoundItemsTest, MusicKeepsPlayingCrossFadesAndStartsAnew) {
  const int32_t a = sound.StartSound(u"a.ogg", TPelObjRef(), -6, 0, false, 0, 0, 0);
  ASSERT_NE(a, -1);
  EXPECT_EQ(sound.GetMusicId(), a);
  EXPECT_TRUE(sound.Item(a)->IsLooping()) << "music always loops";
  // The same music (cut at "#") answers -1 and plays on.
  EXPECT_EQ(sound.StartSound(u"a.ogg#2", TPelObjRef(), 0, 0, false, 0, 500, 0), -1);
  EXPECT_TRUE(sound.IsSoundPlaying(a));
  EXPECT_TRUE(sound.fades.empty());
  EXPECT_EQ(sound.GetMusicName(), u"a.ogg");

  // Another music: the old one fades to -100 dB over the fade time while the
  // new one fades in over the same time.
  const int32_t b = sound.StartSound(u"b.ogg", TPelObjRef(), 0, 0, false, 0, 700, 0);
  ASSERT_NE(b, -1);
  ASSERT_EQ(sound.fades.size(), 1u);
  EXPECT_EQ(sound.fades[0].id, a);
  EXPECT_EQ(sound.fades[0].ms, 700);
  EXPECT_EQ(sound.fades[0].db, -100);
  EXPECT_FALSE(sound.fades[0].relative);
  const TFFMPEGSoundItem* fadingIn = sound.Item(b);
  EXPECT_TRUE(fadingIn->Fading);
  EXPECT_EQ(fadingIn->FadeDuration, 700);
  EXPECT_EQ(fadingIn->FadeStartFactor, 0.0f);
  EXPECT_EQ(fadingIn->FadeEndFactor, 1.0f);

  // Letter case counts: "A.ogg" after "a.ogg" starts anew.
  EXPECT_NE(sound.StartSound(u"a.ogg", TPelObjRef(), 0, 0, false, 0, 0, 0), -1);
  EXPECT_NE(sound.StartSound(u"A.ogg", TPelObjRef(), 0, 0, false, 0, 0, 0), -1);

  // After StopMusic the same music plays again. (The earlier items go first:
  // the faded ones would match the name ignoring case.)
  sound.RemoveAllSounds();
  sound.StopMusic(false);
  EXPECT_EQ(sound.GetMusicName(), u"");
  EXPECT_NE(sound.StartSound(u"A.ogg", TPelObjRef(), 0, 0, false, 0, 0, 0), -1);
  // With a fade the music fades out over 1000 ms.
  sound.fades.clear();
  const int32_t last = sound.GetMusicId();
  sound.StopMusic(true);
  ASSERT_EQ(sound.fades.size(), 1u);
  EXPECT_EQ(sound.fades[0].id, last);
  EXPECT_EQ(sound.fades[0].ms, 1000);

  // Sound off: every start answers -1, and signal 4099 answers 1.
  sound.SetSoundOff(true);
  EXPECT_EQ(sound.StartSound(u"b.ogg", TPelObjRef(), 0, 0, false, 0, 0, 0), -1);
  EXPECT_EQ(sound.StartSound(u"door.ogg", TPelObjRef(), 0, 0, false, 1, 0, 0), -1);
  TSignal request, reply;
  request.code = kSignalSoundOff;
  sound.HandleSignal(request, reply);
  EXPECT_EQ(reply.code, kSignalSoundOff);
  EXPECT_EQ(reply.value1, 1);
}

TEST_F(SoundItemsTest, AMusicThatFailedToOpenIsTriedAgain) {
  EXPECT_EQ(sound.StartSound(u"late.ogg", TPelObjRef(), 0, 0, true, 0, 0, 0), -1);
  EXPECT_EQ(sound.GetMusicName(), u"");
  sound.files[u"late.ogg"] = tone;
  const int32_t id = sound.StartSound(u"late.ogg", TPelObjRef(), 0, 0, true, 0, 0, 0);
  EXPECT_NE(id, -1);
  EXPECT_TRUE(sound.IsSoundPlaying(id));
}

TEST_F(SoundItemsTest, VolumesAndSignals) {
  sound.SetVolumes(-1, 50, -1, -1, -1);
  EXPECT_EQ(sound.GetSoundVolume(), 50);
  for (int32_t v : {sound.GetMusicVolume(), sound.GetSpeechVolume(), sound.GetMovieVolume(), sound.GetGlobalVolume()})
    EXPECT_EQ(v, 100);
  ASSERT_EQ(sound.applied.size(), 1u);
  EXPECT_EQ(sound.applied[0], (std::array<int32_t, 5>{-1, 50, -1, -1, -1}));
  // Tested unsigned: every negative value and everything above 100 is skipped.
  sound.SetVolumes(101, -7, 0, 100, 30);
  EXPECT_EQ(sound.GetMusicVolume(), 100);
  EXPECT_EQ(sound.GetSoundVolume(), 50);
  EXPECT_EQ(sound.GetSpeechVolume(), 0);
  EXPECT_EQ(sound.GetGlobalVolume(), 30);
  EXPECT_EQ(sound.applied[1], (std::array<int32_t, 5>{101, -7, 0, 100, 30}));

  // A speech start with volume 100 plays at 0 dB and answers 4096 with the id.
  TSignal start;
  start.code = kSignalStartSound;
  start.name = u"door.ogg";
  start.value1 = 100;
  start.value2 = -30;
  start.value4 = 2;
  TSignal reply;
  sound.HandleSignal(start, reply);
  EXPECT_EQ(reply.code, kSignalSoundPlaying);
  ASSERT_NE(reply.value1, -1);
  const TFFMPEGSoundItem* speech = sound.Item(reply.value1);
  ASSERT_NE(speech, nullptr);
  EXPECT_EQ(speech->VolumeDb, 0.0f);
  EXPECT_EQ(speech->Kind, 2);
  EXPECT_EQ(speech->GetBalance(), -30);
  EXPECT_FALSE(speech->IsLooping());

  struct TCase {
    int32_t code, value, replyCode, replyValue;
  };
  const TCase cases[] = {
      {kSignalSoundPlaying, 0, kSignalSoundPlaying, 1},  // door.ogg plays
      {kSignalSoundPaused, 0, kSignalSoundPaused, 0},  {kSignalSoundOff, 0, kSignalSoundOff, 0},
      {kSignalMusicVolume, 0, kSignalMusicVolume, 100}, {kSignalSpeechVolume, 0, kSignalSpeechVolume, 0},
      {kSignalMovieVolume, 0, kSignalMovieVolume, 100}, {kSignalGlobalVolume, 0, kSignalGlobalVolume, 30},
      {kSignalUpdateSounds, 0, kSignalAudioReady, 1},   {kSignalAudioReady, 0, kSignalAudioReady, 1},
      {kSignalSetSoundPaused, 1, 0, 0},                 {kSignalSoundPaused, 0, kSignalSoundPaused, 1},
      {4105, 0, 0, 0},                                  {kSignalStopSound, 0, 0, 0},
      {kSignalSoundPlaying, 0, kSignalSoundPlaying, 0},  // stopped by 4111
  };
  for (const TCase& c : cases) {
    TSignal request;
    request.code = c.code;
    request.name = u"door.ogg";
    request.value1 = c.value;
    TSignal answer;
    answer.code = -1;
    sound.HandleSignal(request, answer);
    EXPECT_EQ(answer.code, c.replyCode) << c.code;
    if (c.replyCode != 0) {
      EXPECT_EQ(answer.value1, c.replyValue) << c.code;
    }
  }
  EXPECT_EQ(sound.updates, 1);
  EXPECT_TRUE(sound.IsPaused());
  // Through the signal-slot face the answer is value 1.
  TSignal volume;
  volume.code = kSignalGlobalVolume;
  int32_t result = -1;
  static_cast<TSignalSlot&>(sound).HandleSignal(volume, result);
  EXPECT_EQ(result, 30);
}

// ---- the items ----

TEST_F(SoundItemsTest, ItemLookupsAndProperties) {
  // A resident walk sound stopped stays, unseen, and is reused with its id.
  const int32_t walk = sound.StartSound(u"walk.ogg", TPelObjRef(), 0, 0, true, 3, 0, 0);
  ASSERT_NE(walk, -1);
  EXPECT_EQ(sound.GetSoundId(u"walk.ogg"), walk);
  EXPECT_TRUE(sound.StopSound(walk));
  ASSERT_EQ(sound.GetItems().size(), 1u);
  EXPECT_TRUE(sound.GetItems()[0]->Stopped);
  EXPECT_EQ(sound.GetSoundId(u"walk.ogg"), -1);
  EXPECT_FALSE(sound.StopSound(walk)) << "a stopped item is not found";
  EXPECT_EQ(sound.StartSound(u"walk.ogg", TPelObjRef(), 0, 0, true, 3, 0, 0), walk);
  EXPECT_EQ(sound.GetItems().size(), 1u);
  EXPECT_TRUE(sound.IsSoundPlaying(walk));

  // Paused: no id by name, but its name by id.
  const int32_t step = sound.StartSound(u"step.ogg", TPelObjRef(), -6, -40, false, 1, 0, 0);
  EXPECT_EQ(sound.GetSoundItemBalance(step), -40);
  EXPECT_EQ(sound.GetSoundItemVolume(step), 50);
  sound.PauseSound(step);
  EXPECT_EQ(sound.GetSoundId(u"step.ogg"), -1);
  EXPECT_EQ(sound.GetSoundName(step), u"step.ogg");
  EXPECT_TRUE(sound.IsSoundPaused(step));
  EXPECT_FALSE(sound.IsSoundPlaying(step));
  EXPECT_TRUE(sound.ToggleSoundPause(step));
  EXPECT_TRUE(sound.IsSoundPlaying(step));

  // Clamps; an offset of 0 does not seek, another does.
  Play(30);
  const int32_t before = sound.GetSoundItemOffset(step);
  EXPECT_GT(before, 100);
  EXPECT_TRUE(sound.SetSoundProperties(step, 20, 300, 1, false, 0));
  EXPECT_EQ(sound.Item(step)->VolumeDb, 0.0f);
  EXPECT_EQ(sound.GetSoundItemVolume(step), 100);
  EXPECT_EQ(sound.GetSoundItemBalance(step), 100);
  EXPECT_EQ(sound.GetSoundItemOffset(step), before);
  EXPECT_TRUE(sound.SetSoundPropertiesByName(u"STEP.ogg#x", -200, -300, 1, true, 1500));
  EXPECT_EQ(sound.Item(step)->VolumeDb, -100.0f);
  EXPECT_EQ(sound.GetSoundItemBalance(step), -100);
  EXPECT_TRUE(sound.IsSoundItemLooping(step));
  EXPECT_NEAR(sound.GetSoundItemOffset(step), 1500, 50);
  EXPECT_EQ(sound.GetSoundItemDuration(step), 2000);

  // Names are cut at "#" and matched ignoring case.
  const int32_t music = sound.StartSound(u"music.ogg", TPelObjRef(), 0, 0, true, 1, 0, 0);
  EXPECT_TRUE(sound.IsSoundPlayingByName(u"MUSIC.OGG#loop"));
  sound.StopSoundByName(u"Music.ogg#loop");
  EXPECT_EQ(sound.Item(music), nullptr) << "a sound that is not resident goes";

  // An id of no item.
  EXPECT_EQ(sound.GetSoundItemVolume(999), -1);
  EXPECT_EQ(sound.GetSoundItemBalance(999), 0);
  EXPECT_EQ(sound.GetSoundItemOffset(999), -1);
  EXPECT_EQ(sound.GetSoundItemDuration(999), -1);
  EXPECT_EQ(sound.GetSoundItemValue(999), 0.0f);
  EXPECT_FALSE(sound.IsSoundItemLooping(999));
  EXPECT_FALSE(sound.SetSoundProperties(999, 0, 0, 1, false, 0));
  EXPECT_FALSE(sound.ToggleSoundPause(999));
  EXPECT_EQ(sound.GetSoundName(999), u"");

  sound.RemoveAllSounds();
  EXPECT_TRUE(sound.GetItems().empty());
}

TEST_F(SoundItemsTest, TheGlobalPauseKeepsEverySoundSilentUntilItIsCleared) {
  const int32_t id = sound.StartSound(u"door.ogg", TPelObjRef(), 0, 0, true, 1, 0, 0);
  const double loud = Level();
  ASSERT_GT(loud, 0.05);
  sound.SetPaused(true);
  EXPECT_LT(Level(), 1e-5);
  // Resumed under the pause: it plays, muted; gain changes keep it silent.
  sound.PauseSound(id);
  sound.ResumeSound(id);
  EXPECT_TRUE(sound.IsSoundPlaying(id));
  sound.SetSoundProperties(id, 0, 0, 1, true, 0);
  sound.Item(id)->SetFadeFactor(1.0f);
  EXPECT_LT(Level(), 1e-5);
  sound.SetPaused(false);
  EXPECT_NEAR(Level() / loud, 1.0, 0.02);
}

TEST_F(SoundItemsTest, ListSounds) {
  std::vector<std::u16string> lines;
  sound.ListSounds(lines);
  EXPECT_EQ(lines, std::vector<std::u16string>{u"No Loaded Sounds"});
  const int32_t id = sound.StartSound(u"step.ogg", TPelObjRef(), 0, 0, true, 3, 0, 0);
  sound.PauseSound(id);
  lines.clear();
  sound.ListSounds(lines);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Loaded Sounds:", u"Sound File: step.ogg",
                                                u"Volume: 100, Balance: 0, Paused: True, Stopped: False",
                                                u"Streamed: False", u""}));
}

}  // namespace
