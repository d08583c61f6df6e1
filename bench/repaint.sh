#!/usr/bin/env bash
# The image and node pages as the screen shows them: real clicks in the real window
# (the probe host under Xvfb) on the simulator's 720 × 1280 screenshot, from the click
# to the screen changing (first) and to the last change (settled), with the number of
# times the canvas area changed, against the floor of a bare page in the same host.
# REPAINT_PROBE picks another probe executable (a build to compare with); RUNS, NODES.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out=build/bench/repaint
mkdir -p "$out"
gcc -O2 -Wall -o "$out/repaint-watch" bench/repaint/watch.c -lX11 -lXdamage -lXtst
npx rolldown bench/repaint/run.ts --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/run.mjs" >/dev/null
bash tools/with-display.sh node "$out/run.mjs" "$PWD/$out/repaint-watch" "$PWD/$out"
