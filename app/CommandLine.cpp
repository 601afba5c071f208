/*
 * Turns the player's argument vector into fields of StartupSettings. One option table drives the
 * parser, the scan for a help request and the usage text, so a new row reaches all three, but it
 * has an effect only once EvaluateCommandLine looks up its short name. Parsing comes first, and
 * evaluation then reads the filled parser. For several fields the evaluation also sets a flag in
 * `fromCommandLine`, which later keeps config.ini from overwriting them. ApplyPathSettings finally
 * passes the evaluated path choices on to TStandardPaths.
 */
#include "app/CommandLine.h"

#include "app/SettingValues.h"
#include "foundation/DebuggerLink.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/WideString.h"
#include "storage/StandardPaths.h"

// The loops below stop only at the kCmdLineEnd row, so it must stay last. Rows of kind
// kCmdLineSwitch and kCmdLineOption need both names and a description that is not null, because
// CommandLineUsage builds strings from them; the input file row has null names and is skipped
// there.
const CmdLineEntryDesc CommandLineOptions[] = {
    {kCmdLineSwitch, "w", "window", "no full screen", 0},
    {kCmdLineSwitch, "re", "resizeable", "window is resizeable", 0},
    {kCmdLineSwitch, "tc", "compression", "texture compression", 0},
    {kCmdLineSwitch, "ns", "nosounds", "disable sounds", 0},
    {kCmdLineSwitch, "nv", "novideos", "disable videos", 0},
    {kCmdLineOption, "prof", "profile", "profiling mode", 0},
    {kCmdLineOption, "r", "resolution",
     "resolution of full screen mode (game|auto|desktop) or window size in windowed mode (e.g. 640x480 "
     "for a game with resolution 320x240)",
     0},
    {kCmdLineOption, "utw", "usetexforwidescreen",
     "Defines if internally a texture is used for widescreen support (r=auto|desktop). Currently in "
     "development because both techniques make problem on some hardware. Possible settings: true|false",
     0},
    {kCmdLineOption, "ll", "loglevel", "log level for log messages (error|warning|info)", 0},
    {kCmdLineOption, "lf", "logfile",
     "optional path and filename for log file. this can be useful to create a log file before the "
     "input file is loaded. Otherwise the log file is created after the input file was loaded.",
     0},
    {kCmdLineOption, "s", "savegame", "load savegame", 1},
    {kCmdLineOption, "g", "graphics", "graphics interface", 0},
    {kCmdLineOption, "l", "language", "game language", 0},
    {kCmdLineOption, "uld", "uselocaldir",
     "use local directory (default) for savegames, otherwise a common directory will be used "
     "(true|false)",
     0},
    {kCmdLineOption, "dbo", "depthbufferopt", "", 0},
    {kCmdLineOption, "dev", "device", "graphics device: dx11 | dx9 | gl", 0},
    {kCmdLineOption, "p", "password", "", 0},
    {kCmdLineOption, "sc", "scene", "name of start scene", 0},
    {kCmdLineOption, "deb", "debugger", "debugger adress", 0},
    {kCmdLineSwitch, "net", "network", "network files", 0},
    {kCmdLineOption, "sp", "savepath", "override save path", 0},
    {kCmdLineParam, nullptr, nullptr, "input file", 0},
    {kCmdLineEnd, nullptr, nullptr, nullptr, 0},
};

namespace {
// `parameter` is the long name of the option, so a bad value after "-r" is reported under
// 'resolution'.
void WarnInvalid(const char16_t* parameter) {
  PEL_LOG_WARNING(u"Invalid value for command line parameter '%s'.", parameter);
}

// "true" / "false" in any case.
bool ParseTrueFalse(std::u16string_view text, bool& out) {
  if (EqualsNoCase(text, u"true")) {
    out = true;
    return true;
  }
  if (EqualsNoCase(text, u"false")) {
    out = false;
    return true;
  }
  // `out` is untouched here, so a caller that only warns keeps the earlier setting.
  return false;
}

void ApplyResolution(const std::u16string& value, StartupSettings& settings) {
  // Set before the value is parsed: even a bad value counts as given, and config.ini then changes
  // neither the mode nor the window size.
  settings.fromCommandLine.resolution = true;
  std::optional<ResolutionSetting> resolution = ParseResolutionValue(value);
  if (!resolution) {
    WarnInvalid(u"resolution");
    return;
  }
  settings.resolutionMode = resolution->mode;
  // Modes other than Custom carry no size to use, so the window size set earlier stays.
  if (resolution->mode == ResolutionMode::Custom) settings.windowSize = resolution->size;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CmdLineParser& parser) {
  // The first argument is the program itself, so a count below two means there is nothing to
  // parse.
  if (argc < 2) return true;
  parser.SetCmdLine(argc, argv);
  parser.SetDesc(CommandLineOptions);
  // Only a non-zero result from the parser ends the start; unknown options are collected
  // separately and handled below.
  if (parser.Parse() != 0) return false;
  // The game still starts: an option it does not know is named and ignored.
  for (const std::u16string& option : parser.GetUnknownOptions()) {
    PEL_LOG_WARNING(u"Unknown command line option '%s' is ignored (see --help).", option.c_str());
  }
  return true;
}

void EvaluateCommandLine(const CmdLineParser& parser, StartupSettings& settings) {
  // Shared by all the lookups below; it is read only after Found has returned true for the option
  // at hand.
  std::u16string value;

  const std::u16string gameFile = parser.GetFirstParameter();
  // Without a positional argument the field stays as it is; if it is still empty,
  // ReadProgramConfig may take the game from config.ini.
  if (!gameFile.empty()) {
    settings.gameFile = gameFile;
    settings.fromCommandLine.gameFile = true;
  }
  if (parser.Found(u"w")) {
    settings.fullscreen = false;
    settings.fromCommandLine.fullscreen = true;
  }
  if (parser.Found(u"re")) {
    settings.resizeable = true;
    settings.fromCommandLine.resizeable = true;
  }
  if (parser.Found(u"tc")) settings.textureCompression = true;
  if (parser.Found(u"ns")) settings.noSounds = true;
  if (parser.Found(u"nv")) settings.noVideos = true;
  if (parser.Found(u"p", value)) settings.packagePassword = value;
  if (parser.Found(u"r", value)) ApplyResolution(value, settings);
  if (parser.Found(u"utw", value)) {
    settings.fromCommandLine.useTextureForWidescreen = true;
    if (!ParseTrueFalse(value, settings.useTextureForWidescreen)) WarnInvalid(u"usetexforwidescreen");
  }
  if (parser.Found(u"ll", value)) {
    settings.fromCommandLine.logLevel = true;
    if (std::optional<int32_t> level = ParseLogLevelName(value)) {
      settings.logLevel = *level;
    } else {
      WarnInvalid(u"loglevel");
    }
  }
  if (parser.Found(u"lf", value)) {
    settings.logFileGiven = true;
    AssignNormalizedPath(settings.logFile, value);
  }
  if (parser.Found(u"s", value)) {
    // A savegame number that is no number is refused rather than read as
    // savegame 0, which would load a slot the player never asked for.
    settings.fromCommandLine.savegame = true;
    if (std::optional<int32_t> number = ParseWholeNumber(value)) {
      settings.savegameNumber = *number;
    } else {
      WarnInvalid(u"savegame");
    }
  }
  if (parser.Found(u"l", value)) {
    settings.language = value;
    settings.fromCommandLine.language = true;
  }
  // Unlike the other true/false option, a bad value here does not keep the earlier setting but
  // goes back to the local directory.
  if (parser.Found(u"uld", value)) {
    if (!ParseTrueFalse(value, settings.useLocalDirectory)) {
      WarnInvalid(u"uselocaldir");
      settings.useLocalDirectory = true;
    }
  }
  if (parser.Found(u"dev", value)) {
    if (std::optional<GraphicsDevice> device = ParseDeviceName(value, DeviceSpelling::CommandLine)) {
      settings.device = *device;
    } else {
      WarnInvalid(u"device");
    }
  }
  // "host:..." names the development tool's host; the link always uses its
  // one port, whatever follows the colon.
  if (parser.Found(u"deb", value)) DebuggerHostFromOption(value, settings.debuggerHost);
  // Game files come only over the developer link: without a host named,
  // the link goes to the tool on this machine.
  if (parser.Found(u"net")) {
    settings.networkFiles = true;
    // This must follow the "deb" lookup, so that a host named by the user is kept, and precede
    // "prof", which needs a host.
    if (settings.debuggerHost.empty()) settings.debuggerHost = "127.0.0.1";
  }
  if (parser.Found(u"sp", value)) settings.savePath = ResolvePath(value);
  if (parser.Found(u"prof", value) && !settings.debuggerHost.empty()) {
    if (value == u"lua") settings.luaProfiling = true;
    if (value == u"frame") settings.frameProfiling = true;
  }
  if (parser.Found(u"sc", value)) settings.startScene = value;
}

// Works on the raw arguments, without a parser. The value of an option is stepped over: "-w -h"
// asks for help because -w is a switch, while in "-s -h" the "-h" is taken as the value of -s and
// the result is false.
bool IsHelpRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    if (argument == "-h" || argument == "--help") return true;
    // Positional arguments and a lone "-" cannot be options that take a value, so the table need
    // not be searched.
    if (argument.size() < 2 || argument[0] != '-') continue;
    for (const CmdLineEntryDesc* entry = CommandLineOptions; entry->kind != kCmdLineEnd; ++entry) {
      // The kind is tested first because the input file row has a null short name, which must not
      // reach the comparison.
      if (entry->kind == kCmdLineOption && argument.substr(1) == entry->shortName) {
        ++i;  // the option's value, whatever it reads
        break;
      }
    }
  }
  return false;
}

std::string CommandLineUsage(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text += " [OPTION]... GAME\n"
          "Plays the game in GAME, a game package (\".pel\") or a project file (\".ped\").\n"
          "Without GAME, the File line of \"config.ini\" in the program's folder names the game.\n"
          "Options are written with one dash and their short name; a VALUE is the next argument\n"
          "(for example: -w -r 800x600 games/mygame.pel).\n\nOptions:\n";
  // Descriptions start at this column, counted with the two leading blanks. "-w" has 2 characters
  // and gets 26 - 2 - 2 = 22 blanks; a left part of 24 or more characters gets a single blank,
  // which also keeps the unsigned subtraction from wrapping.
  constexpr size_t kColumn = 26;
  const auto addLine = [&text](std::string left, std::string_view description) {
    text += "  ";
    text += left;
    text.append(left.size() + 2 < kColumn ? kColumn - 2 - left.size() : 1, ' ');
    text += description;
    text += '\n';
  };
  for (const CmdLineEntryDesc* entry = CommandLineOptions; entry->kind != kCmdLineEnd; ++entry) {
    // The input file has no names to build a string from; the first usage line already shows it as
    // GAME.
    if (entry->kind == kCmdLineParam) continue;
    std::string left = std::string("-") + entry->shortName;
    if (entry->kind == kCmdLineOption) left += " VALUE";
    std::string description = std::string(entry->longName) + ": ";
    // Some rows, such as -p, have an empty description and would otherwise end in a bare colon.
    description += entry->description[0] != '\0' ? entry->description : "(no description)";
    addLine(std::move(left), description);
  }
  // Help is no row of the table, since IsHelpRequest recognises it by itself, so its line is added
  // by hand.
  addLine("-h, --help", "help: prints this text and ends");
  text += "\nThe log is \"messages.log\" in the game's folder, ~/.local/share/COMPANY/GAME/ (or the file\n"
          "given with -lf); it begins with the lines written before the game was opened.\n";
  return text;
}

void ApplyPathSettings(const StartupSettings& settings) {
  TStandardPaths::SetUseLocalAppData(settings.useLocalDirectory);
  // An empty path means that no override was given, so none is set.
  if (!settings.savePath.empty()) TStandardPaths::SetConfigDirOverride(settings.savePath);
}
