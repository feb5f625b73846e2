#!/bin/sh
# Builds the fuzz targets (the framers, the decoders, the trace loader, the
# gpsd server's requests, the history file reader and the fault schedule
# reader) in build/fuzz and
# runs each for the given number of seconds (default 20), printing how many
# inputs each executed.
# Exits non-zero when a target finds a fault; the input is kept in
# build/fuzz/artifacts.
set -eu

seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
captures="$root/tests/data/captures"
[ -d "$captures" ] || { echo "fuzz/run.sh: the captures folder $captures is missing" >&2; exit 1; }

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -- -j2 >/dev/null

# Two stored forms of the traces: schema 2 with a few learned points, and
# schema 1 with an empty horizon line (flag 0 for each of 180 points).
seed_traces() {
  printf 'AZEL\001\000\264\000\000\000' >"$1/seed-schema1"
  head -c 180 /dev/zero >>"$1/seed-schema1"
  printf '\264\000\000\000' >>"$1/seed-schema1"
  head -c 180 /dev/zero >>"$1/seed-schema1"
  {
    printf 'AZEL\002\000'
    for series in 1 2 3 4; do
      printf '\264\000\000\000'
      printf '\001\000\000\000\000\000\000\340\077'   # 0.5
      head -c 179 /dev/zero
    done
  } >"$1/seed-schema2"
}

mkdir -p "$build/artifacts"
status=0
for target in fuzz_frame_text fuzz_frame_oncore fuzz_frame_cmc fuzz_decode_oncore fuzz_decode_nmea \
              fuzz_decode_cmc fuzz_horizon_traces fuzz_gpsd_request fuzz_history_file fuzz_fault_schedule; do
  case $target in
    fuzz_frame_*) framer=${target#fuzz_frame_}; corpus="$build/corpus/$framer" ;;
    *) framer=""; corpus="$build/corpus/$target" ;;
  esac
  mkdir -p "$corpus"
  # Seed the framers with the real captures, whole (first byte 0) and in
  # small chunks. The Oncore decoder target builds its messages from the
  # input; the NMEA and CMC ones take the captures of their protocol after
  # their state bytes (model, flags, interface type; CMC: stream mode). The
  # trace loader starts from a stored form of each schema.
  if [ -n "$framer" ] && [ -d "$captures" ]; then
    for capture in "$captures"/*.log; do
      base=$(basename "$capture" .log)
      [ -f "$corpus/seed-$base" ] || { printf '\000'; cat "$capture"; } >"$corpus/seed-$base"
      [ -f "$corpus/seed-$base-cut" ] || { printf '\003\006\377\000'; cat "$capture"; } >"$corpus/seed-$base-cut"
    done
  fi
  if [ "$target" = fuzz_horizon_traces ] && [ ! -f "$corpus/seed-schema2" ]; then
    seed_traces "$corpus"
  fi
  # The requests of gpsd's clients as they send them.
  if [ "$target" = fuzz_gpsd_request ] && [ ! -f "$corpus/seed-watch" ]; then
    printf '?WATCH={"enable":true,"json":true,"nmea":true,"raw":1,"pps":true};\n?POLL;\n' >"$corpus/seed-watch"
    printf '?VERSION;?DEVICES;\n?DEVICE={"path":"/dev/ttyS0","bps":4800}\n&/dev/ttyS0=4040\n' >"$corpus/seed-device"
  fi
  # A history of a few records built by the target (first byte 0), and a
  # header cut short, as a crash leaves a new file (first byte 1).
  if [ "$target" = fuzz_history_file ] && [ ! -f "$corpus/seed-built" ]; then
    { printf '\000\200\260\025\153\000\000\000\000'
      printf '\001\003\003\010\000\000\000\350\003\000\000\000\000\000\000'
      printf '\000\001\074\000\000\000\000\000\000\000\000\000\000'; } >"$corpus/seed-built"
    printf '\001QOR32TQH\001\000\100\000\100\000' >"$corpus/seed-torn"
  fi
  # Schedules as users write them.
  if [ "$target" = fuzz_fault_schedule ] && [ ! -f "$corpus/seed-week" ]; then
    printf 'drop=every 12h for 5s, mute=every 12h from 3h for 30s, power=every 12h from 6h for 5s, step=every 12h from 9h by 1s for 60s, noise=every 1h, badsum=every 1h from 20m, nopps=every 1h from 40m' >"$corpus/seed-week"
    printf 'seed=5, drop=3/d for 5s, mute=3/d for 30s, badsum=0.5%%, nopps=1/h, jitter=50 ns, leap=2026-12-31 -1 notice 2d' >"$corpus/seed-random"
  fi
  if [ -d "$captures" ]; then
    case $target in
      fuzz_decode_nmea)
        for base in garmin15x ublox-lea-4s sirfstarv-nmea; do
          [ -f "$captures/$base.log" ] || continue
          [ -f "$corpus/seed-$base" ] || { printf '\000\003\002'; cat "$captures/$base.log"; } >"$corpus/seed-$base"
          [ -f "$corpus/seed-$base-motorola" ] ||
            { printf '\012\201\000'; cat "$captures/$base.log"; } >"$corpus/seed-$base-motorola"
        done ;;
      fuzz_decode_cmc)
        [ -f "$captures/superstar2.log" ] && [ ! -f "$corpus/seed-superstar2" ] &&
          { printf '\017\003\000\001'; cat "$captures/superstar2.log"; } >"$corpus/seed-superstar2" ;;
    esac
  fi
  dict=""
  [ -n "$framer" ] && [ -f "$root/fuzz/$framer.dict" ] && dict="-dict=$root/fuzz/$framer.dict"
  [ "$target" = fuzz_decode_nmea ] && dict="-dict=$root/fuzz/decode_nmea.dict"
  [ "$target" = fuzz_gpsd_request ] && dict="-dict=$root/fuzz/gpsd_request.dict"
  [ "$target" = fuzz_fault_schedule ] && dict="-dict=$root/fuzz/fault_schedule.dict"
  log="$build/$target.log"
  if "$build/$target" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
       -artifact_prefix="$build/artifacts/$target-" $dict "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} executions in ${seconds} s"
  else
    echo "$target: FAILED (see $log)"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
