#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
# Extra arguments go to CMake, e.g. -DMAROVIK_SANITIZE=ON (use another BUILD_DIR for that).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh "$@"
export QT_QPA_PLATFORM=offscreen
# The link tests talk to a real pseudo-terminal with real time-outs; on a machine loaded by other work one of
# them can miss a deadline, so a failing test gets one more run (both runs stay in the output).
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --no-tests=error -j "$(nproc)" --repeat until-pass:2
