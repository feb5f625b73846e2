#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. CTest's summary is
# the last thing printed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" --tests
"$root/scripts/build.sh" release
export QT_QPA_PLATFORM=offscreen
cd "$root/build/release"
ctest --output-on-failure -j"$(nproc)" --timeout 300
