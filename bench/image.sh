#!/usr/bin/env bash
# make bench-image: the image tool's operations against the native floor, in Chromium
# and in the real window (the probe host under Xvfb); the last `ratio:` is the window's.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out=build/bench/image
mkdir -p "$out"
[[ -x $TAVRIN_BUILD/bench/image-native ]] || { echo "bench-image: $TAVRIN_BUILD/bench/image-native is not built (make build)" >&2; exit 1; }
npx rolldown bench/image/run.ts --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/run.mjs" >/dev/null
bash tools/with-display.sh node "$out/run.mjs"
