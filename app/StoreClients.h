// The store-client holder of the master control: the Steam and GOG Galaxy
// wrappers. Neither client library exists on this platform, so both wrappers
// stay inactive: the per-frame update asks and does nothing.
#pragma once

#include <memory>

class TSteamSDK {
 public:
  bool IsActive() const { return false; }
  void RunCallbacks() {}
};

class TGalaxySDK {
 public:
  bool IsActive() const { return false; }
  void ProcessData() {}
};

class TGameClientSDK {
 public:
  TGameClientSDK() : mSteam(std::make_unique<TSteamSDK>()), mGalaxy(std::make_unique<TGalaxySDK>()) {}
  virtual ~TGameClientSDK() {
    mSteam.reset();
    mGalaxy.reset();
  }
  TSteamSDK* GetSteam() const { return mSteam.get(); }
  TGalaxySDK* GetGalaxy() const { return mGalaxy.get(); }

 private:
  std::unique_ptr<TSteamSDK> mSteam;
  std::unique_ptr<TGalaxySDK> mGalaxy;
};
