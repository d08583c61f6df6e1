#!/usr/bin/env bash
# Host services through the bridge against doing the same work directly.
#   SQL: 1,000 autocommitted INSERTs, then one SELECT of 10,000 rows, from a
#        page in the real window (the probe host under Xvfb), against the
#        SQLite C API doing the same statements in one process.
#        sql-ratio = window time / direct time (goal <= 2).
#   Shell: `npm run build` in a fixture folder whose script prints 100,000
#        lines, spawned through "exec-ps", the lines counted as they reach the
#        page (first to last), against `seq | cat > /dev/null`.
#        shell-ratio = cat's lines per second / ours (goal <= 60).
#   Memory: the host's peak resident memory (VmHWM) while one program prints
#        2,000,000 lines into the page (*_2m_peak_rss_mb) and while 16 print
#        200,000 each at once (*_16x200k_peak_rss_mb); goal <= 64 MB.
# The same workloads through the loopback test front in Chromium give the
# front_* figures. Prints `name: value` lines; the last is `ratio: <sql-ratio>`.
# BENCH_QUICK=1: every workload small, to show the road works.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${TAVRIN_BUILD:-build/cmake}")
front="$build/host/tavrin-testfront"
probe="$build/host/tavrindesk-probe"
direct="$build/host/services/tavrin-bench-sql-direct"
# full size or quick size
sized() { [[ ${BENCH_QUICK:-} == 1 ]] && echo "$2" || echo "$1"; }
inserts=${INSERTS:-$(sized 1000 20)}
rows=${ROWS:-$(sized 10000 200)}
lines=${LINES:-$(sized 100000 1000)}
big=${BIG_LINES:-$(sized 2000000 2000)}
each=${EACH_LINES:-$(sized 200000 1000)}
programs=${PROGRAMS:-$(sized 16 2)}
for exe in "$front" "$probe" "$direct" "$build/host/tavrin-ps"; do
  [[ -x $exe ]] || { echo "bench-services: $exe is not built (make build)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The host keeps its database under the XDG config folder: a private one here.
# The disk's commit times drift; the direct runs before and after the bridge run are averaged.
mkdir -p "$work/before" "$work/after"
"$direct" "$work/before" "$inserts" "$rows" >"$work/direct-before.txt"
fixtureOf() {
  node -e "import('./bench/services-workload.mjs').then((m) => console.log(m.spawnFixture(process.argv[1], process.argv[2])))" "$1" "$2"
}
fixture=$(fixtureOf "$work/lines" "$lines")
bigFixture=$(fixtureOf "$work/big" "$big")
eachFixture=$(fixtureOf "$work/each" "$each")
window() { XDG_CONFIG_HOME="$work/window" bash tools/with-display.sh node bench/services-window.mjs "$probe" "$@"; }
front() { XDG_CONFIG_HOME="$work/front" bash bench/run-ts.sh bench/services-client.mjs services-client "$@"; }
window workload "$inserts" "$rows" "$fixture" | tee "$work/bridge.txt"
front workload "$inserts" "$rows" "$fixture" | tee -a "$work/bridge.txt"
window streams 2m "$bigFixture" 1 | tee "$work/memory.txt"
window streams "${programs}x200k" "$eachFixture" "$programs" | tee -a "$work/memory.txt"
front streams 2m "$bigFixture" 1 | tee -a "$work/memory.txt"
front streams "${programs}x200k" "$eachFixture" "$programs" | tee -a "$work/memory.txt"
"$direct" "$work/after" "$inserts" "$rows" >"$work/direct-after.txt"
awk -F': ' '{sum[$1] += $2; n[$1]++; if (!($1 in seen)) {seen[$1] = 1; order[++k] = $1}}
  END {for (i = 1; i <= k; i++) printf "%s: %.1f\n", order[i], sum[order[i]] / n[order[i]]}' \
  "$work/direct-before.txt" "$work/direct-after.txt" | tee "$work/direct.txt"

value() { awk -F': ' -v k="$1" '$1 == k {print $2}' "$2"; }
direct_ms=$(awk -v a="$(value direct_insert_ms "$work/direct.txt")" -v b="$(value direct_select_ms "$work/direct.txt")" 'BEGIN {print a + b}')
TIMEFORMAT=%R
cat_s=$({ time seq 1 "$lines" | cat >/dev/null; } 2>&1)
awk -v l="$lines" -v s="$cat_s" 'BEGIN {printf "cat_lines_per_s: %.0f\n", l / (s > 0 ? s : 0.001)}'
# sql and shell ratios of one road (window or front)
ratios() {
  local road=$1 bridge_ms received ms
  bridge_ms=$(awk -v a="$(value "${road}_insert_ms" "$work/bridge.txt")" -v b="$(value "${road}_select_ms" "$work/bridge.txt")" 'BEGIN {print a + b}')
  received=$(value "${road}_shell_lines_received" "$work/bridge.txt")
  ms=$(value "${road}_shell_ms" "$work/bridge.txt")
  awk -v l="$received" -v ms="$ms" -v r="$road" 'BEGIN {printf "%s_shell_lines_per_s: %.0f\n", r, l / (ms > 0 ? ms / 1000 : 0.001)}'
  awk -v a="$bridge_ms" -v b="$direct_ms" -v r="$road" 'BEGIN {printf "%s-sql-ratio: %.2f\n", r, a / b}'
  awk -v l="$lines" -v s="$cat_s" -v got="$received" -v ms="$ms" -v r="$road" \
    'BEGIN {cat = l / (s > 0 ? s : 0.001); ours = got / (ms > 0 ? ms / 1000 : 0.001); printf "%s-shell-ratio: %.2f\n", r, cat / ours}'
}
ratios front
ratios window | tee "$work/window-ratios.txt"
sql_ratio=$(value window-sql-ratio "$work/window-ratios.txt")
echo "sql-ratio: $sql_ratio"
echo "shell-ratio: $(value window-shell-ratio "$work/window-ratios.txt")"
echo "ratio: $sql_ratio"
