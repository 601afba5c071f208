// TGameController: the game-controller manager of the master control. It
// opens the SDL game controllers (start-up and the main loop's device-added
// events) with their haptic devices and closes them when they are removed.
// Rumble, haptic effects, the stick-to-cursor and stick-to-character
// translation and the diagnostics report come with the controller issue.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

class TGameController {
 public:
  TGameController() = default;
  virtual ~TGameController() = default;
  TGameController(const TGameController&) = delete;
  TGameController& operator=(const TGameController&) = delete;

  // Opens the device of SDL's device index; its joystick instance id, or -1
  // when SDL does not take it as a game controller or cannot open it. A
  // device already listed is not listed twice (its id is returned).
  int32_t AddController(int32_t deviceIndex);
  // Closes the controller of a joystick instance id and its haptic device;
  // the id. An id not listed changes nothing.
  int32_t RemoveController(int32_t instance);

  size_t GetControllerCount() const { return mControllers.size(); }
  bool HasController(int32_t instance) const;

 private:
  struct TControllerRecord {
    SDL_GameController* controller = nullptr;
    SDL_Haptic* haptic = nullptr;  // null when the joystick has none
    int32_t rumbleEffect = -1;      // SDL effect id of the left-right rumble
    int32_t instance = -1;
  };
  std::vector<TControllerRecord> mControllers;  // in opening order
};
