// The services the player installs at start-up that the data readers call:
// the project loader and clipboard texts (storage) and the audio-bus upgrade
// (sound), so that loads and upgrades run as in the game.
#pragma once

#include "foundation/Services.h"
#include "sound/graph/DatabaseBusAdapter.h"
#include "storage/StorageServices.h"

namespace fuzz {

inline void InstallPlayerServices() {
  static const bool done = [] {
    TServices services;
    AddStorageServices(services);
    soundengine::AddSoundServices(services);
    InstallServices(services);
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
