#!/usr/bin/env bash
# Bundles a TypeScript benchmark driver for Node and runs it: bench/run-ts.sh ENTRY NAME.
# The driver finds the build in TAVRIN_BUILD and the checkout in TAVRIN_ROOT.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out="build/bench/$2"
mkdir -p "$out"
npx rolldown "$1" --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/run.mjs" >/dev/null
node "$out/run.mjs"
