#!/usr/bin/env bash
# Configures and builds Tesmond into ./build (or $BUILD_DIR): the program,
# the simulator and the tests; TARGETS="tesmond tesmond-sim" builds only
# those (the benchmarks: TARGETS=benchmarks). Arguments go to the configure
# step (for example -DTESMOND_BENCHMARKS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# Share the compiler cache between clones in different folders.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
# Release (-O3, no debug information) unless BUILD_TYPE says otherwise, for
# example BUILD_TYPE=RelWithDebInfo for a debugger or a profile with lines.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j "$JOBS" "${targets[@]}"
