#!/usr/bin/env bash
# make bench-node: node trees of 1k, 5k and 20k nodes (and 20k all full-screen) from the
# simulator through the SDK into the node page, against a bare WebSocket fetch of the same
# reply, in headless Chromium (chromium_ lines) and in the real window (the probe host under
# Xvfb). Prints `name: value` lines; the last is the real window's
# `ratio: R` = (fetch + convert + view) / bare at 20k (goal: R <= 1.3).
cd "$(dirname "$0")/.."
exec bash tools/with-display.sh bash bench/run-ts.sh bench/node/run.ts node
