#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
# Two tests per core: most of them spend their time waiting for the
# instrument's 300 ms polls, sockets and timers, and one per core left the
# cores idle for most of the run.
TEST_JOBS=${TEST_JOBS:-$((2 * ${JOBS:-$(nproc)}))}
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$TEST_JOBS" "$@" || status=$?
if [ "$status" != 0 ]; then
  # The failed checks once more, last: a long run's log is read from its end.
  echo "What failed:"
  grep -h -A3 -E '^(FAIL!|QFATAL)' Testing/Temporary/LastTest.log | grep -v -E '^(QWARN|QDEBUG|QINFO) ' | head -120 || true
  exit "$status"
fi
cd - >/dev/null
# The fuzz targets run only once every test has passed (TESMOND_FUZZ=0 skips them).
if [ "${TESMOND_FUZZ:-1}" != 0 ]; then
  scripts/fuzz.sh
fi
