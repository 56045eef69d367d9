#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for a
# bounded time on a scratch copy of its seed corpus (fuzz/corpus/<name>, the
# target's name without "fuzz_"). Fails when a target finds anything; the
# input that did it is left in the build folder.
#
#   FUZZ_SECONDS   seconds per target (default 30)
#   FUZZ_BUILD_DIR build folder (default build-fuzz)
#
# A long run by hand, for example ten minutes on all cores:
#   build-fuzz/fuzz_packets -max_total_time=600 -jobs=$(nproc) -workers=$(nproc) fuzz/corpus/packets
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-$(nproc)}

cmake -S fuzz -B "$FUZZ_BUILD_DIR" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Quarantine kept small: the targets free and allocate a lot per input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
status=0
for target in "$FUZZ_BUILD_DIR"/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$work/$name"
  if [ -d "$seeds" ]; then cp "$seeds"/* "$work/$name/"; fi
  echo "== $name: ${FUZZ_SECONDS}s"
  if "$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$FUZZ_BUILD_DIR/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/$name.log" || true
  else
    echo "!! $name found a problem:"
    tail -n 60 "$work/$name.log"
    status=1
  fi
done
exit $status
