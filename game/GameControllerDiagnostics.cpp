// The controller diagnostics report of the game-controller manager: every
// joystick SDL sees, with its GUID (for writing mappings), its controls, its
// mapping and its force feedback, logged into a file of its own.
#include <cstdio>

#include "game/GameController.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/Process.h"
#include "foundation/TextConvert.h"
#include "storage/StandardPaths.h"

namespace {

// The same mask starts and quits the subsystems. SDL counts the starts, so quitting here does not
// shut down what the game itself has running.
constexpr Uint32 kDiagnosticsSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER;

std::u16string Text(const char* utf8) { return FromUtf8(utf8 ? utf8 : ""); }

void LogSdlText(const char16_t* format, const char* utf8) {
  if (gLogLevel > 1) LogMessage(2, format, Text(utf8).c_str());
}

void DiagnoseHaptic(SDL_Joystick* joystick) {
  SDL_Haptic* haptic = SDL_JoystickIsHaptic(joystick) == SDL_TRUE ? SDL_HapticOpenFromJoystick(joystick) : nullptr;
  if (!haptic) {
    PEL_LOG_INFO(u"controller has no haptic");
    return;
  }
  PEL_LOG_INFO(u"Haptic Effects: %d", SDL_HapticNumEffects(haptic));
  PEL_LOG_INFO(u"Haptic Query: %d", static_cast<int32_t>(SDL_HapticQuery(haptic)));
  if (SDL_HapticRumbleSupported(haptic) != SDL_TRUE) {
    PEL_LOG_INFO(u"ForceFeedback not supported");
  } else if (SDL_HapticRumbleInit(haptic) != 0) {
    LogSdlText(u"Haptic Rumble Init failed: %s", SDL_GetError());
  } else {
    PEL_LOG_INFO(u"ForceFeedback enabled");
  }
  SDL_HapticClose(haptic);
}

}  // namespace

void TGameController::DiagnoseDevice(int32_t index) {
  PEL_LOG_INFO(u"------");
  char guid[33] = {};
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  if (gLogLevel > 1) {
    LogMessage(2, u"ID: %d Name: %s GUID: %s", index, Text(SDL_JoystickNameForIndex(index)).c_str(),
               Text(guid).c_str());
  }
  // SDL counts the opens of one device, so the close below does not take away a joystick the
  // manager already holds.
  if (SDL_Joystick* joystick = SDL_JoystickOpen(index)) {
    PEL_LOG_INFO(u"------");
    PEL_LOG_INFO(u"Axes: %d Balls: %d Hats: %d Buttons: %d", SDL_JoystickNumAxes(joystick),
                 SDL_JoystickNumBalls(joystick), SDL_JoystickNumHats(joystick), SDL_JoystickNumButtons(joystick));
    SDL_JoystickClose(joystick);
  } else {
    LogSdlText(u"joystick open failed %s", SDL_GetError());
  }
  if (SDL_IsGameController(index) == SDL_TRUE) {
    if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
      LogSdlText(u"Game Controller: %s", SDL_GameControllerName(controller));
      // SDL allocates the mapping text, so it goes back through SDL_free. It may be null, which
      // Text turns into an empty text.
      char* mapping = SDL_GameControllerMapping(controller);
      LogSdlText(u"Mapping: %s", mapping);
      SDL_free(mapping);
      // The joystick belongs to the controller: it is used before the controller closes and is not
      // closed on its own.
      DiagnoseHaptic(SDL_GameControllerGetJoystick(controller));
      SDL_GameControllerClose(controller);
    } else {
      LogSdlText(u"controller open failed %s", SDL_GetError());
    }
  } else {
    PEL_LOG_INFO(u"This is no game controller, You can create mappings, use above GUID");
  }
  // SDL keeps its last error text until it is replaced or cleared, so this line may show an error
  // of an earlier call.
  LogSdlText(u"%s", SDL_GetError());
}

void TGameController::WriteDiagnostics() {
  static_cast<void>(WriteDiagnostics(TStandardPaths().GetLogDir() + kControllerDiagnosticsFile, true));
}

bool TGameController::WriteDiagnostics(const std::u16string& path, bool openWhenDone) {
  // Mode "w" empties an earlier report. If the open fails, the log has not been redirected yet and
  // the error lands in the usual log.
  std::FILE* file = std::fopen(ToSystemPath(path).c_str(), "w");
  if (!file) {
    PEL_LOG_ERROR(u"Cannot write the controller report %s: check that its folder exists and is writable",
                  ShownPath(path).c_str());
    return false;
  }
  // The report goes through the log into its own file; the player's log
  // file comes back afterwards.
  std::FILE** previous = GetLogFile();
  // The log is given the address of a local variable, so the previous file has to be set again
  // before this function returns.
  SetLogFile(&file);
  PEL_LOG_INFO(u"Controller Diagnostics");
  const int result = SDL_InitSubSystem(kDiagnosticsSubsystems);
  if (result != 0) {
    if (gLogLevel > 1) LogMessage(2, u"SDL Init failed %d %s", result, Text(SDL_GetError()).c_str());
  } else {
    // The mappings are added before the devices are listed, so that SDL_IsGameController in
    // DiagnoseDevice takes them into account.
    const std::u16string mappings = ControllerMappingsPath();
    if (!AddControllerMappingsFile(mappings)) PEL_LOG_INFO(u"No mappings file found %s", ShownPath(mappings).c_str());
    const int count = SDL_NumJoysticks();
    PEL_LOG_INFO(u"Found %d joystick/s", count);
    for (int index = 0; index < count; ++index) DiagnoseDevice(index);
    SDL_QuitSubSystem(kDiagnosticsSubsystems);
  }
  // Switched back before the file is closed, so nothing is logged into a closed file and the
  // errors below reach the player's log.
  SetLogFile(previous);
  // Buffered text is written out by the close, so a full disk may first show up here.
  const bool written = std::fclose(file) == 0;
  if (!written) PEL_LOG_ERROR(u"Cannot write the controller report %s: check the free disk space", ShownPath(path).c_str());
  if (written && openWhenDone) static_cast<void>(OpenFileWithShell(path));
  return written;
}
