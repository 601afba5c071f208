// A stand-in for the Steam client library: the entry points the wrapper
// looks up, over a little in-memory store, plus FakeSteam_* calls through
// which a test sets the answers and reads what was called. Built without
// SteamAPI_Shutdown when FAKE_STEAM_NO_SHUTDOWN is defined.
#include <cstdint>
#include <map>
#include <string>

namespace {

// The answers the entry points give and what they have stored. It is one global because the C
// entry points get no pointer to it. The defaults describe a running client with a logged-on user,
// so a test sets only what should differ.
struct TFakeSteam {
  bool initResult = true;
  bool clientPresent = true;
  // Pipe and user differ, so the getters' log entries show if a caller swaps them.
  int32_t pipe = 1;
  int32_t user = 2;
  bool loggedOn = true;
  bool requestResult = true;
  bool storeResult = true;
  bool deleteResult = true;
  std::string missingInterface;  // a version text whose interface is null
  // A name that is absent is unknown to the store, while one mapped to false is known but locked;
  // GetAchievement tells the two apart.
  std::map<std::string, bool> achievements;
  std::map<std::string, int32_t> stats;
  std::string calls;  // "name(args) " per call
};

TFakeSteam gSteam;
// Only the address matters, as a non-null handle; no entry point looks at the handle it is given.
int gInterfaceCell = 0;  // every interface is this address

void Record(const std::string& call) { gSteam.calls += call + " "; }
void* Interface() { return &gInterfaceCell; }

}  // namespace

extern "C" {

// Replaces the whole state, the call log included, so a pointer got earlier from FakeSteam_Calls
// must not be used afterwards.
void FakeSteam_Reset() { gSteam = TFakeSteam(); }
void FakeSteam_SetInit(bool result) { gSteam.initResult = result; }
void FakeSteam_SetClientPresent(bool present) { gSteam.clientPresent = present; }
void FakeSteam_SetHandles(int32_t pipe, int32_t user) {
  gSteam.pipe = pipe;
  gSteam.user = user;
}
void FakeSteam_SetLoggedOn(bool loggedOn) { gSteam.loggedOn = loggedOn; }
void FakeSteam_SetStoreResult(bool result) { gSteam.storeResult = result; }
void FakeSteam_SetDeleteResult(bool result) { gSteam.deleteResult = result; }
void FakeSteam_SetMissingInterface(const char* version) { gSteam.missingInterface = version; }
// The text belongs to the log and may move when the next call is recorded, so it should be read or
// copied at once.
const char* FakeSteam_Calls() { return gSteam.calls.c_str(); }

// Recorded before the answer is given, so a refused start shows in the log too.
bool SteamAPI_InitSafe() {
  Record("InitSafe");
  return gSteam.initResult;
}
#ifndef FAKE_STEAM_NO_SHUTDOWN
void SteamAPI_Shutdown() { Record("Shutdown"); }
#endif
void* SteamClient() { return gSteam.clientPresent ? Interface() : nullptr; }
int32_t SteamAPI_GetHSteamPipe() { return gSteam.pipe; }
int32_t SteamAPI_GetHSteamUser() { return gSteam.user; }
void SteamAPI_RunCallbacks() { Record("RunCallbacks"); }
// Takes the callback and drops it: nothing here will ever call it, and the log does not mention
// it.
void SteamAPI_RegisterCallback(void*, int32_t) {}

// Defines one interface getter. The log entry has the user before the pipe, so with the default
// handles the user getter records "ISteamUser(2,1," followed by the version text and ")". It is
// written before the version is compared, so a request answered with null is logged as well.
#define FAKE_STEAM_GETTER(NAME)                                                              \
  void* SteamAPI_ISteamClient_Get##NAME(void*, int32_t user, int32_t pipe, const char* version) { \
    Record(std::string(#NAME "(") + std::to_string(user) + "," + std::to_string(pipe) + "," + version + ")"); \
    return gSteam.missingInterface == version ? nullptr : Interface();                      \
  }
FAKE_STEAM_GETTER(ISteamUserStats)
FAKE_STEAM_GETTER(ISteamRemoteStorage)
FAKE_STEAM_GETTER(ISteamFriends)
FAKE_STEAM_GETTER(ISteamUser)
FAKE_STEAM_GETTER(ISteamController)
FAKE_STEAM_GETTER(ISteamApps)
#undef FAKE_STEAM_GETTER

bool SteamAPI_ISteamController_Init(void*) {
  Record("ControllerInit");
  return true;
}
void SteamAPI_ISteamController_RunFrame(void*) { Record("RunFrame"); }
bool SteamAPI_ISteamUser_BLoggedOn(void*) { return gSteam.loggedOn; }
bool SteamAPI_ISteamUserStats_RequestCurrentStats(void*) {
  Record("RequestCurrentStats");
  return gSteam.requestResult;
}
bool SteamAPI_ISteamUserStats_GetAchievement(void*, const char* name, bool* unlocked) {
  // Looked up with find, since operator[] would add the name and turn an unknown achievement into
  // a locked one.
  const auto found = gSteam.achievements.find(name);
  // The caller's variable is left untouched for an unknown name, so only the result says whether
  // it was filled.
  if (found == gSteam.achievements.end()) return false;
  *unlocked = found->second;
  return true;
}
bool SteamAPI_ISteamUserStats_SetAchievement(void*, const char* name) {
  Record(std::string("SetAchievement(") + name + ")");
  gSteam.achievements[name] = true;
  return true;
}
bool SteamAPI_ISteamUserStats_ClearAchievement(void*, const char* name) {
  Record(std::string("ClearAchievement(") + name + ")");
  // The name stays in the map as locked, whereas a reset with achievements removes it.
  gSteam.achievements[name] = false;
  return true;
}
bool SteamAPI_ISteamUserStats_GetStatInt32(void*, const char* name, int32_t* value) {
  const auto found = gSteam.stats.find(name);
  if (found == gSteam.stats.end()) return false;
  *value = found->second;
  return true;
}
// Not recorded in the log, unlike the achievement calls; a test sees it by reading the value back.
bool SteamAPI_ISteamUserStats_SetStatInt32(void*, const char* name, int32_t value) {
  gSteam.stats[name] = value;
  return true;
}
bool SteamAPI_ISteamUserStats_StoreStats(void*) {
  Record("StoreStats");
  return gSteam.storeResult;
}
bool SteamAPI_ISteamUserStats_ResetAllStats(void*, bool achievementsToo) {
  Record(std::string("ResetAllStats(") + (achievementsToo ? "1" : "0") + ")");
  gSteam.stats.clear();
  // Statistics go in either case, achievements only when asked for.
  if (achievementsToo) gSteam.achievements.clear();
  return true;
}
bool SteamAPI_ISteamRemoteStorage_FileDelete(void*, const char* file) {
  Record(std::string("FileDelete(") + file + ")");
  return gSteam.deleteResult;
}
void SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage(void*, const char* url, int32_t mode) {
  Record(std::string("WebPage(") + url + "," + std::to_string(mode) + ")");
}

// Part of the controller, apps and user calls the scripts make.
int32_t SteamAPI_ISteamController_GetConnectedControllers(void*, uint64_t* handles) {
  // Writes stay within 16 slots: the controllers 16 to 19 wrap round and put 116 to 119 in slots 0
  // to 3, while slot 4 keeps 104. The returned 20 is larger than that room, so a caller must limit
  // the count before walking the array.
  for (int i = 0; i < 20; ++i) handles[i % 16] = 100 + static_cast<uint64_t>(i);  // more than the room
  return 20;
}
// Derived from the controller, so pad 100 answers 101 and a mixed-up handle shows in the result.
uint64_t SteamAPI_ISteamController_GetCurrentActionSet(void*, uint64_t pad) { return pad + 1; }
// The caller has to provide room for ten floats; each holds its own index, which shows any change
// of order.
void SteamAPI_ISteamController_GetMotionData(void*, uint64_t, float* values) {
  for (int i = 0; i < 10; ++i) values[i] = static_cast<float>(i);
}
const char* SteamAPI_ISteamApps_GetCurrentGameLanguage(void*) { return "german"; }
// Needs all 64 bits: it is above 2^53 and not a multiple of 16, so passing it through a double
// would alter it.
uint64_t SteamAPI_ISteamUser_GetSteamID(void*) { return 76561197960287930ull; }

}  // extern "C"
