/*
 * Keeps the opened SDL controllers in a list keyed by joystick instance id, because a device index
 * can shift as devices come and go while the instance id stays the same for as long as the device
 * is connected. Adding turns an index into that id, and removal then works by the id alone. The
 * raw SDL handles sit in copyable records, so removal closes them by hand before it erases the
 * record.
 */
#include "app/GameController.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"

namespace {
void LogControllerName(const char16_t* format, SDL_GameController* controller) {
  // Tested first, so that the name lookup and the conversion cost nothing at low log levels.
  if (gLogLevel <= 1) return;
  // SDL returns null for a controller it has no name for; an empty text stands in for it.
  const char* name = SDL_GameControllerName(controller);
  const std::u16string text = FromUtf8(name ? name : "");
  LogMessage(2, format, text.c_str());
}
}  // namespace

bool TGameController::HasController(int32_t instance) const {
  return std::any_of(mControllers.begin(), mControllers.end(),
                     [&](const TControllerRecord& record) { return record.instance == instance; });
}

int32_t TGameController::AddController(int32_t deviceIndex) {
  if (SDL_IsGameController(deviceIndex) != SDL_TRUE) return -1;
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) return -1;
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
  const int32_t instance = SDL_JoystickInstanceID(joystick);
  if (HasController(instance)) {
    // SDL counts the opens of one device: this one is given back.
    SDL_GameControllerClose(controller);
    return instance;
  }
  TControllerRecord record;
  record.controller = controller;
  record.instance = instance;
  LogControllerName(u"Added controller: %s", controller);
  // The haptic handle stays null when the joystick has none or the open fails; the controller is
  // listed either way.
  if (SDL_JoystickIsHaptic(joystick) == SDL_TRUE) record.haptic = SDL_HapticOpenFromJoystick(joystick);
  if (record.haptic) {
    PEL_LOG_INFO(u"Haptic Effects: %d", SDL_HapticNumEffects(record.haptic));
    PEL_LOG_INFO(u"Haptic Query: %d", static_cast<int32_t>(SDL_HapticQuery(record.haptic)));
    SDL_HapticEffect rumble{};
    rumble.type = SDL_HAPTIC_LEFTRIGHT;
    rumble.leftright.length = 0;
    // The effect is zeroed, so it is uploaded with no strength and no length. SDL answers -1 on
    // failure, the same value the record uses for "no effect".
    record.rumbleEffect = SDL_HapticNewEffect(record.haptic, &rumble);
  }
  mControllers.push_back(record);
  return instance;
}

int32_t TGameController::RemoveController(int32_t instance) {
  const auto found = std::find_if(mControllers.begin(), mControllers.end(),
                                  [&](const TControllerRecord& record) { return record.instance == instance; });
  if (found == mControllers.end()) return instance;
  // The haptic device was opened from the joystick, so it is closed ahead of it. Closing it also
  // destroys its effects, so rumbleEffect needs no release of its own.
  if (found->haptic) SDL_HapticClose(found->haptic);
  // Logged while the controller is still open, since its name cannot be asked for after the close.
  LogControllerName(u"Closed controller: %s", found->controller);
  SDL_GameControllerClose(found->controller);
  mControllers.erase(found);
  return instance;
}
