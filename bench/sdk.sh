#!/usr/bin/env bash
# make bench-sdk: screenshot to canvas image through the SDK against a bare WebSocket, in Chromium.
exec bash "$(dirname "$0")/run-ts.sh" bench/sdk/screenshot.ts sdk
