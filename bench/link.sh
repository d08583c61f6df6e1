#!/usr/bin/env bash
# make bench-link: the link's receive speed against a bare WebSocket, through the phone simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}"
out=build/bench/link
mkdir -p "$out"
npx rolldown bench/link/receive.ts --platform node --format esm --external ws --file "$out/receive.mjs" >/dev/null
# glibc hands large blocks back to the kernel on free, and first-touch page faults on
# this VM cost several ms per MiB; keep freed memory, as a long-running page's allocator does.
MALLOC_MMAP_THRESHOLD_=268435456 MALLOC_TRIM_THRESHOLD_=1073741824 node --expose-gc "$out/receive.mjs"
