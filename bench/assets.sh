#!/usr/bin/env bash
# Serving "/opencv.js" from the embedded table against the brotli command-line
# tool decompressing the same stream. Prints `name: value` lines; the last is
# `ratio: R` = our median / the CLI's median. BENCH_QUICK=1: one run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVRIN_BUILD:-build/cmake}
bench="$build/host/assets/tavrin-bench-assets"
runs=${RUNS:-$([[ ${BENCH_QUICK:-} == 1 ]] && echo 1 || echo 20)}
[[ -x $bench ]] || { echo "bench-assets: $bench is not built (make build)" >&2; exit 1; }
command -v brotli >/dev/null || { echo "bench-assets: the brotli tool is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --runs "$runs" --dump-stream "$work/opencv.js.br" | tee "$work/ours.txt"

median() { sort -n | awk '{a[NR]=$1} END {print a[int(NR/2)+1]}'; }
TIMEFORMAT=%R
for ((i = 0; i < runs; i++)); do
  { time brotli -d -c "$work/opencv.js.br" >/dev/null; } 2>>"$work/cli_s.txt"
done
cli_ms=$(median <"$work/cli_s.txt" | awk '{printf "%.2f", $1 * 1000}')
/usr/bin/time -f '%M' -o "$work/rss.txt" brotli -d -c "$work/opencv.js.br" >/dev/null
cli_kb=$(cat "$work/rss.txt")
ours_ms=$(awk -F': ' '$1 == "serve_median_ms" {print $2}' "$work/ours.txt")
echo "brotli_cli_median_ms: $cli_ms"
awk -v kb="$cli_kb" 'BEGIN {printf "brotli_cli_peak_rss_mb: %.1f\n", kb / 1024}'
awk -v a="$ours_ms" -v b="$cli_ms" 'BEGIN {printf "ratio: %.2f\n", a / b}'
