#!/usr/bin/env bash
# make bench-latency: what a click costs on the screen of the real window (the probe
# host under Xvfb with a window manager), watched on the whole window, against a bare
# WebKitGTK page's click; see bench/latency/run.ts. REPS (>= 5) runs per action;
# LATENCY_ONLY=group,... for some; LATENCY_DEBUG=1 for each change's time per part;
# LATENCY_PROBE=EXE to measure another probe build; BENCH_QUICK=1 one run each.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
for exe in host/tavrindesk-probe bench/click-watch bench/bare-webview bench/paint-mode tools/phone-sim/phone-sim; do
  [[ -x $TAVRIN_BUILD/$exe ]] || { echo "bench-latency: $TAVRIN_BUILD/$exe is not built (make build)" >&2; exit 1; }
done
command -v openbox >/dev/null || { echo "bench-latency: openbox is missing (tools/install-deps.sh)" >&2; exit 1; }
bash tools/with-display.sh bash bench/run-ts.sh bench/latency/run.ts latency
