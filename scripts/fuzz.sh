#!/usr/bin/env bash
# A long fuzzing session of one target under libFuzzer (needs Debian's clang):
#
#   bash scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#
# Builds build-fuzz/ with clang, -fsanitize=fuzzer,address,undefined, then runs TARGET for SECONDS
# (default 600). New inputs gather in build-fuzz/corpus/TARGET; the seeds in fuzz/corpus/TARGET are
# only read. A finding lands in build-fuzz/findings/TARGET/ (crash-*, leak-*, timeout-*, oom-*);
# replay it with build-fuzz/fuzz/TARGET FILE, mend the code and copy the file into the seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
    echo "usage: $0 TARGET [SECONDS] [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
if ! command -v clang++ >/dev/null; then
    echo "clang++ is not installed (apt-get install clang); the replay tests run without it" >&2
    exit 1
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DMAROVIK_FUZZ=ON \
        -DMAROVIK_BUILD_TESTS=OFF -DMAROVIK_BUILD_BENCH=OFF
fi
cmake --build "$build_dir" --target "$target"
mkdir -p "$build_dir/corpus/$target" "$build_dir/findings/$target"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# absolute paths: the pipe target runs the controller in a working folder of its own
root=$(pwd)
exec "$build_dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$root/$build_dir/findings/$target/" "$@" \
    "$root/$build_dir/corpus/$target" "$root/fuzz/corpus/$target"
