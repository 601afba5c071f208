#!/usr/bin/env bash
# Installs what is needed, builds the release tree and starts the player in a
# window: on the demo game, or on the game package and options given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DPEL_BUILD_TESTS=OFF
release="$root/build/release"
if [ $# -eq 0 ]; then
  set -- -w "$release/demo/demo.pel"
fi
exec "$release/tools/pelplayer/pelplayer" "$@"
