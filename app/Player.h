// The player program: the entry function and the start-up and shutdown
// sequence around the game control. RunPlayer opens the log, reads the
// command line, holds the single instance, starts SDL, runs InitPlayer
// (settings, game control, preload, window and device, full load), runs the
// main loop until a quit, and shuts everything down again.
//
// Main thread only; one run per process.
#pragma once

#include <string>

#include "game/StartupSettings.h"
#include "foundation/Geometry.h"

class TGameControl;

// 0 after a normal end of the main loop, -1 when the start fails.
int RunPlayer(int argc, char** argv);

// The name of the single-instance lock: the user and the program's path.
std::u16string SingleInstanceName(const char* programPath);

// Start-up with the settings of the command line; true when the game runs.
[[nodiscard]] bool InitPlayer(StartupSettings& settings);
// Ends everything InitPlayer made; with the flag, first writes the current
// volumes into the per-user config.ini.
void ShutdownPlayer(bool writeVolumes);

// ---- steps of InitPlayer on the game control (also run alone by tests) ----

// The script start: the script commands (with the per-user configuration,
// program and log directories), the engine's types in the script language,
// then, with a connected developer link, the link's handshake.
void StartScripts(TGameControl& control, const StartupSettings& settings);
// The game's intro video, when the intro setting is on and the game names
// one (its sounds stopped); the next per-frame update then waits for a paint.
void PlayIntro(TGameControl& control, const StartupSettings& settings);
// Below 0 the game starts (its current scene, then its start action);
// otherwise the savegame of that slot is loaded.
void StartGameOrSavegame(TGameControl& control, int32_t savegameNumber);
// The start scene named on the command line: a cleared frame is shown, the
// running actions get up to kStartSceneWaitPasses passes (`pauseMs` apart)
// to become idle, then the scene's test character becomes current and the
// scene is entered, with the character at the scene's first object that has
// a position (x and y above 0). A name no scene bears changes nothing.
inline constexpr int32_t kStartSceneWaitPasses = 200;
inline constexpr uint32_t kStartScenePauseMs = 10;
void EnterStartScene(TGameControl& control, const std::u16string& sceneName, uint32_t pauseMs = kStartScenePauseMs);
// Game-controller mappings from "gamecontrollerdb.txt" in the per-user
// configuration directory, when the file exists (SDL running).
void AddControllerMappings();

// The build's engine version text and number.
inline constexpr char16_t kEngineVersion[] = u"0.1";
inline constexpr int32_t kEngineBuild = 1;

// How long start-up tries to reach the development tool before it goes on
// without it.
inline constexpr int32_t kDebuggerConnectAttempts = 25;
inline constexpr uint32_t kDebuggerConnectPauseMs = 200;
// Connects the developer link to host:port with `attempts` tries `pauseMs`
// apart; false, with the log line, when none succeeded.
[[nodiscard]] bool ConnectDeveloperLink(const std::string& host, int32_t port, int32_t attempts, uint32_t pauseMs);
