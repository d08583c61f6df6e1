#!/usr/bin/env bash
# OpenCV's start-up in the real window (probe host under Xvfb): a timer
# heartbeat in the page measures the longest main-thread task from start until
# 5 s after OpenCV is ready, and when OpenCV is ready after the first frame.
# Prints secondary lines, Chromium's figures (chromium_*, on the test front;
# CHROMIUM=0 skips them), then last `opencv_ready_ms: N` and `longest_task_ms: N`
# (medians over RUNS runs, default 5; BENCH_QUICK=1: one run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVRIN_BUILD:-build/cmake}
probe=$build/host/tavrindesk-probe
front=$build/host/tavrin-testfront
[[ -x $probe && -x $front ]] || { echo "opencv bench: $probe or $front is not built (make build)" >&2; exit 1; }
runs=${RUNS:-5}
[[ ${BENCH_QUICK:-} == 1 ]] && runs=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if [[ ${CHROMIUM:-1} != 0 ]]; then
  TAVRIN_BUILD=$(realpath "$build") bash bench/run-ts.sh bench/opencv-window/chromium.mjs opencv-chromium "$runs" >"$out/chromium.jsonl"
  node bench/opencv-window/summary.mjs chromium_ <"$out/chromium.jsonl"
fi
bash tools/with-display.sh node bench/opencv-window/window.mjs "$(realpath "$probe")" "$runs" >"$out/window.jsonl"
node bench/opencv-window/summary.mjs <"$out/window.jsonl"
