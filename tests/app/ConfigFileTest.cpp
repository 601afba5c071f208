/*
 * Checks how "key = value" text is read into StartupSettings, which source wins when the command
 * line and the two config files name the same setting, and how the volumes are written back.
 * Reading goes through ConfigTargets, which lead each known key to its place in the settings. The
 * precedence tests evaluate the command line first, because its flags decide what the files may
 * still change. The writing tests work in a temporary folder and use a hook that makes a chosen
 * step fail.
 */
#include "app/ConfigFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/CommandLine.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

// The targets write into the settings passed in, so those must outlive the reading. The program
// directory's kind is used because the per-user file ignores the keys File and Password.
ConfigTargets AllTargets(StartupSettings& s) { return MakeConfigTargets(s, ConfigFileKind::ProgramDirectory); }

// A value ends at the first blank unless it is quoted, so /home/me/My Games/adventure.pel without
// quotes becomes /home/me/My. A tab does not end it, as the password case shows.
TEST(ConfigFile, TextsToSettings) {
  const std::string kBrightnessWarning = "Invalid value for parameter Brightness in config file.";
  struct Case {
    const char* name;
    std::string text;
    // False for a line with an unknown key, an empty key or no equals sign. A known key with a
    // refused value still gives true, even when a warning is logged.
    bool result;
    std::function<void(const StartupSettings&)> check;
    std::string logged;  // empty: nothing logged
  } cases[] = {
      {"lower-case key and value", "fullscreen = no", true,
       [](const StartupSettings& s) { EXPECT_FALSE(s.fullscreen); }, ""},
      {"key with a blank", "Music Volume = 50", false,
       [](const StartupSettings& s) { EXPECT_EQ(s.musicVolume, 100); }, "config.ini: Unknown Field: Music\n"},
      {"quoted file path keeps its spaces", "File = \"/home/me/My Games/adventure.pel\"", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.gameFile, u"/home/me/My Games/adventure.pel"); }, ""},
      {"unquoted file path ends at the blank", "File = /home/me/My Games/adventure.pel", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.gameFile, u"/home/me/My"); }, ""},
      {"volume out of range is ignored silently", "MusicVolume = 150\nSoundVolume = -5", true,
       [](const StartupSettings& s) {
         // 150 and -5 lie outside 0 to 100 and leave the defaults without a word, whereas
         // Brightness = 150 is refused with a warning.
         EXPECT_EQ(s.musicVolume, 100);
         EXPECT_EQ(s.soundVolume, 100);
       },
       ""},
      {"volumes", "MusicVolume = 0\nSoundVolume=40\nSpeechVolume = 55\nMovieVolume = 100\nGlobalVolume = 7", true,
       [](const StartupSettings& s) {
         EXPECT_EQ(s.musicVolume, 0);
         EXPECT_EQ(s.soundVolume, 40);
         EXPECT_EQ(s.speechVolume, 55);
         EXPECT_EQ(s.movieVolume, 100);
         EXPECT_EQ(s.globalVolume, 7);
       },
       ""},
      {"volume that is no number is refused", "MusicVolume = loud", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.musicVolume, 100); },
       "Invalid value for parameter MusicVolume in config file."},
      {"brightness out of range warns", "Brightness = 150", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.brightness, 100); }, kBrightnessWarning},
      {"brightness that is no number warns", "Brightness = dim", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.brightness, 100); }, kBrightnessWarning},
      {"brightness", "Brightness = 50", true, [](const StartupSettings& s) { EXPECT_EQ(s.brightness, 50); }, ""},
      {"line starting with a blank has an empty key", " Fullscreen = No", false,
       [](const StartupSettings& s) { EXPECT_TRUE(s.fullscreen); }, "config.ini: Unknown Field: \n"},
      {"no blanks around the equals sign", "Device=DX11", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.device, GraphicsDevice::DX11); }, ""},
      {"CR LF line ends", "Fullscreen = No\r\nIntro = No\r\nDevice = ogl\r\n", true,
       [](const StartupSettings& s) {
         EXPECT_FALSE(s.fullscreen);
         EXPECT_FALSE(s.intro);
         EXPECT_EQ(s.device, GraphicsDevice::OpenGL);
       },
       ""},
      {"LF line ends", "Fullscreen = No\nIntro = No\n", true,
       [](const StartupSettings& s) {
         EXPECT_FALSE(s.fullscreen);
         EXPECT_FALSE(s.intro);
       },
       ""},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFLanguage = Fran\xC3\xA7\x61is\r\n", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.language, u"Fran\u00E7ais"); }, ""},
      {"comments and empty lines", "# Fullscreen = No\n' Intro = No\n\n", true,
       [](const StartupSettings& s) {
         EXPECT_TRUE(s.fullscreen);
         EXPECT_TRUE(s.intro);
       },
       ""},
      {"missing equals sign", "Fullscreen No\nResizeable = Yes", false,
       [](const StartupSettings& s) { EXPECT_TRUE(s.resizeable); }, "config.ini: Missing =: Fullscreen No\n"},
      {"custom resolution", "Resolution = 1024x768", true,
       [](const StartupSettings& s) {
         EXPECT_EQ(s.resolutionMode, ResolutionMode::Custom);
         EXPECT_EQ(s.windowSize.width, 1024);
         EXPECT_EQ(s.windowSize.height, 768);
       },
       ""},
      {"invalid resolution", "Resolution = big", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.resolutionMode, ResolutionMode::Auto); },
       "Invalid value for parameter Resolution in config file."},
      {"log level", "LogLevel = warning", true, [](const StartupSettings& s) { EXPECT_EQ(s.logLevel, 1); }, ""},
      {"invalid log level", "LogLevel = 3", true, [](const StartupSettings& s) { EXPECT_EQ(s.logLevel, 2); },
       "Invalid value for parameter LogLevel in config file."},
      {"unlisted words are ignored silently", "Fullscreen = maybe\nDevice = Vulkan\nLockCursor = on", true,
       [](const StartupSettings& s) {
         // These keys drop a word they do not know without logging it. The command line differs
         // here: -dev with an unknown device does warn.
         EXPECT_TRUE(s.fullscreen);
         EXPECT_EQ(s.device, GraphicsDevice::Automatic);
         EXPECT_FALSE(s.lockCursor);
       },
       ""},
      {"enabled and disabled",
       "UseTextureCompression = Enabled\nLockCursor = ENABLED\nUseTextureForWidescreen = No\nResizeable = Yes", true,
       [](const StartupSettings& s) {
         // Compression and the cursor lock are switched with Enabled, in any letter case, while
         // the other two keys here take Yes and No.
         EXPECT_TRUE(s.textureCompression);
         EXPECT_TRUE(s.lockCursor);
         EXPECT_FALSE(s.useTextureForWidescreen);
         EXPECT_TRUE(s.resizeable);
       },
       ""},
      {"password and tab inside a value", "Password = se\tcret more", true,
       [](const StartupSettings& s) { EXPECT_EQ(s.packagePassword, u"se\tcret"); }, ""},
      {"a NUL ends the text", std::string("Intro = No\n\0Fullscreen = No", 27), true,
       [](const StartupSettings& s) {
         // The length 27 counts 11 characters for the first line with its line end, the NUL, and
         // 15 for the rest. Without it the string constructor would stop at the NUL, and the
         // reader would never meet the second setting.
         EXPECT_FALSE(s.intro);
         EXPECT_TRUE(s.fullscreen);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogLevelScope level(2);
    TLogCapture capture;
    StartupSettings settings;
    EXPECT_EQ(ReadConfigText(c.text, AllTargets(settings)), c.result);
    c.check(settings);
    const std::string log = capture.Text();
    if (c.logged.empty()) {
      EXPECT_EQ(log, "");
    } else {
      // The line end in some expected texts pins where the reported key stops: "Unknown Field:
      // Music" plus a line end would not match a message that names "Music Volume".
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

// A key without a target still counts as known, so the result is true. With real targets
// Brightness = 500 and LogLevel = nonsense would each log a warning; the empty log shows that
// their values are skipped.
TEST(ConfigFile, NullTargetsRecogniseKeysAndChangeNothing) {
  const std::string text =
      "Language = German\nFile = game.pel\nMusicVolume = 5\nSoundVolume = 5\nSpeechVolume = 5\n"
      "MovieVolume = 5\nGlobalVolume = 5\nFullscreen = No\nResizeable = Yes\nIntro = No\n"
      "Resolution = 10x10\nUseTextureCompression = Enabled\nUseTextureForWidescreen = No\n"
      "Brightness = 500\nLogLevel = nonsense\nLockCursor = Enabled\nDevice = DX9\nPassword = x\n";
  TLogLevelScope level(2);
  TLogCapture capture;
  EXPECT_TRUE(ReadConfigText(text, ConfigTargets{}));
  EXPECT_EQ(capture.Text(), "");  // not even the invalid values are looked at
}

TEST(ConfigFile, MissingFileIsAnInfoOnly) {
  TTestTempDir dir;
  TLogLevelScope level(2);
  TLogCapture capture;
  StartupSettings settings;
  EXPECT_FALSE(ReadConfigFile(dir.Wide("config.ini"), AllTargets(settings)));
  EXPECT_NE(capture.Text().find("No config.ini in"), std::string::npos);
}

// An empty file and an empty text get one answer: read, nothing set, no
// error; only a file that is not there is missing.
TEST(ConfigFile, AnEmptyFileReadsLikeAnEmptyText) {
  TTestTempDir dir;
  WriteBytes(dir / "config.ini", "");
  TLogLevelScope level(2);
  TLogCapture capture;
  StartupSettings fromFile;
  StartupSettings fromText;
  const bool fileResult = ReadConfigFile(dir.Wide("config.ini"), AllTargets(fromFile));
  EXPECT_EQ(fileResult, ReadConfigText("", AllTargets(fromText)));
  EXPECT_TRUE(fileResult);
  EXPECT_EQ(capture.Text().find("No config.ini in"), std::string::npos) << capture.Text();
  EXPECT_NE(capture.Text().find("Loading from " + (dir / "config.ini")), std::string::npos) << capture.Text();
  EXPECT_EQ(fromFile.fullscreen, fromText.fullscreen);
  EXPECT_EQ(fromFile.musicVolume, fromText.musicVolume);
}

TEST(ConfigFile, FileIsReadThroughTheLineReader) {
  TTestTempDir dir;
  WriteBytes(dir / "config.ini", "Fullscreen = No\r\nMusicVolume = 30\r\n");
  TLogLevelScope level(2);
  TLogCapture capture;
  StartupSettings settings;
  EXPECT_TRUE(ReadConfigFile(dir.Wide("config.ini"), AllTargets(settings)));
  EXPECT_FALSE(settings.fullscreen);
  EXPECT_EQ(settings.musicVolume, 30);
  EXPECT_NE(capture.Text().find("Loading from"), std::string::npos);
}

// ---- precedence ----

class ConfigPrecedence : public ::testing::Test {
 protected:
  // The settings returned carry the fromCommandLine flags, which the config readers consult later.
  // Reading a file before this step would leave it without those flags.
  StartupSettings FromArguments(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"player"};
    argv.insert(argv.end(), args.begin(), args.end());
    CmdLineParser parser;
    EXPECT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parser));
    StartupSettings settings;
    EvaluateCommandLine(parser, settings);
    return settings;
  }
  // The per-user file comes second so that its values replace those of the program file. The
  // results are not checked, since a file may be absent, and the program file is not read when a
  // game file was given.
  void ReadBoth(StartupSettings& settings) {
    ReadProgramConfig(settings, mProgram.Wide());
    ReadUserConfig(settings, mUser.Wide());
  }

  // Level 0 keeps the warnings about refused values, such as 800X600, out of the test output.
  TLogLevelScope mLevel{0};
  TTestTempDir mProgram;
  TTestTempDir mUser;
};

TEST_F(ConfigPrecedence, CommandLineFullscreenWinsOverBothFiles) {
  WriteBytes(mProgram / "config.ini", "Fullscreen = Yes\n");
  WriteBytes(mUser / "config.ini", "Fullscreen = Yes\n");
  StartupSettings settings = FromArguments({"-w"});
  ReadBoth(settings);
  EXPECT_FALSE(settings.fullscreen);
}

// Unlike fullscreen, the device is not protected by having been given as an option: dx9 is set
// first and DX11 from the file replaces it.
TEST_F(ConfigPrecedence, FileDeviceReplacesTheOption) {
  WriteBytes(mUser / "config.ini", "Device = DX11\n");
  StartupSettings settings = FromArguments({"game.pel", "-dev", "dx9"});
  ReadBoth(settings);
  EXPECT_EQ(settings.device, GraphicsDevice::DX11);
}

// A game file on the command line shuts out the whole program file, not just its File key: Intro
// and the password keep their defaults too, and the reader answers false.
TEST_F(ConfigPrecedence, ProgramFileOnlyWithoutGameFile) {
  WriteBytes(mProgram / "config.ini", "File = chosen.pel\nPassword = fromfile\nIntro = No\n");
  StartupSettings withGame = FromArguments({"given.pel"});
  EXPECT_FALSE(ReadProgramConfig(withGame, mProgram.Wide()));
  EXPECT_EQ(withGame.gameFile, u"given.pel");
  EXPECT_TRUE(withGame.intro);
  EXPECT_EQ(withGame.packagePassword, kDefaultPackagePassword);

  StartupSettings without = FromArguments({});
  EXPECT_TRUE(ReadProgramConfig(without, mProgram.Wide()));
  EXPECT_EQ(without.gameFile, u"chosen.pel");
  EXPECT_EQ(without.packagePassword, u"fromfile");
  EXPECT_FALSE(without.intro);
}

// File and Password in the per-user file have no effect, so the game file stays the one from the
// program folder. MusicVolume is allowed in both, and the later 20 replaces 10.
TEST_F(ConfigPrecedence, PerUserFileIgnoresFileAndPasswordAndWins) {
  WriteBytes(mProgram / "config.ini", "File = chosen.pel\nMusicVolume = 10\n");
  WriteBytes(mUser / "config.ini", "File = other.pel\nPassword = userpass\nMusicVolume = 20\n");
  StartupSettings settings = FromArguments({});
  ReadBoth(settings);
  EXPECT_EQ(settings.gameFile, u"chosen.pel");
  EXPECT_EQ(settings.packagePassword, kDefaultPackagePassword);
  EXPECT_EQ(settings.musicVolume, 20);
}

// The flag alone decides. The refused 800X600 leaves Auto, but it also sets the flag, so Desktop
// from the file is not taken. In the same way the log level stays 2 in spite of Max.
TEST_F(ConfigPrecedence, FlaggedFieldsStayEvenWhenTheOptionValueWasInvalid) {
  WriteBytes(mUser / "config.ini", "Resolution = Desktop\nLogLevel = Max\nLanguage = German\n");
  StartupSettings settings = FromArguments({"-r", "800X600", "-ll", "info", "-l", "English"});
  ReadBoth(settings);
  EXPECT_EQ(settings.resolutionMode, ResolutionMode::Auto);
  EXPECT_EQ(settings.logLevel, 2);
  EXPECT_EQ(settings.language, u"English");
}

// ---- writing the volumes ----

class ConfigWrite : public ::testing::Test {
 protected:
  std::string Config() { return ReadBytes(mDir / "config.ini"); }
  // Writing goes through temporary files beside config.ini. Neither may stay behind after a
  // success or after a failure that keeps the old file.
  void ExpectNoTemporaries() {
    EXPECT_FALSE(std::filesystem::exists(mDir / "config.tmp"));
    EXPECT_FALSE(std::filesystem::exists(mDir / "config.tmp2"));
  }

  TLogLevelScope mLevel{0};
  TTestTempDir mDir;
  const ConfigVolumes mVolumes{10, 20, 30, 40, 50};
  const std::string mVolumeLines =
      "MusicVolume = 10\r\nSoundVolume = 20\r\nSpeechVolume = 30\r\nMovieVolume = 40\r\nGlobalVolume = 50\r\n";
  // Mixes line ends, letter case, a comment and a key with a blank, so that one text covers the
  // rules for keeping and dropping lines.
  const std::string mOld =
      "Fullscreen = No\nmusicvolume = 99\n# comment\nSoundVolume=1\r\nMusic Volume = 3\n"
      "SPEECHVOLUME = 5\nMovieVolume = 6\nGlobalVolume = 7\nLanguage = German\n";
};

// Five lines go, because their keys match a volume in any letter case, such as musicvolume and
// SPEECHVOLUME. "Music Volume" is a different key and stays, as does the comment. The kept lines
// hold their order, get CR LF ends and stand before the new volumes.
TEST_F(ConfigWrite, KeepsOtherLinesAndAppendsTheVolumes) {
  WriteBytes(mDir / "config.ini", mOld);
  ASSERT_TRUE(WriteConfigVolumesIn(mDir.Wide(), mVolumes));
  EXPECT_EQ(Config(), "Fullscreen = No\r\n# comment\r\nMusic Volume = 3\r\nLanguage = German\r\n" + mVolumeLines);
  ExpectNoTemporaries();
}

TEST_F(ConfigWrite, CreatesAFileWithOnlyTheVolumes) {
  ASSERT_TRUE(WriteConfigVolumesIn(mDir.Wide(), mVolumes));
  EXPECT_EQ(Config(), mVolumeLines);
  ExpectNoTemporaries();
}

TEST_F(ConfigWrite, EmptyFileIsRewritten) {
  WriteBytes(mDir / "config.ini", "");
  ASSERT_TRUE(WriteConfigVolumesIn(mDir.Wide(), mVolumes));
  EXPECT_EQ(Config(), mVolumeLines);
}

TEST_F(ConfigWrite, CreatesTheDirectory) {
  const std::u16string nested = mDir.Wide("Company/Game");
  ASSERT_TRUE(WriteConfigVolumesIn(nested, mVolumes));
  EXPECT_EQ(ReadBytes(mDir / "Company/Game/config.ini"), mVolumeLines);
}

TEST_F(ConfigWrite, WrittenFileReadsBack) {
  WriteBytes(mDir / "config.ini", mOld);
  ASSERT_TRUE(WriteConfigVolumesIn(mDir.Wide(), mVolumes));
  StartupSettings settings;
  ReadUserConfig(settings, mDir.Wide());
  EXPECT_EQ(settings.musicVolume, 10);
  EXPECT_EQ(settings.globalVolume, 50);
  EXPECT_EQ(settings.language, u"German");
}

// The hook is asked at each step, and answering true makes that step fail. RemoveOld is not in the
// list because by then the new file is already in place, so the old text can no longer be
// expected.
TEST_F(ConfigWrite, AFailingStepLeavesTheOldFileAndReports) {
  for (ConfigWriteStep step : {ConfigWriteStep::CreateTemp, ConfigWriteStep::WriteTemp,
                               ConfigWriteStep::MoveOldAside, ConfigWriteStep::MoveNewIn}) {
    SCOPED_TRACE(static_cast<int>(step));
    WriteBytes(mDir / "config.ini", mOld);
    TLogCapture capture;
    EXPECT_FALSE(WriteConfigVolumesIn(mDir.Wide(), mVolumes, [&](ConfigWriteStep s) { return s == step; }));
    EXPECT_EQ(Config(), mOld);
    ExpectNoTemporaries();
    EXPECT_NE(capture.Text().find("config.ini: "), std::string::npos);
  }
}

// The answer is false although the new volumes are in config.ini, so false does not prove that the
// old file is still there.
TEST_F(ConfigWrite, FailingToRemoveTheOldCopyIsReported) {
  WriteBytes(mDir / "config.ini", mOld);
  EXPECT_FALSE(WriteConfigVolumesIn(mDir.Wide(), mVolumes,
                                    [](ConfigWriteStep s) { return s == ConfigWriteStep::RemoveOld; }));
  // 17 is the length of the first line with CR LF. In the old text that line ended in LF alone, so
  // the CR shows that this is the rewritten file.
  EXPECT_EQ(Config().substr(0, 17), "Fullscreen = No\r\n");  // the new file is in place
}

TEST_F(ConfigWrite, ReadOnlyFolderLeavesTheOldFile) {
  WriteBytes(mDir / "config.ini", mOld);
  ASSERT_EQ(::chmod(mDir.Path().c_str(), 0555), 0);
  if (::access(mDir.Path().c_str(), W_OK) == 0) {
    ::chmod(mDir.Path().c_str(), 0755);
    GTEST_SKIP() << "running with rights that ignore folder permissions; the fault hook test covers this";
  }
  // EXPECT rather than ASSERT: a failing ASSERT would leave the test before the permissions are
  // restored, and files cannot be removed from a folder without write permission.
  EXPECT_FALSE(WriteConfigVolumesIn(mDir.Wide(), mVolumes));
  ::chmod(mDir.Path().c_str(), 0755);
  EXPECT_EQ(Config(), mOld);
  ExpectNoTemporaries();
}

}  // namespace
