/*
 * Answers questions about displays, controllers and hardware from SDL, the engine's own list of
 * open controllers and Linux. The object keeps no state, so each call asks its source again.
 * Controller names and GUIDs go through OpenController, which takes joystick instance ids, while
 * IsGameController passes SDL a device index; the two numberings must not be mixed. MachineInfo
 * gathers its facts from several independent sources and hands the processor text to ParseCpuInfo,
 * which works on plain text and needs no device.
 */
#include "lua/system/SystemDevices.h"

#include <SDL.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/ProcessWide.h"
#include "game/GameControl.h"
#include "game/GameController.h"
#include "graphicslib/GraphicsSubSystem.h"

namespace {

// The result is borrowed from the engine's controller list and isn't closed here. Null means no
// game control, no controller list or no controller with that id.
SDL_GameController* OpenController(int32_t instance) {
  TGameControl* control = GetGameControl();
  TGameController* controllers = control ? control->GetGameController() : nullptr;
  return controllers ? controllers->FindController(instance) : nullptr;
}

// The result is a view into `text` and lives only as long as the characters behind it.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  // For " 2400 " the first kept character is at 1 and the last at 4, so the length is 4 - 1 + 1 =
  // 4.
  return text.substr(first, last - first + 1);
}

}  // namespace

int32_t TSystemDevices::DisplayModeCount() { return SDL_GetNumDisplayModes(0); }

bool TSystemDevices::DisplayMode(int32_t index, TDisplayModeInfo& mode) {
  SDL_DisplayMode sdlMode{};
  if (SDL_GetDisplayMode(0, index, &sdlMode) != 0) return false;
  // Reached only after SDL succeeded; on failure the caller's `mode` is left as it was.
  mode = {sdlMode.w, sdlMode.h, sdlMode.format};
  return true;
}

int32_t TSystemDevices::LargestControllerInstance() {
  TGameControl* control = GetGameControl();
  TGameController* controllers = control ? control->GetGameController() : nullptr;
  return controllers ? controllers->GetLargestInstance() : -1;
}

bool TSystemDevices::ControllerGuid(int32_t instance, std::string& guid) {
  SDL_GameController* controller = OpenController(instance);
  if (!controller) return false;
  // A GUID's text is 32 hexadecimal digits, plus the ending zero.
  char text[33] = {};
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller)), text, sizeof(text));
  guid = text;
  return true;
}

bool TSystemDevices::ControllerNames(int32_t instance, std::string& joystickName, std::string& controllerName) {
  SDL_GameController* controller = OpenController(instance);
  if (!controller) return false;
  const char* joystick = SDL_JoystickName(SDL_GameControllerGetJoystick(controller));
  const char* name = SDL_GameControllerName(controller);
  // SDL may return null for a name, and a std::string can't be built from null.
  joystickName = joystick ? joystick : "";
  controllerName = name ? name : "";
  return true;
}

int32_t TSystemDevices::JoystickCount() { return SDL_NumJoysticks(); }

bool TSystemDevices::IsGameController(int32_t deviceIndex) { return SDL_IsGameController(deviceIndex) == SDL_TRUE; }

// A source that fails leaves its fields at their defaults and doesn't stop the others.
TMachineInfo TSystemDevices::MachineInfo() {
  TMachineInfo info;
  std::ifstream cpuinfo("/proc/cpuinfo");
  if (cpuinfo) {
    std::ostringstream text;
    // Read as a stream to its end, because files under /proc don't report a usable size
    // beforehand.
    text << cpuinfo.rdbuf();
    ParseCpuInfo(text.str(), info.cpuModel, info.cpuMHz);
  }
  struct sysinfo memory {};
  if (sysinfo(&memory) == 0) {
    // sysinfo counts in blocks of mem_unit bytes: 4194304 blocks of 4096 are 17179869184 bytes. A
    // unit of 0 is taken as 1.
    const int64_t unit = memory.mem_unit ? memory.mem_unit : 1;
    info.ramTotal = static_cast<int64_t>(memory.totalram) * unit;
    info.ramFree = static_cast<int64_t>(memory.freeram) * unit;
    info.swapTotal = static_cast<int64_t>(memory.totalswap) * unit;
    info.swapFree = static_cast<int64_t>(memory.freeswap) * unit;
  }
  struct utsname names {};
  if (uname(&names) == 0) info.os = std::string(names.sysname) + " " + names.release + " " + names.machine;
  if (TGraphicsSubSystem* subsystem = GetGraphicsSubSystem()) info.gpu = subsystem->GetDeviceDescription();
  info.cpuCores = SDL_GetCPUCount();
  return info;
}

TSystemDevices& SystemDevices() { return TProcessWide<TSystemDevices>::Instance(); }

// All eight are packed formats of four bytes per pixel, differing in channel order and in whether
// the fourth byte is alpha or unused.
bool IsListedDisplayFormat(uint32_t format) {
  switch (format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_RGBX8888:
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_BGRX8888:
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGBA8888:
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGRA8888:
      return true;
    default:
      return false;
  }
}

void ParseCpuInfo(std::string_view text, std::optional<std::string>& model, std::optional<int64_t>& mhz) {
  // Stops as soon as both values are known, so the later processors' blocks are normally not read.
  // When one key is missing the whole text is walked, and the tests on `model` and `mhz` below
  // keep the first value found.
  while (!text.empty() && !(model && mhz)) {
    const size_t end = text.find('\n');
    // For a last line without a newline `end` is npos, and substr then takes all that is left.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (key == "model name" && !model) {
      model = std::string(value);
    } else if (key == "cpu MHz" && !mhz) {
      // strtod needs zero-terminated text, hence the copy. "2399.998" becomes 2399, and a value
      // that isn't a number becomes 0, not absent.
      mhz = static_cast<int64_t>(std::strtod(std::string(value).c_str(), nullptr));
    }
  }
}
