/*
 * Connects the game to the Steam and Galaxy client libraries, loaded at run time from a given
 * directory, for achievements, statistics, web pages, cloud files, controller input and language.
 * Each wrapper loads its library, fills a table of C entry points and then obtains the client's
 * interfaces; later calls test both the interface and the entry point before using them. Steam
 * starts up fully while it is constructed, whereas Galaxy only creates its instance there and
 * needs Init with the client's credentials. Galaxy statistics become usable after a listener has
 * reported their retrieval. TGameClientSDK puts the same question to both wrappers and merges the
 * answers.
 */
#include "game/StoreClients.h"

#include <type_traits>

#include "game/StoreClientAbi.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/Process.h"
#include "foundation/TextConvert.h"
#include "storage/StandardPaths.h"

namespace {

// The library next to the program: "lib" + base name + the system's
// library suffix.
std::u16string ClientLibraryPath(const std::u16string& directory, const char16_t* baseName) {
  // For example, directory "/games/x" and base name "steam_api" give "/games/x/" followed by
  // LibraryFileName(u"libsteam_api"), which supplies the suffix. NormalizePath then edits the
  // joined text in place.
  std::u16string path = directory + u"/" + LibraryFileName(std::u16string(u"lib") + baseName);
  NormalizePath(path);
  return path;
}

// Loads the library when its file is there; null and silent when it is not,
// null with the error logged when it cannot be loaded.
void* LoadClientLibrary(const std::u16string& path, const char16_t* loadedLine) {
  // The separate file test keeps two cases apart: a player without the store's library is normal
  // and stays silent, while a file that is present but will not load is an error worth logging.
  if (!FileExists(path)) return nullptr;
  void* library = LoadDynamicLibrary(path, 0);
  if (!library) {
    PEL_LOG_ERROR(u"Unable to load dll: %s", ShownPath(path).c_str());
    return nullptr;
  }
  PEL_LOG_INFO(u"%s", loadedLine);
  return library;
}

// One entry point; a missing one is logged as "<shown name> not found in:
// <library>".
template <typename Function>
bool LookUp(Function& function, void* library, const char16_t* symbol, const char16_t* shownName,
            const std::u16string& path) {
  // The pointer is written even when the symbol is missing, so it becomes null and later null
  // tests on the table stay valid. The cast is unchecked: the type in StoreClientAbi.h must match
  // the library's real signature.
  function = reinterpret_cast<Function>(GetLibrarySymbol(library, symbol));
  if (function) return true;
  PEL_LOG_ERROR(u"%s not found in: %s", shownName, ShownPath(path).c_str());
  return false;
}

// Short form for entry points whose log name is the symbol itself. The long form is for symbols
// that are to appear in the log under another name.
template <typename Function>
bool LookUp(Function& function, void* library, const char16_t* symbol, const std::u16string& path) {
  return LookUp(function, library, symbol, symbol, path);
}

}  // namespace

// ---------------------------------------------------------------- Steam

struct TSteamEntryPoints {
  // These seven belong to the library as a whole and take no interface pointer. The first five
  // decide whether Load goes on to Initialize, which calls them without a null test.
  steamabi::InitSafe initSafe = nullptr;
  steamabi::Shutdown shutdown = nullptr;
  steamabi::Client client = nullptr;
  steamabi::GetHSteamPipe getPipe = nullptr;
  // Yields the number of the user connection, not an interface; getUser_ further down is the call
  // that obtains the user interface with that number.
  steamabi::GetHSteamUser getUser = nullptr;
  steamabi::RunCallbacks runCallbacks = nullptr;
  steamabi::RegisterCallback registerCallback = nullptr;

  // The six getters share one signature: client, user, pipe and version text in, interface pointer
  // out. The calls after them take such a pointer as their first argument.
  steamabi::GetInterface getUserStats = nullptr;
  steamabi::GetInterface getRemoteStorage = nullptr;
  steamabi::GetInterface getFriends = nullptr;
  steamabi::GetInterface getUser_ = nullptr;
  steamabi::GetInterface getController = nullptr;
  steamabi::GetInterface getApps = nullptr;
  steamabi::ControllerInit controllerInit = nullptr;
  steamabi::ControllerRunFrame controllerRunFrame = nullptr;
  steamabi::UserLoggedOn loggedOn = nullptr;
  steamabi::RequestCurrentStats requestCurrentStats = nullptr;
  steamabi::GetAchievement getAchievement = nullptr;
  steamabi::SetAchievement setAchievement = nullptr;
  steamabi::ClearAchievement clearAchievement = nullptr;
  steamabi::GetStatInt32 getStat = nullptr;
  steamabi::SetStatInt32 setStat = nullptr;
  steamabi::StoreStats storeStats = nullptr;
  steamabi::ResetAllStats resetAllStats = nullptr;
  steamabi::FileDelete fileDelete = nullptr;
  steamabi::ActivateOverlayToWebPage overlayToWebPage = nullptr;

  // From here on the entries are looked up silently. Each wrapper method that uses one tests it
  // for null and has a neutral answer ready.
  steamabi::GetConnectedControllers getControllers = nullptr;
  steamabi::OriginText originString = nullptr;
  steamabi::OriginText originGlyph = nullptr;
  steamabi::GetActionOrigins digitalOrigins = nullptr;
  steamabi::GetActionOrigins analogOrigins = nullptr;
  steamabi::HandleOfPad currentActionSet = nullptr;
  steamabi::HandleOfName digitalActionHandle = nullptr;
  steamabi::HandleOfName analogActionHandle = nullptr;
  steamabi::HandleOfName actionSetHandle = nullptr;
  steamabi::ActivateActionSet activateActionSet = nullptr;
  steamabi::GetGamepadIndexForController gamepadIndex = nullptr;
  steamabi::GetControllerForGamepadIndex controllerForIndex = nullptr;
  steamabi::GetAnalogActionData analogData = nullptr;
  steamabi::GetDigitalActionData digitalData = nullptr;
  steamabi::GetMotionData motionData = nullptr;
  steamabi::ShowBindingPanel bindingPanel = nullptr;
  steamabi::GetCurrentGameLanguage gameLanguage = nullptr;
  steamabi::GetSteamID steamId = nullptr;
};

TSteamSDK::TSteamSDK() : TSteamSDK(TStandardPaths().GetDataDir(false)) {}

// The table is allocated in the initialiser list because Load writes through mCalls in the body.
TSteamSDK::TSteamSDK(const std::u16string& libraryDir) : mCalls(std::make_unique<TSteamEntryPoints>()) {
  Load(libraryDir);
}

TSteamSDK::~TSteamSDK() {
  // The library stays loaded: its threads may outlive the shutdown call.
  if (mCalls->shutdown) mCalls->shutdown();
}

void TSteamSDK::Load(const std::u16string& libraryDir) {
  mLibraryPath = ClientLibraryPath(libraryDir, u"steam_api");
  mLibrary = LoadClientLibrary(mLibraryPath, u"Loaded steam library.");
  // Without a library Initialize is not reached and the entry points stay null, so the wrapper
  // methods fall back to their neutral answers.
  if (!mLibrary) return;
  TSteamEntryPoints& c = *mCalls;
  const std::u16string& path = mLibraryPath;
  // Every entry point is looked up (and a missing one logged) before the
  // first five decide.
  bool found = LookUp(c.initSafe, mLibrary, u"SteamAPI_InitSafe", u"SteamAPI_Init", path);
  // The non-short-circuit &= matters: with && the first missing symbol would skip the remaining
  // lookups and their log lines.
  found &= LookUp(c.shutdown, mLibrary, u"SteamAPI_Shutdown", path);
  found &= LookUp(c.client, mLibrary, u"SteamClient", path);
  found &= LookUp(c.getPipe, mLibrary, u"SteamAPI_GetHSteamPipe", path);
  found &= LookUp(c.getUser, mLibrary, u"SteamAPI_GetHSteamUser", path);
  // The results of these two are left out of the decision, so a library that lacks them can still
  // start.
  LookUp(c.runCallbacks, mLibrary, u"SteamAPI_RunCallbacks", path);
  LookUp(c.registerCallback, mLibrary, u"SteamAPI_RegisterCallback", path);
  // Initialize calls the first five pointers directly. Going on with one of them null would crash
  // there.
  if (!found) return;
  LookUp(c.getUserStats, mLibrary, u"SteamAPI_ISteamClient_GetISteamUserStats", path);
  LookUp(c.getRemoteStorage, mLibrary, u"SteamAPI_ISteamClient_GetISteamRemoteStorage", path);
  LookUp(c.getFriends, mLibrary, u"SteamAPI_ISteamClient_GetISteamFriends", path);
  LookUp(c.getUser_, mLibrary, u"SteamAPI_ISteamClient_GetISteamUser", path);
  LookUp(c.getController, mLibrary, u"SteamAPI_ISteamClient_GetISteamController", path);
  LookUp(c.getApps, mLibrary, u"SteamAPI_ISteamClient_GetISteamApps", path);
  LookUp(c.controllerInit, mLibrary, u"SteamAPI_ISteamController_Init", path);
  LookUp(c.controllerRunFrame, mLibrary, u"SteamAPI_ISteamController_RunFrame", path);
  LookUp(c.loggedOn, mLibrary, u"SteamAPI_ISteamUser_BLoggedOn", path);
  LookUp(c.requestCurrentStats, mLibrary, u"SteamAPI_ISteamUserStats_RequestCurrentStats", path);
  LookUp(c.getAchievement, mLibrary, u"SteamAPI_ISteamUserStats_GetAchievement", path);
  LookUp(c.setAchievement, mLibrary, u"SteamAPI_ISteamUserStats_SetAchievement", path);
  LookUp(c.clearAchievement, mLibrary, u"SteamAPI_ISteamUserStats_ClearAchievement", path);
  LookUp(c.getStat, mLibrary, u"SteamAPI_ISteamUserStats_GetStatInt32", path);
  LookUp(c.setStat, mLibrary, u"SteamAPI_ISteamUserStats_SetStatInt32", path);
  LookUp(c.storeStats, mLibrary, u"SteamAPI_ISteamUserStats_StoreStats", path);
  LookUp(c.resetAllStats, mLibrary, u"SteamAPI_ISteamUserStats_ResetAllStats", path);
  LookUp(c.fileDelete, mLibrary, u"SteamAPI_ISteamRemoteStorage_FileDelete", path);
  LookUp(c.overlayToWebPage, mLibrary, u"SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage", path);
  // Like LookUp but silent and without a verdict. decltype(function) is a reference type here, so
  // the reference has to be stripped before it can be the target of the pointer cast.
  const auto optional = [this](auto& function, const char16_t* symbol) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(GetLibrarySymbol(mLibrary, symbol));
  };
  optional(c.getControllers, u"SteamAPI_ISteamController_GetConnectedControllers");
  optional(c.originString, u"SteamAPI_ISteamController_GetStringForActionOrigin");
  optional(c.originGlyph, u"SteamAPI_ISteamController_GetGlyphForActionOrigin");
  optional(c.digitalOrigins, u"SteamAPI_ISteamController_GetDigitalActionOrigins");
  optional(c.analogOrigins, u"SteamAPI_ISteamController_GetAnalogActionOrigins");
  optional(c.currentActionSet, u"SteamAPI_ISteamController_GetCurrentActionSet");
  optional(c.digitalActionHandle, u"SteamAPI_ISteamController_GetDigitalActionHandle");
  optional(c.analogActionHandle, u"SteamAPI_ISteamController_GetAnalogActionHandle");
  optional(c.actionSetHandle, u"SteamAPI_ISteamController_GetActionSetHandle");
  optional(c.activateActionSet, u"SteamAPI_ISteamController_ActivateActionSet");
  optional(c.gamepadIndex, u"SteamAPI_ISteamController_GetGamepadIndexForController");
  optional(c.controllerForIndex, u"SteamAPI_ISteamController_GetControllerForGamepadIndex");
  optional(c.analogData, u"SteamAPI_ISteamController_GetAnalogActionData");
  optional(c.digitalData, u"SteamAPI_ISteamController_GetDigitalActionData");
  optional(c.motionData, u"SteamAPI_ISteamController_GetMotionData");
  optional(c.bindingPanel, u"SteamAPI_ISteamController_ShowBindingPanel");
  optional(c.gameLanguage, u"SteamAPI_ISteamApps_GetCurrentGameLanguage");
  optional(c.steamId, u"SteamAPI_ISteamUser_GetSteamID");
  if (!Initialize()) {
    // Clears what a partly successful start had already obtained, so that methods testing these
    // pointers do not use half a connection. mController and mApps need no reset: the last failing
    // exit is the one where the controller came back null, and mApps is assigned after it.
    mClient = mUserInterface = mUserStats = mRemoteStorage = mFriends = nullptr;
  }
}

// Connects in a fixed order: library, client, pipe and user, then the interfaces, since each step
// needs the results of the one before. False means no usable connection, and Load then clears the
// pointers. Missing statistics data or a missing apps interface does not count as failure.
bool TSteamSDK::Initialize() {
  TSteamEntryPoints& c = *mCalls;
  if (!c.initSafe()) {
    PEL_LOG_WARNING(u"Failed to initialize Steam API.");
    return false;
  }
  mClient = c.client();
  if (!mClient) {
    PEL_LOG_INFO(u"Steam client not active.");
    return false;
  }
  mPipe = c.getPipe();
  mUser = c.getUser();
  // -1 in either number is taken as no connection. Both are passed to each interface getter below,
  // so they have to be settled first.
  if (mPipe == -1 || mUser == -1) {
    PEL_LOG_INFO(u"Steam: No connection possible");
    return false;
  }
  // A missing getter and a client that refuses the requested version both end as null, so the
  // tests below need not tell them apart. The version text has to fit the flat functions looked up
  // in Load, which work on the interface it returns.
  const auto obtain = [&](steamabi::GetInterface get, const char* version) -> void* {
    return get ? get(mClient, mUser, mPipe, version) : nullptr;
  };
  mUserStats = obtain(c.getUserStats, "STEAMUSERSTATS_INTERFACE_VERSION011");
  if (!mUserStats) return false;
  mRemoteStorage = obtain(c.getRemoteStorage, "STEAMREMOTESTORAGE_INTERFACE_VERSION014");
  if (!mRemoteStorage) return false;
  mFriends = obtain(c.getFriends, "SteamFriends015");
  if (!mFriends) return false;
  mUserInterface = obtain(c.getUser_, "SteamUser019");
  if (!mUserInterface) return false;
  // The controller interface is required like the four before it: without it the whole Steam
  // connection is given up, achievements included.
  mController = obtain(c.getController, "SteamController005");
  if (!mController) return false;
  if (c.controllerInit) c.controllerInit(mController);
  if (c.controllerRunFrame) c.controllerRunFrame(mController);
  if (c.runCallbacks) c.runCallbacks();
  // Optional, unlike the interfaces above: a null here only leaves GetCurrentGameLanguage with an
  // empty answer.
  mApps = obtain(c.getApps, "STEAMAPPS_INTERFACE_VERSION008");
  const bool loggedOn = c.loggedOn && c.loggedOn(mUserInterface);
  // The tests short-circuit, so statistics are requested only for a logged-on user. With the user
  // offline, loggedOn is false, the request is not sent, the same error line is logged and the
  // connection still counts as established.
  if (!loggedOn || !c.requestCurrentStats || !c.requestCurrentStats(mUserStats)) {
    PEL_LOG_ERROR(u"Steam: RequestCurrentStats failed");
  }
  return true;
}

// Sends changed achievements and statistics on to the client. mUserStats is not tested here, so
// callers must have passed their IsActive() test first.
bool TSteamSDK::Store() { return mCalls->storeStats && mCalls->storeStats(mUserStats); }

// ---- the scripts' controller, apps and user calls ----

namespace {

// Building a std::string from a null pointer is undefined, and the client's text calls may return
// null. The copy also frees the caller from the lifetime of the client's buffer.
std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// A count the client reported, kept inside the caller's room.
int32_t ClampCount(int32_t count, int32_t room) { return count < 0 ? 0 : (count > room ? room : count); }

}  // namespace

// Empty when the apps interface or the entry point is absent, and also when the client returns no
// text.
std::string TSteamSDK::GetCurrentGameLanguage() {
  return mApps && mCalls->gameLanguage ? TextOrEmpty(mCalls->gameLanguage(mApps)) : std::string();
}

// 0 stands for no user interface or no entry point.
uint64_t TSteamSDK::GetSteamID() { return mUserInterface && mCalls->steamId ? mCalls->steamId(mUserInterface) : 0; }

// The client writes into a local array of full size first, so the caller's array receives just the
// entries that count. Entries beyond the returned count keep their old contents.
int32_t TSteamSDK::GetConnectedControllers(uint64_t* handles) {
  if (!mController || !mCalls->getControllers) return 0;
  uint64_t room[kSteamMaxControllers] = {};
  // The reported count is not taken at face value: 20 becomes 16 and -1 becomes 0, so the copy
  // loop stays inside both arrays.
  const int32_t count = ClampCount(mCalls->getControllers(mController, room), kSteamMaxControllers);
  for (int32_t i = 0; i < count; ++i) handles[i] = room[i];
  return count;
}

std::string TSteamSDK::GetStringForActionOrigin(int32_t origin) {
  return mController && mCalls->originString ? TextOrEmpty(mCalls->originString(mController, origin)) : "";
}

std::string TSteamSDK::GetGlyphForActionOrigin(int32_t origin) {
  return mController && mCalls->originGlyph ? TextOrEmpty(mCalls->originGlyph(mController, origin)) : "";
}

namespace {

// The origins of an action through one of the two origin calls, kept inside
// the caller's room.
int32_t ActionOrigins(steamabi::GetActionOrigins call, void* controller, uint64_t pad, uint64_t set,
                      uint64_t action, int32_t* origins) {
  // Here `controller` is the Steam interface pointer and `pad` the handle of one device. Either
  // the interface or the entry point being null gives 0 and leaves `origins` untouched.
  if (!controller || !call) return 0;
  int32_t room[kSteamMaxActionOrigins] = {};
  // The same clamp as for controllers, with room for 8: a reported 9 copies 8 origins.
  const int32_t count = ClampCount(call(controller, pad, set, action, room), kSteamMaxActionOrigins);
  for (int32_t i = 0; i < count; ++i) origins[i] = room[i];
  return count;
}

}  // namespace

int32_t TSteamSDK::GetDigitalActionOrigins(uint64_t controller, uint64_t actionSet, uint64_t action,
                                           int32_t* origins) {
  // Mind the two meanings of controller: mController is the interface, and the parameter
  // `controller` is the device handle, which arrives as `pad`.
  return ActionOrigins(mCalls->digitalOrigins, mController, controller, actionSet, action, origins);
}

int32_t TSteamSDK::GetAnalogActionOrigins(uint64_t controller, uint64_t actionSet, uint64_t action,
                                          int32_t* origins) {
  return ActionOrigins(mCalls->analogOrigins, mController, controller, actionSet, action, origins);
}

// This and the handle lookups below answer 0 when the interface or entry point is missing, so 0
// has to be read as no handle.
uint64_t TSteamSDK::GetCurrentActionSet(uint64_t controller) {
  return mController && mCalls->currentActionSet ? mCalls->currentActionSet(mController, controller) : 0;
}

uint64_t TSteamSDK::GetDigitalActionHandle(const std::string& name) {
  return mController && mCalls->digitalActionHandle ? mCalls->digitalActionHandle(mController, name.c_str()) : 0;
}

uint64_t TSteamSDK::GetAnalogActionHandle(const std::string& name) {
  return mController && mCalls->analogActionHandle ? mCalls->analogActionHandle(mController, name.c_str()) : 0;
}

uint64_t TSteamSDK::GetActionSetHandle(const std::string& name) {
  return mController && mCalls->actionSetHandle ? mCalls->actionSetHandle(mController, name.c_str()) : 0;
}

// Nothing is reported back: without the interface or entry point the request has no effect, and a
// caller can check with GetCurrentActionSet.
void TSteamSDK::ActivateActionSet(uint64_t controller, uint64_t actionSet) {
  if (mController && mCalls->activateActionSet) mCalls->activateActionSet(mController, controller, actionSet);
}

int32_t TSteamSDK::GetGamepadIndexForController(uint64_t controller) {
  // The fallback is -1 here and not 0 as for handles, because 0 can be an ordinary gamepad index.
  return mController && mCalls->gamepadIndex ? mCalls->gamepadIndex(mController, controller) : -1;
}

uint64_t TSteamSDK::GetControllerForGamepadIndex(int32_t index) {
  return mController && mCalls->controllerForIndex ? mCalls->controllerForIndex(mController, index) : 0;
}

TSteamAnalogActionData TSteamSDK::GetAnalogActionData(uint64_t controller, uint64_t action) {
  // The member defaults are the answer when the call is not available: mode 0, both axes 0 and
  // inactive.
  TSteamAnalogActionData data;
  if (mController && mCalls->analogData) {
    mCalls->analogData(mController, controller, action, &data.mode, &data.x, &data.y, &data.active);
  }
  return data;
}

TSteamDigitalActionData TSteamSDK::GetDigitalActionData(uint64_t controller, uint64_t action) {
  TSteamDigitalActionData data;
  // The client fills both flags through pointers; if the call is missing they stay false, so an
  // absent action reads as released and inactive.
  if (mController && mCalls->digitalData) mCalls->digitalData(mController, controller, action, &data.state, &data.active);
  return data;
}

TSteamMotionData TSteamSDK::GetMotionData(uint64_t controller) {
  TSteamMotionData data;
  if (!mController || !mCalls->motionData) return data;
  // One flat array of ten floats crosses the C boundary: 0 to 3 rotation, 4 to 6 acceleration, 7
  // to 9 velocity. Zeroing it first gives defined values even if the client writes nothing.
  float values[10] = {};
  mCalls->motionData(mController, controller, values);
  for (int i = 0; i < 4; ++i) data.rotation[i] = values[i];
  // Both vectors are filled in one pass from their own offsets; for i = 2 the sources are
  // values[6] and values[9].
  for (int i = 0; i < 3; ++i) {
    data.acceleration[i] = values[4 + i];
    data.velocity[i] = values[7 + i];
  }
  return data;
}

bool TSteamSDK::ShowBindingPanel(uint64_t controller) {
  return mController && mCalls->bindingPanel && mCalls->bindingPanel(mController, controller);
}

// True needs both a successful query and the unlocked flag, so an unknown name and a locked
// achievement look alike to the caller.
bool TSteamSDK::GetAchievement(const std::u16string& name) {
  if (!IsActive() || !mCalls->getAchievement) return false;
  bool unlocked = false;
  // The temporary from ToUtf8 lives until the end of the full expression, which covers the call.
  // Moving its c_str() into a variable beforehand would leave a dangling pointer.
  return mCalls->getAchievement(mUserStats, ToUtf8(name).c_str(), &unlocked) && unlocked;
}

// Setting changes the client's local state and Store sends it on, so both have to succeed. When
// setting fails, nothing is stored.
bool TSteamSDK::SetAchievement(const std::u16string& name) {
  if (!IsActive() || !mCalls->setAchievement || !mCalls->setAchievement(mUserStats, ToUtf8(name).c_str())) {
    return false;
  }
  return Store();
}

bool TSteamSDK::ClearAchievement(const std::u16string& name) {
  if (!IsActive() || !mCalls->clearAchievement || !mCalls->clearAchievement(mUserStats, ToUtf8(name).c_str())) {
    return false;
  }
  return Store();
}

// -1 stands for an inactive connection, a missing entry point or a failed query; 0 is a genuine
// value.
int32_t TSteamSDK::GetStat(const std::u16string& name) {
  if (!IsActive() || !mCalls->getStat) return -1;
  int32_t value = 0;
  return mCalls->getStat(mUserStats, ToUtf8(name).c_str(), &value) ? value : -1;
}

bool TSteamSDK::SetStat(const std::u16string& name, int32_t value) {
  if (!IsActive() || !mCalls->setStat) return false;
  // The setter's own answer is dropped on purpose of the cast, and the result reported to the
  // caller is that of Store alone.
  static_cast<void>(mCalls->setStat(mUserStats, ToUtf8(name).c_str(), value));
  return Store();
}

// With achievementsToo the client clears achievements along with the statistics. As in SetStat,
// the returned value is the outcome of Store.
bool TSteamSDK::ResetStats(bool achievementsToo) {
  if (!IsActive() || !mCalls->resetAllStats) return false;
  static_cast<void>(mCalls->resetAllStats(mUserStats, achievementsToo));
  return Store();
}

bool TSteamSDK::ShowWebPage(const std::u16string& url) {
  // The result depends on the friends interface alone: false lets a caller choose another way to
  // show the page.
  if (!mFriends) return false;
  if (mCalls->overlayToWebPage) mCalls->overlayToWebPage(mFriends, ToUtf8(url).c_str(), 0);
  return true;
}

void TSteamSDK::DeleteCloudFile(const std::u16string& path) {
  if (!mRemoteStorage) return;
  // NormalizePath works in place, hence the copy of the const parameter. The cloud name must be
  // spelled the same way as when the file was stored, or the client finds no match.
  std::u16string file = path;
  NormalizePath(file);
  // A missing entry point and a refused deletion end in the same warning, while a missing storage
  // interface returned silently above.
  if (!mCalls->fileDelete || !mCalls->fileDelete(mRemoteStorage, ToUtf8(file).c_str())) {
    PEL_LOG_WARNING(u"Delete savegame from steam cloud failed");
  }
}

void TSteamSDK::RunCallbacks() {
  if (mController && mCalls->controllerRunFrame) mCalls->controllerRunFrame(mController);
}

// ---------------------------------------------------------------- Galaxy

// The library calls a listener through its C record; the record leads back
// to the listener object.
class TGalaxyListener {
 public:
  // The back pointer is what Dispatch uses to find the object again, so it must be set before
  // Record() is handed out.
  TGalaxyListener() { mRecord.owner = this; }
  virtual ~TGalaxyListener() = default;
  // Copying is ruled out because a copied record would still carry the owner pointer of the source
  // object. The library also keeps the record's address, so a listener must stay where it was
  // created.
  TGalaxyListener(const TGalaxyListener&) = delete;
  TGalaxyListener& operator=(const TGalaxyListener&) = delete;
  // The pointer leads into this object and is valid just as long as the listener lives. Unregister
  // it before destroying the listener.
  galaxyabi::Listener* Record() { return &mRecord; }

 protected:
  // Receives the event codes unchanged; the meaning of both numbers depends on the listener type
  // under which the record was registered.
  virtual void OnEvent(int32_t what, int32_t value) = 0;

 private:
  // Extends the library's C record by the owner. The library sees only the base part, a single
  // function pointer.
  struct TRecord : galaxyabi::Listener {
    TRecord() { call = &Dispatch; }
    TGalaxyListener* owner = nullptr;
  };
  // Static, since a plain C function pointer cannot carry an object. The downcast holds because
  // each record given out by Record() is a TRecord.
  static void Dispatch(galaxyabi::Listener* self, int32_t what, int32_t value) {
    static_cast<TRecord*>(self)->owner->OnEvent(what, value);
  }
  TRecord mRecord;
};

// Remembers whether statistics have arrived. The library's events write the flag, and IsReady and
// StatisticsUsable read it, which holds back statistics calls until the data is there.
class TGalaxySDKUserStatsAndAchievementsRetrieveListener final : public TGalaxyListener {
 public:
  bool retrieved = false;

  void OnRetrieveSuccess() {
    PEL_LOG_INFO(u"Galaxy client: Achievements and Stats retrieved");
    retrieved = true;
  }
  void OnRetrieveFailure() {
    PEL_LOG_WARNING(u"Galaxy client: Achievements and Stats not retrieved");
    // A failure after an earlier success takes the permission back, so statistics calls are
    // refused again until the next success.
    retrieved = false;
  }

 protected:
  void OnEvent(int32_t what, int32_t) override {
    // 0 is success; any other code is handled as failure, not just 1.
    if (what == 0) {
      OnRetrieveSuccess();
    } else {
      OnRetrieveFailure();
    }
  }
};

namespace {

// Only logs the overlay's state. ShowWebPage asks the library for the state itself, so nothing
// depends on this listener having been called.
class TGalaxySDKOverlayInitListener final : public TGalaxyListener {
 public:
  void OnOverlayStateChanged(int32_t state) { PEL_LOG_INFO(u"GalaxyOverlay state: %d", state); }

 protected:
  void OnEvent(int32_t, int32_t value) override { OnOverlayStateChanged(value); }
};

// The factory as the library's C++ side exports it
// (galaxy::api::GalaxyFactory::CreateInstance()).
constexpr char16_t kGalaxyFactorySymbol[] = u"_ZN6galaxy3api13GalaxyFactory14CreateInstanceEv";

}  // namespace

struct TGalaxyEntryPoints {
  // Init tests this pointer before its first use. The entries below may be null one by one, and
  // each disables just the methods that need it.
  galaxyabi::Init init = nullptr;
  galaxyabi::GetError getError = nullptr;
  // getUser, getStats, getUtils and getRegistrar share one signature: instance in, part out.
  // Swapping two of them would therefore compile without complaint.
  galaxyabi::GetPart getUser = nullptr;
  galaxyabi::GetPart getStats = nullptr;
  galaxyabi::GetPart getUtils = nullptr;
  galaxyabi::GetPart getRegistrar = nullptr;
  galaxyabi::ProcessData processData = nullptr;
  galaxyabi::Shutdown shutdown = nullptr;
  galaxyabi::RegisterListener registerListener = nullptr;
  // Has the same type as registration and must be given the same type number and record to undo
  // it.
  galaxyabi::RegisterListener unregisterListener = nullptr;
  galaxyabi::RequestUserStatsAndAchievements requestStats = nullptr;
  galaxyabi::GetAchievement getAchievement = nullptr;
  galaxyabi::NameCall setAchievement = nullptr;
  galaxyabi::NameCall clearAchievement = nullptr;
  galaxyabi::StoreStatsAndAchievements storeStats = nullptr;
  galaxyabi::GetStatInt getStat = nullptr;
  galaxyabi::SetStatInt setStat = nullptr;
  galaxyabi::ResetStatsAndAchievements resetStats = nullptr;
  galaxyabi::GetOverlayState getOverlayState = nullptr;
  galaxyabi::ShowOverlayWithWebPage showWebPage = nullptr;
  galaxyabi::GetApps getApps = nullptr;
  galaxyabi::GetCurrentGameLanguage gameLanguage = nullptr;
};

TGalaxySDK::TGalaxySDK() : TGalaxySDK(TStandardPaths().GetDataDir(false)) {}

TGalaxySDK::TGalaxySDK(const std::u16string& libraryDir) : mCalls(std::make_unique<TGalaxyEntryPoints>()) {
  Load(libraryDir);
}

TGalaxySDK::~TGalaxySDK() {
  // No instance means that Init could not get past its first test, so no listener is registered
  // and the library can be unloaded. With an instance it stays loaded.
  if (!mInstance) {
    if (mLibrary) FreeDynamicLibrary(mLibrary);
    return;
  }
  // The overlay listener stays with the library, which stays loaded.
  if (mStatsListener && mRegistrar && mCalls->unregisterListener) {
    // The order matters: first unregister, then shut down, then destroy the listener. Destroying
    // it earlier would leave the library with a pointer to freed memory that it might still call.
    mCalls->unregisterListener(mRegistrar, galaxyabi::kStatsAndAchievementsRetrieve, mStatsListener->Record());
  }
  if (mCalls->shutdown) mCalls->shutdown(mInstance);
  mStatsListener.reset();
}

void TGalaxySDK::Load(const std::u16string& libraryDir) {
  mProgramDir = libraryDir;
  mLibraryPath = ClientLibraryPath(libraryDir, u"Galaxy");
  mLibrary = LoadClientLibrary(mLibraryPath, u"Loaded galaxy library.");
  if (!mLibrary) return;
  galaxyabi::CreateInstance create = nullptr;
  // Without the factory there can be no instance, so the other entry points are not looked up. The
  // log names it "GalaxyClient" instead of the mangled symbol.
  if (!LookUp(create, mLibrary, kGalaxyFactorySymbol, u"GalaxyClient", mLibraryPath)) return;
  TGalaxyEntryPoints& c = *mCalls;
  const std::u16string& path = mLibraryPath;
  // From here on a missing entry point is logged but does not stop the start; the results are
  // ignored and the pointers tested at each use.
  LookUp(c.init, mLibrary, u"Galaxy_Init", path);
  LookUp(c.getError, mLibrary, u"Galaxy_GetError", path);
  LookUp(c.getUser, mLibrary, u"Galaxy_User", path);
  LookUp(c.getStats, mLibrary, u"Galaxy_Stats", path);
  LookUp(c.getUtils, mLibrary, u"Galaxy_Utils", path);
  LookUp(c.getRegistrar, mLibrary, u"Galaxy_ListenerRegistrar", path);
  LookUp(c.processData, mLibrary, u"Galaxy_ProcessData", path);
  LookUp(c.shutdown, mLibrary, u"Galaxy_Shutdown", path);
  LookUp(c.registerListener, mLibrary, u"Galaxy_RegisterListener", path);
  LookUp(c.unregisterListener, mLibrary, u"Galaxy_UnregisterListener", path);
  LookUp(c.requestStats, mLibrary, u"Galaxy_RequestUserStatsAndAchievements", path);
  LookUp(c.getAchievement, mLibrary, u"Galaxy_GetAchievement", path);
  LookUp(c.setAchievement, mLibrary, u"Galaxy_SetAchievement", path);
  LookUp(c.clearAchievement, mLibrary, u"Galaxy_ClearAchievement", path);
  LookUp(c.storeStats, mLibrary, u"Galaxy_StoreStatsAndAchievements", path);
  LookUp(c.getStat, mLibrary, u"Galaxy_GetStatInt", path);
  LookUp(c.setStat, mLibrary, u"Galaxy_SetStatInt", path);
  LookUp(c.resetStats, mLibrary, u"Galaxy_ResetStatsAndAchievements", path);
  LookUp(c.getOverlayState, mLibrary, u"Galaxy_GetOverlayState", path);
  LookUp(c.showWebPage, mLibrary, u"Galaxy_ShowOverlayWithWebPage", path);
  // Fetched directly instead of through LookUp, so a library without the language query causes no
  // error lines.
  c.getApps = reinterpret_cast<galaxyabi::GetApps>(GetLibrarySymbol(mLibrary, u"Galaxy_Apps"));
  c.gameLanguage =
      reinterpret_cast<galaxyabi::GetCurrentGameLanguage>(GetLibrarySymbol(mLibrary, u"Galaxy_GetCurrentGameLanguage"));
  // Called after the table is filled, so a non-null mInstance implies that the lookups are done. A
  // null result leaves the library loaded until the destructor frees it.
  mInstance = create();
  if (!mInstance) PEL_LOG_INFO(u"Galaxy client not active.");
}

// Asks the library for the apps part at each call instead of keeping the pointer, so the answer
// follows the client's current state.
bool TGalaxySDK::HasAppsInterface() const {
  return mInstance && mCalls->getApps && mCalls->gameLanguage && mCalls->getApps(mInstance);
}

std::string TGalaxySDK::GetCurrentGameLanguage() {
  if (!HasAppsInterface()) return {};
  // The test above has established that both entry points exist.
  const char* language = mCalls->gameLanguage(mCalls->getApps(mInstance), 0);
  return language ? std::string(language) : std::string();
}

// Starts the client once: init, error check, parts, listeners, then the request for statistics.
// True means that this sequence was completed; the statistics arrive later, through the listener.
bool TGalaxySDK::Init(const std::u16string& clientId, const std::u16string& clientSecret) {
  TGalaxyEntryPoints& c = *mCalls;
  // A user or statistics part that is already held marks an earlier start, and a second one is
  // refused with false.
  if (!mInstance || mUser || mStats || !c.init) return false;
  c.init(mInstance, ToUtf8(clientId).c_str(), ToUtf8(clientSecret).c_str());
  // The init call returns nothing, so the library's error state is the sole sign of failure.
  if (CheckError()) return false;
  mUser = c.getUser ? c.getUser(mInstance) : nullptr;
  mStats = c.getStats ? c.getStats(mInstance) : nullptr;
  mUtils = c.getUtils ? c.getUtils(mInstance) : nullptr;
  // All three parts are required; leaving here means that no listener exists and no statistics
  // were requested.
  if (!mUser || !mStats || !mUtils) return false;
  mStatsListener = std::make_unique<TGalaxySDKUserStatsAndAchievementsRetrieveListener>();
  mRegistrar = c.getRegistrar ? c.getRegistrar(mInstance) : nullptr;
  if (mRegistrar && c.registerListener) {
    // Both listeners are registered before the statistics are requested, so that the answer finds
    // someone to receive it.
    c.registerListener(mRegistrar, galaxyabi::kStatsAndAchievementsRetrieve, mStatsListener->Record());
    // Owned by the library from here on: it may call it until it is gone.
    c.registerListener(mRegistrar, galaxyabi::kOverlayInitializationStateChange,
                       (new TGalaxySDKOverlayInitListener)->Record());
  }
  // The statistics are asked for as soon as the user is signed in; the
  // statistics listener reports the answer.
  if (c.requestStats) c.requestStats(mStats);
  return true;
}

// Without wantStatistics an instance is enough. With it, the answer after a completed Init is
// false until retrieval succeeds; before a listener exists there is nothing to wait for and the
// answer is true.
bool TGalaxySDK::IsReady(bool wantStatistics) const {
  if (!mInstance) return false;
  if (!wantStatistics) return true;
  return mStatsListener ? mStatsListener->retrieved : true;
}

// The common gate of the achievement and statistics methods. It is stricter than IsReady(true),
// which also answers true while no listener exists.
bool TGalaxySDK::StatisticsUsable() const { return mStats && mStatsListener && mStatsListener->retrieved; }

// Fetches the library's current error, logs it and returns true if its message differs from the
// last one recorded. An error that the library keeps reporting is thus logged once. The calls
// below return no success flag, so they rely on this check right after each of them.
bool TGalaxySDK::CheckError() {
  if (!mInstance || !mCalls->getError) return false;
  const char* name = nullptr;
  const char* message = nullptr;
  if (!mCalls->getError(mInstance, &name, &message)) return false;
  // Copied at once, because the library's text is valid only until its next call.
  const std::string text = message ? message : "";
  if (text == mLastError) return false;
  mLastError = text;
  if (gLogLevel >= 0) {
    LogMessage(0, u"Galaxy client: (%s) %s", FromUtf8(name ? name : "").c_str(), FromUtf8(text).c_str());
  }
  return true;
}

// Finishes a change to achievements or statistics. The error state is read before storing, so that
// the change's own error is not overwritten, and again afterwards. The store is attempted even if
// the change failed, but true needs both checks to come back clear.
bool TGalaxySDK::StoreAfter() {
  const bool changeFailed = CheckError();
  if (mCalls->storeStats) mCalls->storeStats(mStats);
  const bool storeFailed = CheckError();
  return !changeFailed && !storeFailed;
}

bool TGalaxySDK::GetAchievement(const std::u16string& name) {
  if (!StatisticsUsable() || !mCalls->getAchievement) return false;
  const bool unlocked = mCalls->getAchievement(mStats, ToUtf8(name).c_str());
  // CheckError stands first so that it runs for a locked achievement too; with the operands
  // swapped, its error would stay unrecorded.
  return !CheckError() && unlocked;
}

bool TGalaxySDK::SetAchievement(const std::u16string& name) {
  if (!StatisticsUsable() || !mCalls->setAchievement) return false;
  // Returns nothing; StoreAfter picks up a failure from the error state and then stores.
  mCalls->setAchievement(mStats, ToUtf8(name).c_str());
  return StoreAfter();
}

bool TGalaxySDK::ClearAchievement(const std::u16string& name) {
  if (!StatisticsUsable() || !mCalls->clearAchievement) return false;
  mCalls->clearAchievement(mStats, ToUtf8(name).c_str());
  return StoreAfter();
}

int32_t TGalaxySDK::GetStat(const std::u16string& name) {
  if (!StatisticsUsable() || !mCalls->getStat) return -1;
  const int32_t value = mCalls->getStat(mStats, ToUtf8(name).c_str());
  // The value is fetched before the check, since the error describes that very call. A new error
  // replaces whatever number came back by -1.
  return CheckError() ? -1 : value;
}

bool TGalaxySDK::SetStat(const std::u16string& name, int32_t value) {
  if (!StatisticsUsable() || !mCalls->setStat) return false;
  mCalls->setStat(mStats, ToUtf8(name).c_str(), value);
  return StoreAfter();
}

// Takes no achievementsToo switch as the Steam wrapper does, because the library's reset call has
// no such parameter.
bool TGalaxySDK::ResetStats() {
  if (!StatisticsUsable() || !mCalls->resetStats) return false;
  mCalls->resetStats(mStats);
  return StoreAfter();
}

bool TGalaxySDK::ShowWebPage(const std::u16string& url) {
  if (!mUtils || !mCalls->getOverlayState || !mCalls->showWebPage) return false;
  // Pages can be shown in one overlay state only. In any other the answer is false, so the caller
  // learns that nothing was opened.
  if (mCalls->getOverlayState(mUtils) != galaxyabi::kOverlayInitialized) return false;
  mCalls->showWebPage(mUtils, ToUtf8(url).c_str());
  return true;
}

void TGalaxySDK::ProcessData() {
  // Records an error left by earlier calls before the library runs its own work and its listeners.
  // One raised by that work is seen at the next check. CheckError copes with a missing instance
  // itself.
  static_cast<void>(CheckError());
  if (mInstance && mCalls->processData) mCalls->processData(mInstance);
}

// ---------------------------------------------------------------- Holder

namespace {

// Calls each store that is present and active, Steam first. Both calls are made, which matters for
// changes: each store gets them. The results are not combined; Galaxy's replaces Steam's. If Steam
// answers true and Galaxy false, the result is false, and with neither active it is `none`.
template <typename Result, typename SteamCall, typename GalaxyCall>
Result AskBoth(TSteamSDK* steam, TGalaxySDK* galaxy, Result none, SteamCall steamCall, GalaxyCall galaxyCall) {
  Result result = none;
  if (steam && steam->IsActive()) result = steamCall(*steam);
  if (galaxy && galaxy->IsActive()) result = galaxyCall(*galaxy);
  return result;
}

}  // namespace

bool TGameClientSDK::GetAchievement(const std::u16string& name) {
  return AskBoth(
      GetSteam(), GetGalaxy(), false, [&](TSteamSDK& s) { return s.GetAchievement(name); },
      [&](TGalaxySDK& g) { return g.GetAchievement(name); });
}

// One entry for both directions: `clear` selects the removing call in each wrapper.
bool TGameClientSDK::SetAchievement(const std::u16string& name, bool clear) {
  return AskBoth(
      GetSteam(), GetGalaxy(), false,
      [&](TSteamSDK& s) { return clear ? s.ClearAchievement(name) : s.SetAchievement(name); },
      [&](TGalaxySDK& g) { return clear ? g.ClearAchievement(name) : g.SetAchievement(name); });
}

// -1 is the answer with no active store, the same value the wrappers use for a failed query.
int32_t TGameClientSDK::GetStat(const std::u16string& name) {
  return AskBoth(
      GetSteam(), GetGalaxy(), -1, [&](TSteamSDK& s) { return s.GetStat(name); },
      [&](TGalaxySDK& g) { return g.GetStat(name); });
}

bool TGameClientSDK::SetStat(const std::u16string& name, int32_t value) {
  return AskBoth(
      GetSteam(), GetGalaxy(), false, [&](TSteamSDK& s) { return s.SetStat(name, value); },
      [&](TGalaxySDK& g) { return g.SetStat(name, value); });
}

// achievementsToo reaches Steam alone; Galaxy's reset takes no argument.
bool TGameClientSDK::ResetStats(bool achievementsToo) {
  return AskBoth(
      GetSteam(), GetGalaxy(), false, [&](TSteamSDK& s) { return s.ResetStats(achievementsToo); },
      [&](TGalaxySDK& g) { return g.ResetStats(); });
}
