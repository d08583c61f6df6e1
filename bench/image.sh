#!/usr/bin/env bash
# make bench-image: the image tool's operations against the native floor, in Chromium
# and in the real window (the probe host under Xvfb); the last `ratio:` is the window's.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out=build/bench/image
mkdir -p "$out"
g++ -std=c++17 -O2 bench/image/native.cpp -I/usr/include/opencv4 -lopencv_imgproc -lopencv_core -o "$out/native"
npx rolldown bench/image/run.ts --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/run.mjs" >/dev/null
bash tools/with-display.sh node "$out/run.mjs"
