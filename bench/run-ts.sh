#!/usr/bin/env bash
# Bundles a benchmark driver (TypeScript or JavaScript) for Node and runs it:
#   bench/run-ts.sh ENTRY NAME [ARG...]
# The driver gets the ARGs and finds the build in TAVRIN_BUILD and the checkout in
# TAVRIN_ROOT; flags for Node itself go in NODE_OPTIONS.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}" TAVRIN_ROOT="$PWD"
out="build/bench/$2"
mkdir -p "$out"
npx rolldown "$1" --platform node --format esm \
  --external ws --external vite --external playwright-core --file "$out/run.mjs" >/dev/null
node "$out/run.mjs" "${@:3}"
