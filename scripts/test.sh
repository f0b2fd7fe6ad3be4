#!/usr/bin/env bash
# Installs what is missing, builds everything (the program, the tests, the benchmarks, the fuzz
# replays), and runs every test headless.
# Extra arguments go to CMake, e.g. -DMAROVIK_SANITIZE=ON (use another BUILD_DIR for that).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_TARGETS="" bash scripts/build.sh "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --no-tests=error -j "$(nproc)"
