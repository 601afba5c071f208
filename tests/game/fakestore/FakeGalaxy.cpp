// A stand-in for the GOG Galaxy client library: the factory and the calls
// the wrapper looks up, over a little in-memory store, plus FakeGalaxy_*
// calls through which a test sets errors, answers the statistics request
// and reads what was called.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/StoreClientAbi.h"

namespace {

struct TFakeGalaxy {
  bool instancePresent = true;
  bool hasError = false;
  std::string errorName;
  std::string errorMessage;
  int32_t overlayState = 0;
  std::map<int32_t, galaxyabi::Listener*> listeners;
  std::map<std::string, bool> achievements;
  std::map<std::string, int32_t> stats;
  std::string calls;
};

TFakeGalaxy gGalaxy;
// Every listener ever registered: the library keeps what it was given, past
// its own static destructors, as the leak check at exit looks for it.
std::vector<galaxyabi::Listener*>& gHeldListeners = *new std::vector<galaxyabi::Listener*>;
int gInstanceCell = 0;
int gPartCell = 0;

void Record(const std::string& call) { gGalaxy.calls += call + " "; }

}  // namespace

namespace galaxy::api {
struct GalaxyFactory {
  static void* CreateInstance();
};
void* GalaxyFactory::CreateInstance() { return gGalaxy.instancePresent ? &gInstanceCell : nullptr; }
}  // namespace galaxy::api

extern "C" {

void FakeGalaxy_Reset() { gGalaxy = TFakeGalaxy(); }
void FakeGalaxy_SetInstancePresent(bool present) { gGalaxy.instancePresent = present; }
// A null message clears the error.
void FakeGalaxy_SetError(const char* name, const char* message) {
  gGalaxy.hasError = message != nullptr;
  gGalaxy.errorName = name ? name : "";
  gGalaxy.errorMessage = message ? message : "";
}
void FakeGalaxy_SetOverlayState(int32_t state) { gGalaxy.overlayState = state; }
// Calls the listener registered for the type, when there is one.
bool FakeGalaxy_Notify(int32_t type, int32_t what, int32_t value) {
  const auto found = gGalaxy.listeners.find(type);
  if (found == gGalaxy.listeners.end() || !found->second) return false;
  found->second->call(found->second, what, value);
  return true;
}
const char* FakeGalaxy_Calls() { return gGalaxy.calls.c_str(); }

void Galaxy_Init(void*, const char* clientId, const char* clientSecret) {
  Record(std::string("Init(") + clientId + "," + clientSecret + ")");
}
bool Galaxy_GetError(void*, const char** name, const char** message) {
  if (!gGalaxy.hasError) return false;
  *name = gGalaxy.errorName.c_str();
  *message = gGalaxy.errorMessage.c_str();
  return true;
}
void* Galaxy_User(void*) { return &gPartCell; }
void* Galaxy_Stats(void*) { return &gPartCell; }
void* Galaxy_Utils(void*) { return &gPartCell; }
void* Galaxy_ListenerRegistrar(void*) { return &gPartCell; }
void Galaxy_ProcessData(void*) { Record("ProcessData"); }
void Galaxy_Shutdown(void*) { Record("Shutdown"); }
void Galaxy_RegisterListener(void*, int32_t type, galaxyabi::Listener* listener) {
  Record("Register(" + std::to_string(type) + ")");
  gGalaxy.listeners[type] = listener;
  gHeldListeners.push_back(listener);
}
void Galaxy_UnregisterListener(void*, int32_t type, galaxyabi::Listener* listener) {
  Record("Unregister(" + std::to_string(type) + ")");
  if (gGalaxy.listeners[type] == listener) gGalaxy.listeners.erase(type);
}
void Galaxy_RequestUserStatsAndAchievements(void*) { Record("RequestStats"); }
bool Galaxy_GetAchievement(void*, const char* name) { return gGalaxy.achievements[name]; }
void Galaxy_SetAchievement(void*, const char* name) {
  Record(std::string("SetAchievement(") + name + ")");
  gGalaxy.achievements[name] = true;
}
void Galaxy_ClearAchievement(void*, const char* name) {
  Record(std::string("ClearAchievement(") + name + ")");
  gGalaxy.achievements[name] = false;
}
void Galaxy_StoreStatsAndAchievements(void*) { Record("Store"); }
int32_t Galaxy_GetStatInt(void*, const char* name) { return gGalaxy.stats[name]; }
void Galaxy_SetStatInt(void*, const char* name, int32_t value) { gGalaxy.stats[name] = value; }
void Galaxy_ResetStatsAndAchievements(void*) {
  Record("Reset");
  gGalaxy.stats.clear();
  gGalaxy.achievements.clear();
}
int32_t Galaxy_GetOverlayState(void*) { return gGalaxy.overlayState; }
void Galaxy_ShowOverlayWithWebPage(void*, const char* url) { Record(std::string("WebPage(") + url + ")"); }

void* Galaxy_Apps(void*) { return &gPartCell; }
const char* Galaxy_GetCurrentGameLanguage(void*, uint64_t product) { return product == 0 ? "french" : "?"; }

}  // extern "C"
