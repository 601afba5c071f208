// The services record the tool installs before it loads game data, so that
// loading behaves as in the player: the storage layer's project readers and
// clipboard text forms, and the mixer-graph rebuild that the upgrade of older
// audio-bus settings calls. The tool has no script host and no game control;
// those slots stay empty.
#pragma once

void InstallGameDataServices();
