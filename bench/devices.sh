#!/usr/bin/env bash
# make bench-devices: connecting, saving and restoring devices, in Chromium through the
# test front and in the real window (the probe host under Xvfb); the last line is the
# real window's `ratio:`.
cd "$(dirname "$0")/.."
exec bash tools/with-display.sh bash bench/run-ts.sh bench/devices/run.ts devices
