#!/usr/bin/env bash
# Configures (once) and builds the project in build/<kind>; ninja rebuilds only
# what changed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-release}
shift || true
dir="$root/build/$kind"
case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Debug -DQOR32_SANITIZE=ON -DQOR32_CORE_ONLY=ON) ;;
  *) echo "unknown build kind $kind" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" "$@"
fi
cmake --build "$dir" -- -j"$(nproc)"
