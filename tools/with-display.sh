#!/usr/bin/env bash
# Runs a command with an X display: the one there is, or a private Xvfb started for it.
set -euo pipefail
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then exec "$@"; fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" "$@"
