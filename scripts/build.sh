#!/usr/bin/env bash
# Configures and builds into build/ (or the folder in BUILD_DIR) with all cores: everything, or
# only the targets BUILD_TARGETS names (blank-separated, e.g. BUILD_TARGETS="marovik").
# Extra arguments go to CMake, e.g. -DMAROVIK_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja "$@"
targets=()
for target in ${BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
