#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs them, all at the
# same time, each on a scratch copy of its seed corpus (fuzz/corpus/<name>,
# the target's name without "fuzz_"). Fails when a target finds anything; the
# input that did it is left in the build folder.
#
#   FUZZ_SECONDS   seconds per target (default 30: CI's bounded run)
#   FUZZ_RUNS      executions per target in all, instead of a time limit
#   FUZZ_WORKERS   parallel fuzzing processes per target (default 1)
#   FUZZ_TARGETS   targets to run (default: all of them)
#   FUZZ_BUILD_DIR build folder (default build-fuzz)
#   FUZZ_WORK_DIR  folder kept for the grown corpora and the logs (default: a
#                  temporary folder, removed at the end)
#
# The long run by hand, ten million executions of one target on four cores:
#   FUZZ_RUNS=10000000 FUZZ_WORKERS=4 FUZZ_TARGETS=fuzz_packets scripts/fuzz.sh
#
# Leaks: the per-input leak check of libFuzzer is off (-detect_leaks=0). The
# code under test keeps caches that grow on some inputs (parsed settings
# files), and each such input would set off a full leak scan costing tens of
# milliseconds. LeakSanitizer still checks the whole process when a run ends;
# a leak found there fails the run like any other finding (rerun the saved
# corpus with -detect_leaks=1 to find the input).
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
FUZZ_RUNS=${FUZZ_RUNS:-}
FUZZ_WORKERS=${FUZZ_WORKERS:-1}
FUZZ_TARGETS=${FUZZ_TARGETS:-}
JOBS=${JOBS:-$(nproc)}

cmake -S fuzz -B "$FUZZ_BUILD_DIR" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS"
build=$(cd "$FUZZ_BUILD_DIR" && pwd)

if [ -n "${FUZZ_WORK_DIR:-}" ]; then
  mkdir -p "$FUZZ_WORK_DIR"
  work=$(cd "$FUZZ_WORK_DIR" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# One target's run; its report goes to $work/NAME/report, and the function
# fails when the target found something.
run_target() {
  local target=$1 name seeds limit flags start ok seconds
  name=$(basename "$target")
  seeds="fuzz/corpus/${name#fuzz_}"
  rm -rf "$work/$name"
  mkdir -p "$work/$name/corpus" "$work/$name/logs"
  if [ -d "$seeds" ]; then cp "$seeds"/* "$work/$name/corpus/"; fi
  limit=(-max_total_time="$FUZZ_SECONDS")
  if [ -n "$FUZZ_RUNS" ]; then
    limit=(-runs=$(((FUZZ_RUNS + FUZZ_WORKERS - 1) / FUZZ_WORKERS)))
    echo "== $name: $FUZZ_RUNS executions on $FUZZ_WORKERS worker(s)" >"$work/$name/report"
  else
    echo "== $name: ${FUZZ_SECONDS}s on $FUZZ_WORKERS worker(s)" >"$work/$name/report"
  fi
  flags=("${limit[@]}" -detect_leaks=0 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$build/$name-")
  start=$(date +%s)
  ok=1
  if [ "$FUZZ_WORKERS" -gt 1 ]; then
    # One job per worker, all on the same corpus folder; each writes its own
    # log (fuzz-N.log) in the folder it is started from.
    (cd "$work/$name/logs" &&
       "$target" "${flags[@]}" -jobs="$FUZZ_WORKERS" -workers="$FUZZ_WORKERS" "$work/$name/corpus" \
         >"$work/$name/run.log" 2>&1) || ok=0
    # A slow unit (an input that took over 10 s, usually a stalled machine:
    # real hangs end as timeouts) is written too, but is no finding.
    grep -E '^(==[0-9]+==ERROR|SUMMARY: )|deadly signal|Test unit written' "$work/$name"/logs/*.log |
      grep -q -v -- '-slow-unit-' && ok=0
  else
    "$target" "${flags[@]}" "$work/$name/corpus" >"$work/$name/logs/fuzz-0.log" 2>&1 || ok=0
  fi
  seconds=$(($(date +%s) - start))
  if [ $ok = 1 ]; then
    awk -v s="$seconds" '
      /^stat::number_of_executed_units:/ { runs += $2 }
      /^stat::average_exec_per_sec:/ { rate += $2; n++ }
      /^stat::peak_rss_mb:/ { if ($2 > rss) rss = $2 }
      END { printf "   %d executions in %d s, %d exec/s per worker (%d workers), peak RSS %d MB, no finding\n",
                   runs, s, n ? rate / n : 0, n, rss }' "$work/$name"/logs/*.log >>"$work/$name/report"
  else
    { echo "!! $name found a problem:"
      for log in "$work/$name"/logs/*.log; do tail -n 60 "$log"; done; } >>"$work/$name/report"
    return 1
  fi
}

# The targets run at the same time: on a machine of two cores the bounded
# run then takes the time of one target instead of three, each target
# getting a share of the cores.
names=() pids=()
for target in "$build"/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  if [ -n "$FUZZ_TARGETS" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  run_target "$target" &
  names+=("$name") pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$work/${names[$i]}/report"
done
exit $status
