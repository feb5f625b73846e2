#!/usr/bin/env bash
# qor32d's time export against a real chronyd: Debian's chrony package is
# unpacked, never installed, and chronyd runs with -x (it never touches the
# clock) in the foreground, once with "refclock SHM" and once with
# "refclock SOCK", each fed for SECONDS by qor32d on the virtual M12+
# receiver with --no-clock-set. From chrony's refclock log it prints the
# samples taken, chrony's selection of the source, and the median and 95th
# percentile of |offset|; qor32d's own pc-utc figures of the same seconds
# stand beside them.
#
#   bench/chrony-export.sh [SECONDS]      (default 120)
#
# Needs apt-get (for "apt-get download chrony"), dpkg, and a built qor32d
# (built here when missing; QOR32D=path uses another). Not part of the tests.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-120}
qor32d=${QOR32D:-$root/build/release/qor32d}
if [ ! -x "$qor32d" ]; then
  bash "$root/scripts/build.sh" release >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qor32-chrony.XXXXXX")
pids=()
made_segment=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$made_segment" ]; then ipcrm -M "$made_segment" 2>/dev/null || true; fi
}
trap cleanup EXIT

# --- chrony, unpacked -----------------------------------------------------------
(cd "$work" && apt-get download chrony >/dev/null 2>"$work/apt.log") || {
  echo "apt-get download chrony failed:" >&2
  cat "$work/apt.log" >&2
  exit 1
}
dpkg -x "$work"/chrony_*.deb "$work/chrony"
chronyd=$work/chrony/usr/sbin/chronyd
chronyc=$work/chrony/usr/bin/chronyc
echo "chrony: $("$chronyd" --version | head -1)"
echo "qor32d: $qor32d"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# A shared-memory unit nobody uses: the key of unit u is 0x4E545030 + u.
shm_unit=""
for u in $(shuf -i 16-250 -n 40); do
  key=$(printf '0x%08x' $((0x4E545030 + u)))
  if ! ipcs -m | awk '{print $1}' | grep -qi "^$key$"; then shm_unit=$u; break; fi
done
[ -n "$shm_unit" ] || { echo "no free shared-memory unit" >&2; exit 1; }

wait_for() {  # seconds, command...
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}

# |x| of the 7th column (raw offset) of chrony's refclock log lines that are
# samples (the lines of its median filter have "-" in the 4th).
summarise() {  # name, refclocks.log, qor32d.out
  local name=$1 log=$2 out=$3
  local offsets=$work/$name.offsets
  awk '$3 == "GPS" && $4 != "-" { x = $7 + 0; if (x < 0) x = -x; printf "%.9f\n", x }' "$log" | sort -g >"$offsets"
  local n
  n=$(wc -l <"$offsets")
  echo "== refclock $name"
  echo "samples taken: $n in $seconds s"
  if [ "$n" -gt 0 ]; then
    awk -v n="$n" '
      { v[NR] = $1 }
      END {
        m = v[int((n + 1) / 2)]; p = v[int(n * 0.95 + 0.999999)]; if (p == "") p = v[n]
        printf "|offset| median %.3f ms, 95th percentile %.3f ms, largest %.3f ms\n", m * 1e3, p * 1e3, v[n] * 1e3
      }' "$offsets"
  fi
  echo "chrony's selection:"
  sed -n '1,2p;/GPS/p' "$work/$name.sources" | sed 's/^/  /'
  # qor32d: PC minus UTC at each exported edge, as it printed it.
  awk '/ pps  / { for (i = 1; i < NF; i++) if ($i == "pc-utc") { x = $(i + 1) + 0; if (x < 0) x = -x; print x } }' \
    "$out" | sort -g >"$work/$name.qor32"
  local q
  q=$(wc -l <"$work/$name.qor32")
  if [ "$q" -gt 0 ]; then
    awk -v n="$q" '{ v[NR] = $1 } END {
      printf "qor32d pc-utc at the same edges: %d seconds, |median| %.3f ms, 95th percentile %.3f ms\n",
        n, v[int((n + 1) / 2)], v[int(n * 0.95 + 0.999999)] }' "$work/$name.qor32"
  fi
}

run() {  # shm | sock
  local mode=$1 dir=$work/$1
  # chronyd keeps its command socket only in a directory closed to others.
  mkdir -m 0700 -p "$dir"
  mkdir -p "$dir/log"
  local refclock export
  if [ "$mode" = shm ]; then
    refclock="refclock SHM $shm_unit refid GPS precision 1e-7 poll 2"
    export="Shm%20Enabled=1
Shm%20Unit=$shm_unit
Socket%20Enabled=0"
  else
    refclock="refclock SOCK $dir/qor32.sock refid GPS poll 2"
    export="Shm%20Enabled=0
Socket%20Enabled=1
Socket%20Path=$dir/qor32.sock"
  fi
  cat >"$dir/chrony.conf" <<EOF
user $(id -un)
pidfile $dir/chronyd.pid
driftfile $dir/drift
logdir $dir/log
log refclocks
port 0
cmdport 0
bindcmdaddress $dir/chronyd.sock
$refclock
EOF
  cat >"$dir/qor32.ini" <<EOF
[Time%20Sync]
Time%20Sync%20Mode=0
Time%20Sync%20Delta=0

[Time%20Export]
$export
EOF
  local start_chronyd=("$chronyd" -x -d -f "$dir/chrony.conf")
  local start_qor32d=("$qor32d" --simulate=M12+ --no-clock-set --settings "$dir/qor32.ini" --seconds $((seconds + 40)))
  if [ "$mode" = shm ]; then
    # qor32d makes the segment owner-only; chronyd then attaches to it.
    "${start_qor32d[@]}" >"$dir/qor32d.out" 2>&1 &
    pids+=($!)
    local key
    key=$(printf '0x%08x' $((0x4E545030 + shm_unit)))
    wait_for 30 bash -c "ipcs -m | awk '{print \$1}' | grep -qi '^$key\$'" || { echo "no segment" >&2; exit 1; }
    made_segment=$key
    "${start_chronyd[@]}" >"$dir/chronyd.log" 2>&1 &
    pids+=($!)
  else
    # chronyd makes the socket; qor32d sends to it.
    "${start_chronyd[@]}" >"$dir/chronyd.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -S "$dir/qor32.sock" || { echo "chronyd made no socket" >&2; cat "$dir/chronyd.log" >&2; exit 1; }
    "${start_qor32d[@]}" >"$dir/qor32d.out" 2>&1 &
    pids+=($!)
  fi
  # The receiver is found and locks first; the measurement is the seconds
  # after chronyd's first sample.
  wait_for 60 bash -c "grep -q ' GPS ' '$dir/log/refclocks.log' 2>/dev/null" || {
    echo "chronyd took no sample:" >&2; tail -5 "$dir/chronyd.log" "$dir/qor32d.out" >&2; exit 1; }
  local first_line
  first_line=$(wc -l <"$dir/qor32d.out")
  sleep "$seconds"
  "$chronyc" -h "$dir/chronyd.sock" -n sources >"$work/$mode.sources" 2>&1 || true
  stop_all
  if [ "$mode" = shm ]; then ipcrm -M "$made_segment" 2>/dev/null || true; made_segment=""; fi
  tail -n +"$first_line" "$dir/qor32d.out" >"$dir/qor32d.measured"
  summarise "$mode" "$dir/log/refclocks.log" "$dir/qor32d.measured"
}

run shm
run sock
echo "(work files in $work)"
