#!/usr/bin/env bash
# make bench-image: the image tool's operations against the native floor, in Chromium
# and in the real window (the probe host under Xvfb); the last `ratio:` is the window's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVRIN_BUILD:-build/cmake}
[[ -x $build/bench/image-native ]] || { echo "bench-image: $build/bench/image-native is not built (make build)" >&2; exit 1; }
exec bash tools/with-display.sh bash bench/run-ts.sh bench/image/run.ts image
