// What the system library asks of the machine: the desktop's display modes
// (SDL's display 0), the game controllers the engine holds open (by their
// joystick instance ids), SDL's joysticks, and the facts of systemInfo
// (processor, memory, swap, operating system, graphics device). The default
// object answers from SDL, the game controller of the game control, Linux
// (/proc/cpuinfo, sysinfo(2), uname(2)) and the graphics back end; tests
// swap in their own (TProcessWideScope<TSystemDevices>).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TDisplayModeInfo {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t format = 0;  // SDL_PixelFormatEnum
};

struct TMachineInfo {
  std::optional<std::string> cpuModel;  // absent when /proc/cpuinfo names none
  std::optional<int64_t> cpuMHz;
  std::string gpu;
  std::string os;
  int64_t ramTotal = 0;  // bytes
  int64_t ramFree = 0;
  int64_t swapTotal = 0;
  int64_t swapFree = 0;
  int32_t cpuCores = 0;
};

class TSystemDevices {
 public:
  virtual ~TSystemDevices() = default;
  // Display 0; false when SDL cannot read that mode.
  virtual int32_t DisplayModeCount();
  virtual bool DisplayMode(int32_t index, TDisplayModeInfo& mode);
  // -1 when no controller is open.
  virtual int32_t LargestControllerInstance();
  // False when no open controller has the instance id.
  virtual bool ControllerGuid(int32_t instance, std::string& guid);
  virtual bool ControllerNames(int32_t instance, std::string& joystickName, std::string& controllerName);
  virtual int32_t JoystickCount();
  virtual bool IsGameController(int32_t deviceIndex);
  virtual TMachineInfo MachineInfo();
};

TSystemDevices& SystemDevices();

// The 32-bit formats getDisplayModes lists.
bool IsListedDisplayFormat(uint32_t format);
// The processor's "model name" and "cpu MHz" (truncated) of the first
// processor in a /proc/cpuinfo text; either stays empty when missing.
void ParseCpuInfo(std::string_view text, std::optional<std::string>& model, std::optional<int64_t>& mhz);
