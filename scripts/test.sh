#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${JOBS:-$(nproc)}" "$@"
cd - >/dev/null
# The fuzz targets run only once every test has passed (TESMOND_FUZZ=0 skips them).
if [ "${TESMOND_FUZZ:-1}" != 0 ]; then
  scripts/fuzz.sh
fi
