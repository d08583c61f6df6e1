#!/usr/bin/env bash
# make bench-projects: a fixture project's build prints 20,000 lines (a third on stderr,
# every 50th a CR progress line); run through the project page's road (runner, Logger,
# LogStore, mounted log panel) until it resolves, against the same command spawned
# through the bridge with its events only counted, in the same page; plus the longest
# main-thread task (Chromium only) and the longest gap between two frames. In Chromium
# through the test front (chromium_ lines), then in the real window (the probe host under
# Xvfb). Prints `name: value` lines; the last is the real window's `ratio: R` = page / bare
# (goals: R <= 1.3, longest task <= 100 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash tools/with-display.sh bash bench/run-ts.sh bench/projects/run.ts projects
