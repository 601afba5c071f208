// The player program: the entry function and the start-up and shutdown
// sequence around the game control. RunPlayer opens the log, reads the
// command line, holds the single instance, starts SDL, runs InitPlayer
// (settings, game control, preload, window and device, full load), runs the
// main loop until a quit, and shuts everything down again.
//
// Main thread only; one run per process.
#pragma once

#include "app/StartupSettings.h"
#include "foundation/Geometry.h"

// 0 after a normal end of the main loop, -1 when the start fails.
int RunPlayer(int argc, char** argv);

// Start-up with the settings of the command line; true when the game runs.
[[nodiscard]] bool InitPlayer(StartupSettings& settings);
// Ends everything InitPlayer made; with the flag, first writes the current
// volumes into the per-user config.ini.
void ShutdownPlayer(bool writeVolumes);

// The build's engine version text and number.
inline constexpr char16_t kEngineVersion[] = u"0.1";
inline constexpr int32_t kEngineBuild = 1;

// How long start-up tries to reach the development tool before it goes on
// without it.
inline constexpr int32_t kDebuggerConnectAttempts = 25;
inline constexpr uint32_t kDebuggerConnectPauseMs = 200;
