#!/usr/bin/env bash
# Installs what is missing, builds the program and the board emulator (not the tests, benchmarks
# and fuzz replays: scripts/test.sh builds those), and starts the program in run/ (choose
# "mockup" as the port to work without a board).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_TARGETS="marovik board-emulator" bash scripts/build.sh
mkdir -p run
cd run
exec ../"${BUILD_DIR:-build}"/app/marovik
