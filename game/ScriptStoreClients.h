// What the scripts' `steam` and `galaxy` tables ask of the store clients:
// the Steam controller interface (connected controllers, action sets,
// digital and analog actions, their origins, motion data, the binding
// panel), the game language of either store and the signed-in Steam user.
// The store-client wrappers (game/StoreClients.h) implement these over the
// libraries they loaded; the script-shell seam hands them out
// (TScriptShellService::SteamClient, GalaxyClient), null while there is no
// game control. Each Has... says whether the interface a call needs was
// obtained; a call without it answers zeros and empty texts.
//
// Handles (controllers, action sets, actions) are the client's unsigned
// 64-bit values. Main thread only.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kSteamMaxControllers = 16;
inline constexpr int32_t kSteamMaxActionOrigins = 8;

struct TSteamAnalogActionData {
  int32_t mode = 0;
  float x = 0.0f;
  float y = 0.0f;
  bool active = false;
};
struct TSteamDigitalActionData {
  bool state = false;
  bool active = false;
};
// The rotation quaternion, then positional acceleration and rotational
// velocity (x, y, z each).
struct TSteamMotionData {
  float rotation[4] = {};
  float acceleration[3] = {};
  float velocity[3] = {};
};

class TScriptSteamClient {
 public:
  virtual ~TScriptSteamClient() = default;
  virtual bool HasControllerInterface() const = 0;
  virtual bool HasAppsInterface() const = 0;
  virtual bool HasUserInterface() const = 0;

  virtual std::string GetCurrentGameLanguage() = 0;
  virtual uint64_t GetSteamID() = 0;

  // At most kSteamMaxControllers handles; the count written.
  virtual int32_t GetConnectedControllers(uint64_t* handles) = 0;
  virtual std::string GetStringForActionOrigin(int32_t origin) = 0;
  virtual std::string GetGlyphForActionOrigin(int32_t origin) = 0;
  // At most kSteamMaxActionOrigins origins; the count written.
  virtual int32_t GetDigitalActionOrigins(uint64_t controller, uint64_t actionSet, uint64_t action,
                                          int32_t* origins) = 0;
  virtual int32_t GetAnalogActionOrigins(uint64_t controller, uint64_t actionSet, uint64_t action,
                                         int32_t* origins) = 0;
  virtual uint64_t GetCurrentActionSet(uint64_t controller) = 0;
  virtual uint64_t GetDigitalActionHandle(const std::string& name) = 0;
  virtual uint64_t GetAnalogActionHandle(const std::string& name) = 0;
  virtual uint64_t GetActionSetHandle(const std::string& name) = 0;
  virtual void ActivateActionSet(uint64_t controller, uint64_t actionSet) = 0;
  virtual int32_t GetGamepadIndexForController(uint64_t controller) = 0;
  virtual uint64_t GetControllerForGamepadIndex(int32_t index) = 0;
  virtual TSteamAnalogActionData GetAnalogActionData(uint64_t controller, uint64_t action) = 0;
  virtual TSteamDigitalActionData GetDigitalActionData(uint64_t controller, uint64_t action) = 0;
  virtual TSteamMotionData GetMotionData(uint64_t controller) = 0;
  virtual bool ShowBindingPanel(uint64_t controller) = 0;
};

class TScriptGalaxyClient {
 public:
  virtual ~TScriptGalaxyClient() = default;
  // The client instance and its apps interface exist.
  virtual bool HasAppsInterface() const = 0;
  // The language of product 0 (the running game).
  virtual std::string GetCurrentGameLanguage() = 0;
};
