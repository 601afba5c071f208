/*
 * Holds the process-wide upgrader pointer, null until set and never deleted here.
 */
#include "database/AudioBusUpgrade.h"

namespace {
TAudioBusUpgrader* gAudioBusUpgrader = nullptr;
}

void SetAudioBusUpgrader(TAudioBusUpgrader* upgrader) { gAudioBusUpgrader = upgrader; }
TAudioBusUpgrader* GetAudioBusUpgrader() { return gAudioBusUpgrader; }
