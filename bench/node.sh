#!/usr/bin/env bash
# make bench-node: node trees of 1k, 5k and 20k nodes (and 20k all full-screen) from the
# simulator through the SDK into the node page, against a bare WebSocket fetch of the same
# reply. Prints `name: value` lines; the last is `ratio: R` = (fetch + convert + view) / bare at 20k.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out=build/bench/node
mkdir -p "$out"
npx rolldown bench/node/run.ts --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/run.mjs" >/dev/null
node "$out/run.mjs"
