// What the tool installs before it loads game data, so that loading behaves as
// in the player: the project readers, and the mixer-graph rebuild that the
// upgrade of older audio-bus settings calls.
#pragma once

void InstallGameDataServices();
