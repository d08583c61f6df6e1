#!/usr/bin/env bash
# make bench-sdk: screenshot to canvas image through the SDK against a bare WebSocket, in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out=build/bench/sdk
mkdir -p "$out"
npx rolldown bench/sdk/screenshot.ts --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/screenshot.mjs" >/dev/null
node "$out/screenshot.mjs"
