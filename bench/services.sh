#!/usr/bin/env bash
# Host services through the bridge against doing the same work directly.
#   SQL: 1,000 single INSERTs, then one SELECT of 10,000 rows, from a page in
#        Chromium through the loopback test front, against the SQLite C API in
#        one process (and, for reading, through DatabasePools without the
#        bridge). sql-ratio = bridge time / direct time.
#   Shell: a program printing 100,000 lines spawned through "exec-ps", lines
#        counted as they reach the page, against `seq | cat > /dev/null`.
#        shell-ratio = cat's lines per second / ours.
# Prints `name: value` lines; the last is `ratio: <sql-ratio>`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${TAVRIN_BUILD:-build/cmake}")
front="$build/host/tavrin-testfront"
direct="$build/host/services/tavrin-bench-sql-direct"
inserts=${INSERTS:-1000}
rows=${ROWS:-10000}
lines=${LINES:-100000}
for exe in "$front" "$direct" "$build/host/tavrin-ps"; do
  [[ -x $exe ]] || { echo "bench-services: $exe is not built (make build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The host keeps its database under the XDG config folder: a private one here.
# The disk's commit times drift; the direct runs before and after the bridge run are averaged.
mkdir -p "$work/before" "$work/after"
"$direct" "$work/before" "$inserts" "$rows" >"$work/direct-before.txt"
XDG_CONFIG_HOME="$work/config" node bench/services-client.mjs "$front" "$inserts" "$rows" "$lines" | tee "$work/bridge.txt"
"$direct" "$work/after" "$inserts" "$rows" >"$work/direct-after.txt"
awk -F': ' '{sum[$1] += $2; n[$1]++; if (!($1 in seen)) {seen[$1] = 1; order[++k] = $1}}
  END {for (i = 1; i <= k; i++) printf "%s: %.1f\n", order[i], sum[order[i]] / n[order[i]]}' \
  "$work/direct-before.txt" "$work/direct-after.txt" | tee "$work/direct.txt"

value() { awk -F': ' -v k="$1" '$1 == k {print $2}' "$2"; }
bridge_ms=$(awk -v a="$(value bridge_insert_ms "$work/bridge.txt")" -v b="$(value bridge_select_ms "$work/bridge.txt")" 'BEGIN {print a + b}')
direct_ms=$(awk -v a="$(value direct_insert_ms "$work/direct.txt")" -v b="$(value direct_select_ms "$work/direct.txt")" 'BEGIN {print a + b}')

TIMEFORMAT=%R
cat_s=$({ time seq 1 "$lines" | cat >/dev/null; } 2>&1)
ours_ms=$(value shell_ms "$work/bridge.txt")
received=$(value shell_lines_received "$work/bridge.txt")
awk -v l="$lines" -v s="$cat_s" 'BEGIN {printf "cat_lines_per_s: %.0f\n", l / (s > 0 ? s : 0.001)}'
awk -v l="$received" -v ms="$ours_ms" 'BEGIN {printf "shell_lines_per_s: %.0f\n", l / (ms / 1000)}'
sql_ratio=$(awk -v a="$bridge_ms" -v b="$direct_ms" 'BEGIN {printf "%.2f", a / b}')
shell_ratio=$(awk -v l="$lines" -v s="$cat_s" -v r="$received" -v ms="$ours_ms" \
  'BEGIN {cat = l / (s > 0 ? s : 0.001); ours = r / (ms / 1000); printf "%.2f", cat / ours}')
echo "sql-ratio: $sql_ratio"
echo "shell-ratio: $shell_ratio"
echo "ratio: $sql_ratio"
