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
  # -O1, as the sanitizers' own documentation advises: an unoptimised build
  # runs the long tests (the simulated week of faults) far slower.
  asan)    args=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DQOR32_SANITIZE=ON -DQOR32_CORE_ONLY=ON) ;;
  *) echo "unknown build kind $kind" >&2; exit 2 ;;
esac
# A compiler cache, where the machine has one, makes a fresh clone's build
# and a switch between branches cheap; the build is the same without it.
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" "$@"
fi
cmake --build "$dir" -- -j"$(nproc)"
