#!/usr/bin/env bash
# Start-up: process start of the real host until its page logs
# "[MAIN] App mounted, page ready", against a bare WebKitGTK window loading an
# empty page from a custom scheme; prints medians (wall time, and the CPU time of
# the web process's main thread at the first frame, which other load disturbs
# less), the entry files' sizes, and last `ratio: R`. UI_DIST names the build
# whose sizes are printed (default build/ui-dist). BENCH_QUICK=1: one run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVRIN_BUILD:-build/cmake}
host=$build/host/tavrindesk
[[ -x $host ]] || { echo "startup bench: $host is not built (make build)" >&2; exit 1; }

for helper in bench/bare-webview bench/console-shim.so; do
  [[ -e $build/$helper ]] || { echo "startup bench: $build/$helper is not built (make build)" >&2; exit 1; }
done

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
BENCH_CONFIG_HOME=$config bash tools/with-display.sh \
  node bench/startup/measure.mjs "$(realpath "$host")" "$(realpath "$build/bench/bare-webview")" \
  "$(realpath "$build/bench/console-shim.so")" "${UI_DIST:-build/ui-dist}" "${RUNS:-$([[ ${BENCH_QUICK:-} == 1 ]] && echo 1 || echo 10)}"
