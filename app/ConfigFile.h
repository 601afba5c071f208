// "config.ini": the player's settings as "key = value" lines, read at start-up
// from the program directory (only when no game file was named) and from the
// per-user configuration directory (after the preload; it wins), and the five
// volume lines written back into the per-user copy at shutdown.
//
// Line forms: empty lines and lines starting with "'" or "#" are skipped; a
// setting's key runs from the first character to the first space or "=",
// its value is the first run without spaces after the "=". Keys and the
// listed values are compared without regard to case.
//
// The readers work on a file, on a list of lines or on a plain UTF-8 buffer,
// so tests and fuzz targets can drive them without files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/StartupSettings.h"

// One target per key. A null target means the key is recognised and its
// value ignored (a field given on the command line, or File and Password in
// the per-user file). Resolution and window size travel together: a custom
// size goes into `windowSize`.
struct ConfigTargets {
  std::u16string* gameFile = nullptr;
  bool* fullscreen = nullptr;
  bool* resizeable = nullptr;
  bool* intro = nullptr;
  ResolutionMode* resolutionMode = nullptr;
  bool* useTextureForWidescreen = nullptr;
  TSize* windowSize = nullptr;
  int32_t* logLevel = nullptr;
  std::u16string* language = nullptr;
  int32_t* musicVolume = nullptr;
  int32_t* soundVolume = nullptr;
  int32_t* speechVolume = nullptr;
  int32_t* movieVolume = nullptr;
  int32_t* globalVolume = nullptr;
  int32_t* brightness = nullptr;
  bool* textureCompression = nullptr;
  GraphicsDevice* device = nullptr;
  bool* lockCursor = nullptr;
  std::u16string* password = nullptr;
};

// False when the file cannot be opened (an info line, not an error) or when a
// line lacked "=" or named an unknown key; the other lines still take effect.
bool ReadConfigFile(const std::u16string& path, const ConfigTargets& targets);
// The same over lines already split, and over UTF-8 text (a byte-order mark
// is skipped, lines end at LF with one CR dropped, a NUL ends the text).
bool ReadConfigLines(const std::vector<std::u16string>& lines, const ConfigTargets& targets);
bool ReadConfigText(std::string_view utf8, const ConfigTargets& targets);

enum class ConfigFileKind {
  ProgramDirectory,  // may name the game file and the package password
  PerUser,           // File and Password are ignored
};
// Targets into `settings` that leave alone every field given on the command
// line, and File and Password in the per-user file.
ConfigTargets MakeConfigTargets(StartupSettings& settings, ConfigFileKind kind);

// Start-up reads: the program directory's "config.ini" only when no game file
// is known yet; the per-user one always. `directory` ends with a separator or
// not. The results are those of ReadConfigFile (false also when skipped).
bool ReadProgramConfig(StartupSettings& settings, const std::u16string& programDirectory);
bool ReadUserConfig(StartupSettings& settings, const std::u16string& configDirectory);

struct ConfigVolumes {
  int32_t music = kMaxVolume;
  int32_t sound = kMaxVolume;
  int32_t speech = kMaxVolume;
  int32_t movie = kMaxVolume;
  int32_t global = kMaxVolume;
};

// The steps of rewriting the file; a fault hook can make any of them fail.
enum class ConfigWriteStep {
  CreateTemp,    // open "config.tmp" for writing
  WriteTemp,     // write and flush its lines
  MoveOldAside,  // config.ini -> "config.tmp2"
  MoveNewIn,     // config.tmp -> config.ini
  RemoveOld,     // remove config.tmp2
};
// Returns true to make the step fail (tests simulate a full disk this way).
using ConfigWriteFault = std::function<bool(ConfigWriteStep)>;

// Rewrites "config.ini" in the per-user configuration directory: every other
// line kept in order, the old volume lines dropped, the five volume lines
// appended (CR LF ends). A missing file becomes one with only those lines.
// On any failure the old file stays as it was, no temporary file is left
// behind, the failure is logged and the result is false.
bool WriteConfigVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global);
bool WriteConfigVolumesIn(const std::u16string& directory, const ConfigVolumes& volumes,
                          const ConfigWriteFault& fault = nullptr);
