// The calls the store-client wrappers make into the store client libraries
// they load at run time: C entry points looked up by name, with C types only,
// so the player needs no vendor header and runs unchanged without the
// libraries. Interfaces and the client instance are opaque pointers handed
// back as the first argument of their calls.
//
// The fake client libraries of the tests implement the same names and
// types. Only the wrappers (game/StoreClients.cpp) include this.
#pragma once

#include <cstdint>

namespace steamabi {

// The library's entry points, looked up in this order.
using InitSafe = bool (*)();
using Shutdown = void (*)();
using Client = void* (*)();
using GetHSteamPipe = int32_t (*)();
using GetHSteamUser = int32_t (*)();
using RunCallbacks = void (*)();
using RegisterCallback = void (*)(void* callback, int32_t callbackId);

// An interface from the client: (client, user, pipe, version text).
using GetInterface = void* (*)(void* client, int32_t user, int32_t pipe, const char* version);

using ControllerInit = bool (*)(void* controller);
using ControllerRunFrame = void (*)(void* controller);
using UserLoggedOn = bool (*)(void* user);
using RequestCurrentStats = bool (*)(void* stats);
using GetAchievement = bool (*)(void* stats, const char* name, bool* unlocked);
using SetAchievement = bool (*)(void* stats, const char* name);
using ClearAchievement = bool (*)(void* stats, const char* name);
using GetStatInt32 = bool (*)(void* stats, const char* name, int32_t* value);
using SetStatInt32 = bool (*)(void* stats, const char* name, int32_t value);
using StoreStats = bool (*)(void* stats);
using ResetAllStats = bool (*)(void* stats, bool achievementsToo);
using FileDelete = bool (*)(void* storage, const char* file);
// Mode 0: the overlay's default page mode.
using ActivateOverlayToWebPage = void (*)(void* friends, const char* url, int32_t mode);

// The scripts' controller, apps and user calls (game/ScriptStoreClients.h);
// looked up without a message, since older clients lack some.
using GetConnectedControllers = int32_t (*)(void* controller, uint64_t* handles);  // room for 16
using OriginText = const char* (*)(void* controller, int32_t origin);
using GetActionOrigins = int32_t (*)(void* controller, uint64_t pad, uint64_t set, uint64_t action,
                                     int32_t* origins);  // room for 8
using HandleOfPad = uint64_t (*)(void* controller, uint64_t pad);
using HandleOfName = uint64_t (*)(void* controller, const char* name);
using ActivateActionSet = void (*)(void* controller, uint64_t pad, uint64_t set);
using GetGamepadIndexForController = int32_t (*)(void* controller, uint64_t pad);
using GetControllerForGamepadIndex = uint64_t (*)(void* controller, int32_t index);
// Mode, x, y and active flag of an analog action.
using GetAnalogActionData = void (*)(void* controller, uint64_t pad, uint64_t action, int32_t* mode, float* x,
                                     float* y, bool* active);
using GetDigitalActionData = void (*)(void* controller, uint64_t pad, uint64_t action, bool* state, bool* active);
using GetMotionData = void (*)(void* controller, uint64_t pad, float* values);  // 10 floats
using ShowBindingPanel = bool (*)(void* controller, uint64_t pad);
using GetCurrentGameLanguage = const char* (*)(void* apps);
using GetSteamID = uint64_t (*)(void* user);

}  // namespace steamabi

namespace galaxyabi {

// A listener handed to the registrar: the library calls `call` with the
// listener's own record; `what` and `value` depend on the listener type.
struct Listener {
  void (*call)(Listener* self, int32_t what, int32_t value);
};
// Listener types and their events.
inline constexpr int32_t kStatsAndAchievementsRetrieve = 12;  // what 0 succeeded, 1 failed
inline constexpr int32_t kOverlayInitializationStateChange = 41;  // what 0, value the state
// The overlay state in which web pages can be shown.
inline constexpr int32_t kOverlayInitialized = 4;

using CreateInstance = void* (*)();

using Init = void (*)(void* instance, const char* clientId, const char* clientSecret);
// True and the error's name and message (owned by the library, valid until
// its next call) when the client holds an error.
using GetError = bool (*)(void* instance, const char** name, const char** message);
using GetPart = void* (*)(void* instance);  // user, statistics, utilities, registrar
using ProcessData = void (*)(void* instance);
using Shutdown = void (*)(void* instance);
using RegisterListener = void (*)(void* registrar, int32_t type, Listener* listener);

using RequestUserStatsAndAchievements = void (*)(void* stats);
using GetAchievement = bool (*)(void* stats, const char* name);
using NameCall = void (*)(void* stats, const char* name);  // set and clear
using StoreStatsAndAchievements = void (*)(void* stats);
using GetStatInt = int32_t (*)(void* stats, const char* name);
using SetStatInt = void (*)(void* stats, const char* name, int32_t value);
using ResetStatsAndAchievements = void (*)(void* stats);
using GetOverlayState = int32_t (*)(void* utils);
using ShowOverlayWithWebPage = void (*)(void* utils, const char* url);
// The scripts' language query (looked up without a message).
using GetApps = void* (*)(void* instance);
using GetCurrentGameLanguage = const char* (*)(void* apps, uint64_t productId);

}  // namespace galaxyabi
