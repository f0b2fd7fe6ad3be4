#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program (choose "mockup" as the port to work
# without a board).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
mkdir -p run
cd run
exec ../"${BUILD_DIR:-build}"/app/marovik
