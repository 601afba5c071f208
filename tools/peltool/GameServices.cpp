/*
 * Fills a local services record from the storage and sound layers, then installs it.
 */
#include "GameServices.h"

#include "foundation/Services.h"
#include "sound/graph/DatabaseBusAdapter.h"
#include "storage/StorageServices.h"

void InstallGameDataServices() {
  TServices services;
  AddStorageServices(services);
  soundengine::AddSoundServices(services);
  InstallServices(services);
}
