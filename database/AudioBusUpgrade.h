// The interface through which the project-data upgrade rebuilds audio-bus
// settings. The bus graph belongs to the sound subsystem, which sits above
// the database; it fills the audioBusUpgrader slot of the services record
// (foundation/Services.h). Without one the upgrade leaves the settings texts
// as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/Link.h"

class TPellucineObject;

class TAudioBusUpgrader {
 public:
  virtual ~TAudioBusUpgrader() = default;
  // Builds the bus graph node of one AudioBusses object (an empty settings
  // text first receives its type's default, written into the object) and
  // writes the node back: its settings text (UTF-8, stored quote form) and
  // the objects it refers to, in the writer's order. False, with the object
  // left as it was apart from that default, when no node can be built.
  virtual bool RebuildSettings(TPellucineObject& bus, std::string& settingsUtf8, std::vector<TLink>& objects) = 0;
};
