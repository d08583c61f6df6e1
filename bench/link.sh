#!/usr/bin/env bash
# make bench-link: the link's receive speed against a bare WebSocket, through the phone simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
# glibc hands large blocks back to the kernel on free, and first-touch page faults on
# this VM cost several ms per MiB; keep freed memory, as a long-running page's allocator does.
MALLOC_MMAP_THRESHOLD_=268435456 MALLOC_TRIM_THRESHOLD_=1073741824 NODE_OPTIONS="${NODE_OPTIONS:-} --expose-gc" \
  exec bash bench/run-ts.sh bench/link/receive.ts link
