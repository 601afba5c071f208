// Bringing loaded project data and savegame data up to the current data
// version 199.
#pragma once

#include <cstdint>

#include "database/DataVersion.h"

class TPellucine;

inline constexpr int32_t kLowestProjectDataVersion = 99;

// Converts a game database that a reader filled from a file of data version
// `version` (the schema built for it and for 199) into the shape of 199. The
// per-load passes run for every version; `skipSecondGroup` leaves out the
// mirrored animations, pause floors and the first-character check. False
// for data older than 99 (nothing changed) and for a game with scenes but no
// first character (the earlier steps stay applied).
bool UpgradeProjectData(TPellucine& db, int32_t version, bool skipSecondGroup);

// Gives the fields that savegames after `version` added their start values.
// Always true.
bool UpgradeSavegameData(TPellucine& db, int32_t version);
