/*
 * Checks how an argument vector becomes startup settings and which warnings it leaves in the log.
 * Evaluate parses the arguments, evaluates them into a fresh StartupSettings and returns it with
 * the captured log, so that a case can check both. The large table sends one argument vector per
 * row through it. The other tests cover the option table, the defaults, log levels, help requests,
 * the usage text and keeping the password out of the log.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

struct Evaluated {
  StartupSettings settings;
  std::string log;
};

// Puts a program path in front of the arguments, because the parser reads the vector like that of
// main. The log level and the capture are set up before parsing, so messages from parsing and from
// evaluation both reach the returned log.
Evaluated Evaluate(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"/opt/pellucine/player"};
  argv.insert(argv.end(), args.begin(), args.end());
  TLogLevelScope level(2);
  TLogCapture capture;
  CmdLineParser parser;
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. Parsing answers true
  // even for an unknown option or a missing last value.
  EXPECT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parser));
  Evaluated out;
  EvaluateCommandLine(parser, out.settings);
  out.log = capture.Text();
  return out;
}

TEST(CommandLine, TableHasEveryEntryInOrder) {
  std::vector<std::string> names;
  // The walk relies on the closing entry of kind kCmdLineEnd. The positional parameter has a null
  // short name, from which no std::string may be built, so it gets a placeholder.
  const CmdLineEntryDesc* entry = CommandLineOptions;
  for (; entry->kind != kCmdLineEnd; ++entry) names.push_back(entry->shortName ? entry->shortName : "<param>");
  const std::vector<std::string> expected = {"w",  "re", "tc",  "ns",  "nv", "prof", "r",   "utw",
                                             "ll", "lf", "s",   "g",   "l",  "uld",  "dbo", "dev",
                                             "p",  "sc", "deb", "net", "sp", "<param>"};
  EXPECT_EQ(names, expected);
  // The entries are picked by position, counted from 0: "s" is the eleventh name above and "net"
  // the twentieth. Inserting an entry before them means changing these numbers too.
  EXPECT_EQ(CommandLineOptions[10].flags, 1);  // "s" carries the value flag
  EXPECT_EQ(CommandLineOptions[19].kind, kCmdLineSwitch);
}

TEST(CommandLine, NoArgumentsRecordsNothing) {
  const char* argv[] = {"/opt/pellucine/player"};
  CmdLineParser parser;
  EXPECT_TRUE(ParseCommandLine(1, argv, parser));
  EXPECT_TRUE(parser.GetArguments().empty());
  EXPECT_TRUE(parser.GetDescriptions().empty());
}

TEST(CommandLine, ArgumentVectorsToSettings) {
  const std::string kResolutionWarning = "Invalid value for command line parameter 'resolution'.";
  struct Case {
    const char* name;
    std::initializer_list<const char*> args;
    std::function<void(const StartupSettings&)> check;
    std::string logged;  // empty: nothing logged
  } cases[] = {
      {"custom windowed", {"-r", "800x600", "-w"},
       [](const StartupSettings& s) {
         EXPECT_EQ(s.resolutionMode, ResolutionMode::Custom);
         EXPECT_EQ(s.windowSize.width, 800);
         EXPECT_EQ(s.windowSize.height, 600);
         // The flag tells that the option was given, not what it set: -w makes fullscreen false
         // and fromCommandLine.fullscreen true.
         EXPECT_FALSE(s.fullscreen);
         EXPECT_TRUE(s.fromCommandLine.fullscreen);
         EXPECT_TRUE(s.fromCommandLine.resolution);
       },
       ""},
      {"upper-case X is invalid", {"-r", "800X600"},
       [](const StartupSettings& s) {
         // Only a lower-case x separates the numbers. The refused value leaves the default Auto
         // and 1280, yet the flag is set, so a config file cannot fill in its own resolution
         // afterwards.
         EXPECT_EQ(s.resolutionMode, ResolutionMode::Auto);
         EXPECT_EQ(s.windowSize.width, 1280);
         EXPECT_TRUE(s.fromCommandLine.resolution);
       },
       kResolutionWarning},
      {"width without height", {"-r", "800x"},
       [](const StartupSettings& s) { EXPECT_EQ(s.resolutionMode, ResolutionMode::Auto); }, kResolutionWarning},
      {"named modes, any case", {"-r", "dESKTOP"},
       [](const StartupSettings& s) { EXPECT_EQ(s.resolutionMode, ResolutionMode::Desktop); }, ""},
      {"log level max", {"-ll", "max"}, [](const StartupSettings& s) { EXPECT_EQ(s.logLevel, 3); }, ""},
      {"log level invalid", {"-ll", "debug"},
       [](const StartupSettings& s) {
         // 2 is the default level, kept because "debug" is not a known word; "max" in the case
         // before gives 3.
         EXPECT_EQ(s.logLevel, 2);
         EXPECT_TRUE(s.fromCommandLine.logLevel);
       },
       "Invalid value for command line parameter 'loglevel'."},
      {"debugger: the port after the colon is not read", {"-deb", "devbox:1234"},
       [](const StartupSettings& s) { EXPECT_EQ(s.debuggerHost, "devbox"); }, ""},
      {"debugger with empty port", {"-deb", "devbox:"},
       [](const StartupSettings& s) { EXPECT_EQ(s.debuggerHost, "devbox"); }, ""},
      {"debugger without colon", {"-deb", "devbox"},
       [](const StartupSettings& s) { EXPECT_TRUE(s.debuggerHost.empty()); }, ""},
      {"debugger with text after the colon", {"-deb", "devbox:http"},
       [](const StartupSettings& s) { EXPECT_EQ(s.debuggerHost, "devbox"); }, ""},
      {"debugger with a second colon", {"-deb", "devbox:70000:1"},
       [](const StartupSettings& s) { EXPECT_EQ(s.debuggerHost, "devbox"); }, ""},
      {"debugger without a host", {"-deb", ":1234"},
       [](const StartupSettings& s) { EXPECT_TRUE(s.debuggerHost.empty()); }, ""},
      {"savegame 2", {"-s", "2"},
       [](const StartupSettings& s) {
         EXPECT_EQ(s.savegameNumber, 2);
         EXPECT_TRUE(s.fromCommandLine.savegame);
       },
       ""},
      {"savegame not a number", {"-s", "x"},
       [](const StartupSettings& s) {
         // The refused text leaves the default -1. Leading digits do not help either: in the next
         // case "2b" is refused as a whole instead of being read as 2.
         EXPECT_EQ(s.savegameNumber, -1);
         EXPECT_TRUE(s.fromCommandLine.savegame);
       },
       "Invalid value for command line parameter 'savegame'."},
      {"savegame with trailing text", {"-s", "2b"},
       [](const StartupSettings& s) { EXPECT_EQ(s.savegameNumber, -1); },
       "Invalid value for command line parameter 'savegame'."},
      {"positional game file, others ignored", {"games/first.pel", "second.pel", "-w"},
       [](const StartupSettings& s) {
         EXPECT_EQ(s.gameFile, u"games/first.pel");
         EXPECT_TRUE(s.fromCommandLine.gameFile);
       },
       ""},
      {"unknown option: its value becomes positional", {"-zoom", "2", "-w"},
       [](const StartupSettings& s) {
         // An unknown option takes no value with it, so the "2" after -zoom is read as the first
         // positional argument. Parsing goes on behind it, as -w still has its effect.
         EXPECT_EQ(s.gameFile, u"2");
         EXPECT_FALSE(s.fullscreen);
       },
       "Unknown command line option '-zoom' is ignored (see --help)."},
      {"upper-case short name is unknown", {"-W"},
       [](const StartupSettings& s) { EXPECT_TRUE(s.fullscreen); },
       "Unknown command line option '-W' is ignored (see --help)."},
      {"a long option is unknown", {"--windowed", "-w"},
       [](const StartupSettings& s) { EXPECT_FALSE(s.fullscreen); },
       "Unknown command line option '--windowed' is ignored (see --help)."},
      {"switches", {"-re", "-tc", "-ns", "-nv", "-net"},
       [](const StartupSettings& s) {
         EXPECT_TRUE(s.resizeable);
         EXPECT_TRUE(s.fromCommandLine.resizeable);
         EXPECT_TRUE(s.textureCompression);
         EXPECT_TRUE(s.noSounds);
         EXPECT_TRUE(s.noVideos);
         EXPECT_TRUE(s.networkFiles);
         EXPECT_EQ(s.debuggerHost, "127.0.0.1");  // network files only over the link, to this machine's tool
       },
       ""},
      {"network files from a named host", {"-net", "-deb", "10.0.0.7:40001"},
       [](const StartupSettings& s) {
         EXPECT_TRUE(s.networkFiles);
         EXPECT_EQ(s.debuggerHost, "10.0.0.7");
       },
       ""},
      {"devices", {"-dev", "DX9"}, [](const StartupSettings& s) { EXPECT_EQ(s.device, GraphicsDevice::DX9); }, ""},
      {"device invalid", {"-dev", "vulkan"},
       [](const StartupSettings& s) { EXPECT_EQ(s.device, GraphicsDevice::Automatic); },
       "Invalid value for command line parameter 'device'."},
      {"texture for widescreen", {"-utw", "FALSE"},
       [](const StartupSettings& s) {
         EXPECT_FALSE(s.useTextureForWidescreen);
         EXPECT_TRUE(s.fromCommandLine.useTextureForWidescreen);
       },
       ""},
      {"texture for widescreen invalid", {"-utw", "no"},
       [](const StartupSettings& s) { EXPECT_TRUE(s.useTextureForWidescreen); },
       "Invalid value for command line parameter 'usetexforwidescreen'."},
      {"local directory", {"-uld", "false"},
       [](const StartupSettings& s) { EXPECT_FALSE(s.useLocalDirectory); }, ""},
      {"local directory invalid", {"-uld", "0"},
       [](const StartupSettings& s) { EXPECT_TRUE(s.useLocalDirectory); },
       "Invalid value for command line parameter 'uselocaldir'."},
      {"password, language, scene", {"-p", "secret", "-l", "German", "-sc", "Harbour"},
       [](const StartupSettings& s) {
         EXPECT_EQ(s.packagePassword, u"secret");
         EXPECT_EQ(s.language, u"German");
         EXPECT_TRUE(s.fromCommandLine.language);
         EXPECT_EQ(s.startScene, u"Harbour");
       },
       ""},
      {"log file is normalised", {"-lf", "logs//run/messages.log"},
       [](const StartupSettings& s) {
         // Two separators in a row shrink to one and slashes become backslashes. The game file
         // above is treated differently and keeps its slash.
         EXPECT_TRUE(s.logFileGiven);
         EXPECT_EQ(s.logFile, u"logs\\run\\messages.log");
       },
       ""},
      {"save path is resolved", {"-sp", "saves\\old\\..\\new"},
       [](const StartupSettings& s) { EXPECT_EQ(s.savePath, u"saves\\new"); }, ""},
      {"profiling needs a developer link", {"-prof", "lua"},
       [](const StartupSettings& s) { EXPECT_FALSE(s.luaProfiling); }, ""},
      {"profiling is case-sensitive", {"-deb", "h:1", "-prof", "Lua"},
       [](const StartupSettings& s) { EXPECT_FALSE(s.luaProfiling); }, ""},
      {"frame profiling", {"-deb", "h:1", "-prof", "frame"},
       [](const StartupSettings& s) {
         // The words for -prof are exact and need -deb: "lua" without a link and "Lua" with one
         // both leave luaProfiling false.
         EXPECT_TRUE(s.frameProfiling);
         EXPECT_FALSE(s.luaProfiling);
       },
       ""},
      {"accepted and ignored", {"-g", "dx", "-dbo", "1"},
       [](const StartupSettings& s) { EXPECT_TRUE(s.gameFile.empty()); }, ""},
      {"option without value at the end", {"game.pel", "-r"},
       [](const StartupSettings& s) {
         // An -r at the very end has no value to take, so it counts as not given: no flag and no
         // warning.
         EXPECT_EQ(s.gameFile, u"game.pel");
         EXPECT_FALSE(s.fromCommandLine.resolution);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Evaluated result = Evaluate(c.args);
    c.check(result.settings);
    // A row without an expected text demands an entirely empty log. Otherwise only a part of the
    // log is compared, so further messages do not fail the row.
    if (c.logged.empty()) {
      EXPECT_EQ(result.log, "");
    } else {
      EXPECT_NE(result.log.find(c.logged), std::string::npos) << result.log;
    }
  }
}

TEST(CommandLine, DefaultsWithoutOptions) {
  Evaluated result = Evaluate({});
  const StartupSettings& s = result.settings;
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.resolutionMode, ResolutionMode::Auto);
  EXPECT_EQ(s.windowSize.width, 1280);
  EXPECT_EQ(s.windowSize.height, 720);
  EXPECT_EQ(s.logLevel, 2);
  EXPECT_EQ(s.savegameNumber, -1);
  EXPECT_EQ(s.packagePassword, kDefaultPackagePassword);
  EXPECT_EQ(s.musicVolume, 100);
  EXPECT_EQ(s.brightness, 100);
}

// Refused values like these are logged at level 2, and level 0 must hold them back. The count
// passed to the parser has to follow any change of argv.
TEST(CommandLine, InvalidValuesAreSilentBelowWarningLevel) {
  const char* argv[] = {"player", "-r", "huge", "-s", "x"};
  TLogLevelScope level(0);
  TLogCapture capture;
  CmdLineParser parser;
  ASSERT_TRUE(ParseCommandLine(5, argv, parser));
  StartupSettings settings;
  EvaluateCommandLine(parser, settings);
  EXPECT_EQ(capture.Text(), "");
}

// Whether -h asks for help depends on the argument before it: behind an option that takes a value,
// such as -p or -sc, it is that value. The spelling is exact, so -H and -help do not count.
TEST(CommandLine, HelpIsAskedForOnlyInAnOptionsPlace) {
  struct Case {
    std::vector<const char*> args;
    bool help;
  } cases[] = {
      {{"--help"}, true},
      {{"-w", "-h", "game.pel"}, true},
      {{"game.pel", "--help"}, true},
      {{"-p", "-h", "game.pel"}, false},      // the password "-h"
      {{"-sc", "--help", "game.pel"}, false},  // a scene of that name
      {{"-w", "-H"}, false},
      {{"-help"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"player"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(IsHelpRequest(static_cast<int>(argv.size()), argv.data()), c.help) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(CommandLine, UsageNamesTheProgramAndEveryOption) {
  const std::string usage = CommandLineUsage("pelplayer");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(usage.rfind("Usage: pelplayer [OPTION]... GAME\n", 0), 0u);
  // The option part is padded to 24 characters before the long name: 16 blanks follow "-r VALUE"
  // and 22 follow "-w". Another column width breaks these texts.
  EXPECT_NE(usage.find("\n  -r VALUE                resolution: resolution of full screen mode"), std::string::npos)
      << usage;
  EXPECT_NE(usage.find("\n  -w                      window: no full screen\n"), std::string::npos);
  EXPECT_NE(usage.find("\n  -p VALUE                password: (no description)\n"), std::string::npos);
  EXPECT_NE(usage.find("\n  -h, --help              help: prints this text and ends\n"), std::string::npos);
}

TEST(CommandLine, PasswordIsNeverLogged) {
  // The two bad values make sure that warnings are written, so the password is searched for in a
  // log that has text in it.
  Evaluated result = Evaluate({"-p", "hunter2", "-r", "bad", "-ll", "bad"});
  EXPECT_EQ(result.log.find("hunter2"), std::string::npos);
}

}  // namespace
