#include "GameServices.h"

#include "sound/graph/DatabaseBusAdapter.h"
#include "storage/ProjectLoad.h"

void InstallGameDataServices() {
  InstallProjectLoader();
  soundengine::InstallDatabaseBusUpgrader();
}
