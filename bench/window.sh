#!/usr/bin/env bash
# The real window under Xvfb (the probe host: the product's host with a script in
# its page), as the user meets it:
#   opencv_ready_ms, longest_task_ms: from bench/opencv-window.sh when present;
#   idle_cpu_percent: the web process's CPU over 10 s without input on each page
#     with 1,000 log entries; the worst page (goal <= 2);
#   page_switch_ms: a menu click to the second frame with the new page drawn,
#     median of three visits per page, then the median over the four pages;
#   ratio: process start until the page first answers a real click (XTest through
#     bench/click-watch, the latency benchmark's input path) with OpenCV ready, over
#     a bare WebKitGTK window's ready time (bench/startup).
# BENCH_QUICK=1: one run of each, 3-s idle holds (shows the benchmark works).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${TAVRIN_BUILD:-build/cmake}")
probe="$build/host/tavrindesk-probe"
[[ -x $probe ]] || { echo "bench-window: $probe is not built (make build)" >&2; exit 1; }

for helper in bench/bare-webview bench/console-shim.so bench/click-watch; do
  [[ -e $build/$helper ]] || { echo "bench-window: $build/$helper is not built (make build)" >&2; exit 1; }
done
[[ ${BENCH_QUICK:-} == 1 ]] && export BENCH_HOLD_MS=3000

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
opencv=()
if [[ -f bench/opencv-window.sh ]]; then
  bash bench/opencv-window.sh | tee "$work/opencv.txt" >&2
  opencv=("$work/opencv.txt")
fi
TAVRIN_BUILD=$build bash tools/with-display.sh bash bench/run-ts.sh bench/window/run.mjs window "$probe" \
  "$build/bench/bare-webview" "$build/bench/console-shim.so" "$build/bench/click-watch" "${opencv[@]}"
