#!/usr/bin/env bash
# make bench-devices: connecting, saving and restoring devices in Chromium through the test front.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out=build/bench/devices
mkdir -p "$out"
npx rolldown bench/devices/run.ts --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/run.mjs" >/dev/null
node "$out/run.mjs"
