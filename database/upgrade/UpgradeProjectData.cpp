/*
 * Runs the upgrade steps in ascending version order on one database, with the per-load passes
 * between the steps up to 173 and those from 180, and returns false early on too-old data, a
 * missing Game or failed passes.
 */
#include "database/upgrade/UpgradeProjectData.h"

#include "database/Pellucine.h"
#include "database/internal/UpgradeSteps.h"
#include "foundation/Log.h"

bool UpgradeProjectData(TPellucine& db, int32_t version, bool skipSecondGroup) {
  using namespace pel_upgrade;
  if (version < kLowestProjectDataVersion) {
    PEL_LOG_ERROR(
        u"only games in Version >= 99 are supported... (please convert your game from 2.x to 3.0 with the "
        u"converter tool)");
    return false;
  }
  if (!Game(db)) return false;
  RunSteps100To107(db, version);
  RunSteps108To114(db, version);
  RunSteps115To149(db, version);
  RunSteps151To173(db, version);
  if (!RunPerLoadPasses(db, skipSecondGroup)) return false;
  RunSteps180To199(db, version);
  EnsureVolumeBuses(db);
  return true;
}
