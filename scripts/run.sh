#!/usr/bin/env bash
# Installs what is needed, builds the release tree and runs the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DPEL_BUILD_TESTS=OFF
exec "$root/build/release/tools/peltool/peltool" "${@:-version}"
