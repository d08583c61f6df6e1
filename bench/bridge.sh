#!/usr/bin/env bash
# Bridge round trips in the real window (under Xvfb when there is no display):
# 1,000 "plugin:app|version" calls on the IPC road and on the message road
# against 1,000 fetches of a small embedded file, and the time to the page's
# load event. Prints `name: value` lines; the last is `ratio: R`
# (IPC-road p50 / asset-fetch p50, goal <= 2).
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash tools/with-display.sh bash bench/run-ts.sh bench/bridge.mjs bridge
