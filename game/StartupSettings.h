// The start-up settings of the player: what the command line and the two
// "config.ini" files decide before the game is opened.
//
// Precedence: the command line wins over both files for the fields that carry
// a given-on-the-command-line flag (game file, fullscreen, resizeable,
// resolution, use texture for widescreen, log level, savegame, language); the
// other fields (texture compression, device, intro, volumes, brightness, lock
// cursor) take a file's value even when an option set them first. The
// per-user file is read after the program directory's and wins over it.
//
// Built and read on the main thread during start-up only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Geometry.h"

enum class ResolutionMode : int32_t {
  Game = 0,     // the game's own resolution
  Auto = 1,     // the desktop size on a wide desktop (ratio > 1.5), else the game's
  Desktop = 2,  // the desktop size
  Custom = 3,   // the window size given with the setting
};

enum class GraphicsDevice : int32_t {
  Automatic = 0,
  OpenGL = 1,
  DX9 = 2,
  DX11 = 3,
  Metal = 5,
};

// The package password built into the player; "-p" or a Password line of the
// program directory's config.ini replaces it. Never logged. A setting of the
// build (PEL_PACKAGE_PASSWORD).
inline constexpr char16_t kDefaultPackagePassword[] = PEL_PACKAGE_PASSWORD;

inline constexpr int32_t kMaxVolume = 100;

struct StartupSettings {
  // ---- the record, in the order in which it is evaluated ----
  std::u16string gameFile;
  bool fullscreen = true;
  bool resizeable = false;
  bool textureCompression = false;
  bool noSounds = false;
  bool noVideos = false;
  ResolutionMode resolutionMode = ResolutionMode::Auto;
  TSize windowSize{1280, 720};
  bool useTextureForWidescreen = true;
  int32_t logLevel = 2;
  int32_t savegameNumber = -1;  // -1: start the game, not a savegame
  std::u16string language;
  bool useLocalDirectory = true;
  GraphicsDevice device = GraphicsDevice::Automatic;
  bool intro = true;
  int32_t musicVolume = kMaxVolume;
  int32_t soundVolume = kMaxVolume;
  int32_t speechVolume = kMaxVolume;
  int32_t movieVolume = kMaxVolume;
  int32_t globalVolume = kMaxVolume;
  int32_t brightness = 100;
  bool lockCursor = false;

  // ---- given on the command line: no config.ini changes these fields ----
  struct {
    bool gameFile = false;
    bool fullscreen = false;
    bool resizeable = false;
    bool resolution = false;
    bool useTextureForWidescreen = false;
    bool logLevel = false;
    bool savegame = false;
    bool language = false;
  } fromCommandLine;

  // ---- process-wide start-up state that options and files set ----
  std::u16string packagePassword = kDefaultPackagePassword;
  std::string debuggerHost;  // UTF-8; empty: no developer link
  std::u16string startScene;
  bool networkFiles = false;
  bool logFileGiven = false;
  std::u16string logFile;        // normalised; only with logFileGiven
  std::u16string savePath;       // resolved; empty: no override
  bool luaProfiling = false;     // "-prof lua" with a developer link
  bool frameProfiling = false;   // "-prof frame" with a developer link
};
