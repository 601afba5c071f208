// The sound and volume commands over the recording sound interface: what
// reaches the interface (decibels, balance, loop, kind, offset), what the
// scripts get back, and the messages of the values they cannot take.
#include "commands/cmds/SoundCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lua/LuaHostServices.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace {

// The recording interface with the item answers a sound system gives: the
// volume read back is the percentage of the gain its whole decibels make.
class TCommandSound final : public TRecordingSound {
 public:
  using TRecordingSound::TRecordingSound;
  int32_t PlaySoundFile(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb, int32_t balance,
                        bool loop, bool resident, int32_t fadeInMs, int32_t kind, int32_t offsetMs) override {
    // Kept before the base class answers, one entry per started sound, so that entry id - 1
    // belongs to the id the scripts get back (1, 2, 3 in order).
    decibels.push_back(volumeDb);
    offsets.push_back(offsetMs);
    return TRecordingSound::PlaySoundFile(name, object, volumeDb, balance, loop, resident, fadeInMs, kind, offsetMs);
  }
  int32_t GetSoundItemVolume(int32_t id) override {
    if (id < 1 || id > static_cast<int32_t>(decibels.size())) return -1;
    // The cast cuts the fraction off: -2 dB is a gain of 0.794 and reads back as 79, and -100 dB
    // reads back as 0.
    return static_cast<int32_t>(std::pow(10.0, decibels[id - 1] / 20.0) * 100.0);
  }
  // Fixed, so that the 'paused' property has an answer that differs from 'playing'.
  bool IsSoundPaused(int32_t) override { return true; }
  std::vector<int32_t> decibels;
  std::vector<int32_t> offsets;
};

class SoundCommandsTest : public ::testing::Test {
 protected:
  TCallLog calls;
  // The call log has to be declared above the sound that writes to it, and the sound above the
  // services that hold its address.
  TCommandSound sound{calls};
  TServicesScope services{[this](TServices& s) {
    s.sound = &sound;
    AddLuaHostServices(s);
  }};
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST(VolumeToDecibelsTest, WholeDecibelsWithAnExplicitFloorAtZero) {
  // The decibels are 20 * log10(volume / 100) cut towards zero, not rounded: 20 gives -13.98 and
  // so -13, 150 gives 3.52 and so 3. Zero has no logarithm, so it and the negative volumes take
  // the floor of -100.
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {100, 0}, {75, -2}, {50, -6}, {20, -13}, {1, -40}, {0, -100}, {-5, -100}, {150, 3},
  };
  for (const auto& [volume, decibels] : cases) EXPECT_EQ(VolumeToDecibels(volume), decibels) << volume;
}

TEST_F(SoundCommandsTest, StartedSoundsReachTheInterfaceInDecibels) {
  // The second call uses the long and short option names mixed (volume, bal, ofs), the third the
  // short `vol`. The doubled slash in the path must come out as a single backslash.
  ASSERT_EQ(scripts.Run("a = startSound('pelpath:tone.ogg') "
                        "b = startSound('pelpath:sfx//door.ogg', {flags=1, volume=75, bal=-10, loop=true, ofs=250}) "
                        "c = startSound('tone.ogg', {flags=1, vol=0}) "
                        "volumeB = getSoundProperty(b, 'volume')"),
            "");
  ASSERT_EQ(sound.objectSounds.size(), 3u);
  // The references into objectSounds stay good because no further sound is started while they are
  // in use.
  const auto& first = sound.objectSounds[0];
  EXPECT_EQ(first.path, "tone.ogg");
  // No options mean full volume, which is 0 dB, not a missing value.
  EXPECT_EQ(first.volume, 0);
  EXPECT_EQ(first.balance, 0);
  EXPECT_FALSE(first.loop);
  EXPECT_EQ(first.kind, 1);
  EXPECT_EQ(first.fadeMs, 0);
  EXPECT_EQ(sound.offsets[0], 0);
  const auto& second = sound.objectSounds[1];
  EXPECT_EQ(second.path, "sfx\\door.ogg");
  EXPECT_EQ(second.volume, -2);
  EXPECT_EQ(second.balance, -10);
  EXPECT_TRUE(second.loop);
  EXPECT_EQ(sound.offsets[1], 250);
  // A volume of 0 reaches the interface as the floor of -100 dB.
  EXPECT_EQ(sound.objectSounds[2].volume, -100);
  EXPECT_EQ(scripts.Out("out = a .. ' ' .. b .. ' ' .. c"), "1 2 3");
  // Whole decibels: 75 comes back as the percentage of -2 dB.
  EXPECT_EQ(scripts.Out("out = volumeB"), "79");
}

TEST_F(SoundCommandsTest, SoundIdsAndPropertiesAnswerAsTheInterface) {
  ASSERT_EQ(scripts.Run("id = startSound('tone.ogg')"), "");
  // These are set after the start, so the answers below can only come from asking the interface
  // again, not from the values the sound was started with.
  sound.balance = -100;
  sound.looping = true;
  sound.soundPosition = 1500;
  // The rows run in order on the same sound, so stopSound comes after the properties are read. The
  // id -1 stands for no sound: the commands that change something answer false and do not raise.
  // tostring lets numbers and booleans share one table.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"getSoundId('pelpath:tone.ogg')", "1"},
      {"getSoundId('other.ogg')", "-1"},
      {"getSoundProperty(id, 'balance')", "-100"},
      {"getSoundProperty(id, 'offset')", "1500"},
      {"getSoundProperty(id, 'duration')", "-1"},
      {"getSoundProperty(id, 'loop')", "true"},
      {"getSoundProperty(id, 'playing')", "false"},
      {"getSoundProperty(id, 'paused')", "true"},
      {"stopSound(id)", "true"},
      {"toggleSoundPause(-1)", "false"},
      {"setSoundProperty(-1, {flags=1, volume=10})", "false"},
  };
  for (const auto& [call, expected] : cases) EXPECT_EQ(scripts.Out("out = tostring(" + call + ")"), expected) << call;
  // No sound named: the int -1 whatever the property.
  EXPECT_EQ(scripts.Out("out = tostring(getSoundProperty(-1, 'loop')) .. math.type(getSoundProperty(-1, 'loop'))"),
            "-1integer");
  // Cleared so that the check below sees only what stopSound(-1) does, which must not reach the
  // interface at all.
  calls.Clear();
  EXPECT_EQ(scripts.Out("out = tostring(stopSound(-1))"), "false");
  // The front() in the message is evaluated only when the check fails, and then the list has an
  // entry.
  EXPECT_TRUE(calls.Calls().empty()) << calls.Calls().front();
}

TEST_F(SoundCommandsTest, SetSoundPropertyResetsWhatItIsNotGivenAndKeepsTheLoop) {
  ASSERT_EQ(scripts.Run("id = startSound('tone.ogg')"), "");
  sound.looping = true;
  calls.Clear();
  // Only the balance is given, so the volume goes back to 0 dB, while the loop is read from the
  // playing sound and passed on.
  EXPECT_EQ(scripts.Out("out = setSoundProperty(id, {flags=1, balance=30})"), "true");
  // Now the volume is given as 50, which is -6 dB, and the balance falls back to 0. Only an
  // explicit `lop=false` ends the loop.
  EXPECT_EQ(scripts.Out("out = setSoundProperty(id, {flags=1, vol=50, lop=false})"), "true");
  EXPECT_EQ(calls.Calls(), (std::vector<std::string>{"sound.SetSoundProperties 1 0 30 kind 1 loop",
                                                     "sound.SetSoundProperties 1 -6 0 kind 1"}));
}

TEST_F(SoundCommandsTest, VolumesByTheirCategory) {
  // Five different values, so that two categories swapped would show in the joined string.
  sound.SetVolumes(10, 20, 30, 40, 50);
  EXPECT_EQ(scripts.Out("out = getVolume(eMusicVolume) .. getVolume(1) .. getVolume(2) .. getVolume(3) .. "
                        "getVolume(eGlobalVolume)"),
            "1020304050");
  // select('#') counts the results: setVolume returns none, not even nil.
  EXPECT_EQ(scripts.Out("out = select('#', setVolume(eSpeechVolume, 0))"), "0");
  EXPECT_EQ(scripts.Run("setVolume(4, 100)"), "");
  EXPECT_EQ(sound.GetSpeechVolume(), 0);
  EXPECT_EQ(sound.GetGlobalVolume(), 100);
  // Setting the speech and global volumes must leave the other categories as they were.
  EXPECT_EQ(sound.GetMusicVolume(), 10);
  EXPECT_EQ(sound.GetMovieVolume(), 40);
}

TEST_F(SoundCommandsTest, ValuesTheCommandsCannotTakeAreLoggedAndRaise) {
  struct TCase {
    const char* call;
    const char* logged;
    const char* raised;
  };
  // Property names are matched with their case, so 'Volume' is refused. The volumes 101 and -1 lie
  // just outside the range; setVolume(7, 50) has a good volume, so its message must be about the
  // type.
  const TCase cases[] = {
      {"getSoundProperty(1, 'Volume')", "Unsupported property 'Volume'.", "Failed to execute command getSoundProperty"},
      {"setVolume(0, 101)", "Invalid volume 101. Volume must be between 0 and 100.",
       "Failed to execute command setVolume"},
      {"setVolume(0, -1)", "Invalid volume -1. Volume must be between 0 and 100.",
       "Failed to execute command setVolume"},
      {"getVolume(5)", "Invalid sound type 5.", "Failed to execute command getVolume"},
      {"getVolume(-1)", "Invalid sound type -1.", "Failed to execute command getVolume"},
      {"setVolume(7, 50)", "Invalid sound type 7.", "Failed to execute command setVolume"},
  };
  for (const TCase& c : cases) {
    // A new capture for each row, so a message logged by an earlier row cannot satisfy this one.
    // The details go to the log, and the script sees only the name of the failed command.
    TLogCapture log(1);
    const std::string raised = scripts.Run(c.call);
    EXPECT_NE(raised.find(c.raised), std::string::npos) << c.call << ": " << raised;
    EXPECT_TRUE(log.Contains(c.logged)) << c.call << ": " << log.Text();
  }
  // A missing argument is a syntax error, with a message different from that of a refused value.
  EXPECT_NE(scripts.Run("startSound()").find("Invalid syntax for command startSound"), std::string::npos);
  // The refused setVolume calls on category 0 changed nothing.
  EXPECT_EQ(sound.GetMusicVolume(), 100);
}

}  // namespace
