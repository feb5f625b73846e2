#!/usr/bin/env bash
# The includes between the folders of src/core, as "from -> to  count" lines
# and a total. With --check it also holds the floors: no file of the ground
# floor (model/) includes a file of another core folder, and only files of
# the engine's folder include the engine. Exits 1 when one does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
core="$root/src/core"
cd "$core"
folders=$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)

edges=$(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort | while read -r file; do
  from=${file%%/*}
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" | while read -r target; do
    to=${target%%/*}
    if [ "$to" != "$target" ] && [ "$to" != "$from" ] && [ -e "$target" ]; then
      printf '%s %s %s %s\n' "$from" "$to" "$file" "$target"
    fi
  done
done)

printf '%s\n' "$edges" | awk 'NF { n[$1 " -> " $2]++; total++ }
  END { for (k in n) printf "%-24s %3d\n", k, n[k] | "sort"; close("sort"); printf "%-24s %3d\n", "total", total }'

[ "${1:-}" = "--check" ] || exit 0
status=0
if [ -d model ]; then
  upward=$(printf '%s\n' "$edges" | awk '$1 == "model" { print "  " $3 " includes " $4 }')
  if [ -n "$upward" ]; then
    echo "the ground floor includes other folders of the core:"; echo "$upward"; status=1
  fi
fi
engine_folder=$(dirname "$(find . -name ReceiverEngine.h -printf '%P\n' | head -n1)")
outside=$(grep -rl --include='*.h' --include='*.cpp' 'ReceiverEngine\.h' . | sed 's|^\./||' \
          | grep -v "^$engine_folder/" || true)
if [ -n "$outside" ]; then
  echo "files outside $engine_folder/ include the engine:"; echo "$outside" | sed 's/^/  /'; status=1
fi
exit $status
