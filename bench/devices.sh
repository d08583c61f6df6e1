#!/usr/bin/env bash
# make bench-devices: connecting, saving and restoring devices in Chromium through the test front.
exec bash "$(dirname "$0")/run-ts.sh" bench/devices/run.ts devices
