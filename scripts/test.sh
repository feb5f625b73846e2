#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a few
# seconds each, then every test program of the release build. CTest's summary
# of that last run is the last thing printed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" --tests
mkdir -p "$root/build"

echo "== the floors of the core"
"$root/scripts/core-includes.sh" --check >"$root/build/core-includes.log" || {
  cat "$root/build/core-includes.log"; exit 1; }

echo "== core, simulator and platform tests under ASan and UBSan"
"$root/scripts/build.sh" asan >"$root/build/asan-build.log" 2>&1 || {
  tail -n 40 "$root/build/asan-build.log"; exit 1; }
if ! (cd "$root/build/asan" && ctest --output-on-failure -j"$(nproc)" --timeout 300) \
    >"$root/build/asan-ctest.log" 2>&1; then
  tail -n 60 "$root/build/asan-ctest.log"
  exit 1
fi
grep -E 'tests passed|tests failed' "$root/build/asan-ctest.log"

echo "== fuzzers"
"$root/fuzz/run.sh" "${QOR32_FUZZ_SECONDS:-5}"

echo "== release build"
"$root/scripts/build.sh" release
export QT_QPA_PLATFORM=offscreen
cd "$root/build/release"
ctest --output-on-failure -j"$(nproc)" --timeout 300
