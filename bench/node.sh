#!/usr/bin/env bash
# make bench-node: node trees of 1k, 5k and 20k nodes (and 20k all full-screen) from the
# simulator through the SDK into the node page, against a bare WebSocket fetch of the same
# reply. Prints `name: value` lines; the last is `ratio: R` = (fetch + convert + view) / bare at 20k.
exec bash "$(dirname "$0")/run-ts.sh" bench/node/run.ts node
