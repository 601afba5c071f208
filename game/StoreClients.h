// The store-client holder of the master control and its two wrappers, one
// for the Steam client library and one for the GOG Galaxy client library.
// Each wrapper loads its library at run time from the program directory
// ("libsteam_api.so", "libGalaxy.so"); without the file it stays inactive
// and silent, so the player runs unchanged without the stores. They give the
// game's scripts achievements, integer statistics and a web page in the
// store's overlay; the Steam wrapper also deletes savegames from the cloud
// storage, and both run their per-frame step from the per-frame update.
//
// The holder owns both wrappers; a wrapper owns its entry-point table and
// listeners, never the library, which stays loaded once a client runs (the
// library may still hold callbacks into the player). Which directory the
// libraries come from is the program's, or the one the constructor is given
// (tests), never a path from game data.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/ScriptStoreClients.h"

struct TSteamEntryPoints;
struct TGalaxyEntryPoints;
class TGalaxySDKUserStatsAndAchievementsRetrieveListener;

class TSteamSDK : public TScriptSteamClient {
 public:
  // Loads the library from the program directory, or from `libraryDir`.
  TSteamSDK();
  explicit TSteamSDK(const std::u16string& libraryDir);
  virtual ~TSteamSDK();
  TSteamSDK(const TSteamSDK&) = delete;
  TSteamSDK& operator=(const TSteamSDK&) = delete;

  // The user-statistics interface was obtained.
  bool IsActive() const { return mUserStats != nullptr; }
  bool GetAchievement(const std::u16string& name);
  // Set or clear, then store; the store's result (false when inactive or the
  // change failed).
  bool SetAchievement(const std::u16string& name);
  bool ClearAchievement(const std::u16string& name);
  // -1 when inactive or the read fails.
  int32_t GetStat(const std::u16string& name);
  bool SetStat(const std::u16string& name, int32_t value);
  bool ResetStats(bool achievementsToo);
  // True whenever the friends interface exists.
  bool ShowWebPage(const std::u16string& url);
  void DeleteCloudFile(const std::u16string& path);
  // The per-frame step: the controller interface's frame.
  void RunCallbacks();

  // For the Lua steam library; null when not obtained.
  void* GetControllerInterface() const { return mController; }
  void* GetAppsInterface() const { return mApps; }

  // The scripts' calls (game/ScriptStoreClients.h).
  bool HasControllerInterface() const override { return mController != nullptr; }
  bool HasAppsInterface() const override { return mApps != nullptr; }
  bool HasUserInterface() const override { return mUserInterface != nullptr; }
  std::string GetCurrentGameLanguage() override;
  uint64_t GetSteamID() override;
  int32_t GetConnectedControllers(uint64_t* handles) override;
  std::string GetStringForActionOrigin(int32_t origin) override;
  std::string GetGlyphForActionOrigin(int32_t origin) override;
  int32_t GetDigitalActionOrigins(uint64_t controller, uint64_t actionSet, uint64_t action,
                                  int32_t* origins) override;
  int32_t GetAnalogActionOrigins(uint64_t controller, uint64_t actionSet, uint64_t action, int32_t* origins) override;
  uint64_t GetCurrentActionSet(uint64_t controller) override;
  uint64_t GetDigitalActionHandle(const std::string& name) override;
  uint64_t GetAnalogActionHandle(const std::string& name) override;
  uint64_t GetActionSetHandle(const std::string& name) override;
  void ActivateActionSet(uint64_t controller, uint64_t actionSet) override;
  int32_t GetGamepadIndexForController(uint64_t controller) override;
  uint64_t GetControllerForGamepadIndex(int32_t index) override;
  TSteamAnalogActionData GetAnalogActionData(uint64_t controller, uint64_t action) override;
  TSteamDigitalActionData GetDigitalActionData(uint64_t controller, uint64_t action) override;
  TSteamMotionData GetMotionData(uint64_t controller) override;
  bool ShowBindingPanel(uint64_t controller) override;
  const std::u16string& GetLibraryPath() const { return mLibraryPath; }

 private:
  void Load(const std::u16string& libraryDir);
  bool Initialize();
  bool Store();

  std::u16string mLibraryPath;
  void* mLibrary = nullptr;
  std::unique_ptr<TSteamEntryPoints> mCalls;
  int32_t mPipe = -1;
  int32_t mUser = -1;
  void* mController = nullptr;
  void* mApps = nullptr;
  void* mClient = nullptr;
  void* mUserInterface = nullptr;
  void* mUserStats = nullptr;
  void* mRemoteStorage = nullptr;
  void* mFriends = nullptr;
};

class TGalaxySDK : public TScriptGalaxyClient {
 public:
  TGalaxySDK();
  explicit TGalaxySDK(const std::u16string& libraryDir);
  virtual ~TGalaxySDK();
  TGalaxySDK(const TGalaxySDK&) = delete;
  TGalaxySDK& operator=(const TGalaxySDK&) = delete;

  // The client instance exists.
  bool IsActive() const { return mInstance != nullptr; }
  // Signs the client in with the game's credentials; false without an
  // instance, on a client error, or when it was initialised already.
  bool Init(const std::u16string& clientId, const std::u16string& clientSecret);
  // With `wantStatistics`, whether the statistics have been retrieved (true
  // before Init asked for them).
  bool IsReady(bool wantStatistics) const;
  // Init obtained the statistics interface.
  bool HasStatistics() const { return mStats != nullptr; }
  bool GetAchievement(const std::u16string& name);
  bool SetAchievement(const std::u16string& name);
  bool ClearAchievement(const std::u16string& name);
  int32_t GetStat(const std::u16string& name);
  bool SetStat(const std::u16string& name, int32_t value);
  bool ResetStats();
  bool ShowWebPage(const std::u16string& url);
  // A new client error: logged once per distinct message.
  bool CheckError();
  // The per-frame step: the error check, then the client's data processing.
  void ProcessData();
  void* GetInstance() const { return mInstance; }

  // The scripts' language query (game/ScriptStoreClients.h).
  bool HasAppsInterface() const override;
  std::string GetCurrentGameLanguage() override;

 private:
  void Load(const std::u16string& libraryDir);
  bool StatisticsUsable() const;
  bool StoreAfter();

  std::u16string mLibraryPath;
  std::u16string mProgramDir;
  void* mLibrary = nullptr;
  std::unique_ptr<TGalaxyEntryPoints> mCalls;
  void* mInstance = nullptr;
  void* mUser = nullptr;
  void* mStats = nullptr;
  void* mUtils = nullptr;
  void* mRegistrar = nullptr;
  std::unique_ptr<TGalaxySDKUserStatsAndAchievementsRetrieveListener> mStatsListener;
  std::string mLastError;
};

class TGameClientSDK {
 public:
  TGameClientSDK() : mSteam(std::make_unique<TSteamSDK>()), mGalaxy(std::make_unique<TGalaxySDK>()) {}
  // Both libraries from `libraryDir` (tests).
  explicit TGameClientSDK(const std::u16string& libraryDir)
      : mSteam(std::make_unique<TSteamSDK>(libraryDir)), mGalaxy(std::make_unique<TGalaxySDK>(libraryDir)) {}
  virtual ~TGameClientSDK() {
    mSteam.reset();
    mGalaxy.reset();
  }
  TSteamSDK* GetSteam() const { return mSteam.get(); }
  TGalaxySDK* GetGalaxy() const { return mGalaxy.get(); }

  // The scripts' achievements and statistics: the Steam wrapper when it is
  // active, then the Galaxy wrapper when it is active, the later answer
  // winning; false (-1) when neither is active.
  bool GetAchievement(const std::u16string& name);
  bool SetAchievement(const std::u16string& name, bool clear);
  int32_t GetStat(const std::u16string& name);
  bool SetStat(const std::u16string& name, int32_t value);
  bool ResetStats(bool achievementsToo);

 private:
  std::unique_ptr<TSteamSDK> mSteam;
  std::unique_ptr<TGalaxySDK> mGalaxy;
};
