#!/usr/bin/env bash
# Installs what is missing, builds, and starts Qor32. Extra arguments go to
# the program (for example --simulate).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" --run
"$root/scripts/build.sh" release >&2
exec "$root/build/release/qor32" "$@"
