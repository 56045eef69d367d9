#!/usr/bin/env bash
# Installs what is missing, builds, starts the instrument simulator on
# 127.0.0.1:5026 and starts the program. Connect to 127.0.0.1 in the
# program's connection dialog. Extra arguments go to the simulator (for
# example --model Arvex or --no-harmonics). Headless: xvfb-run -a scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}

"$BUILD_DIR/tools/tesmond-sim" --address 127.0.0.1 --port 5026 "$@" &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT

# Wait (at most 10 s) until the simulator listens.
for _ in $(seq 1 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/5026) 2>/dev/null; then break; fi
  if ! kill -0 "$SIM_PID" 2>/dev/null; then
    echo "The simulator did not start (is port 5026 taken?)" >&2
    exit 1
  fi
  sleep 0.1
done

# The program looks for its resource bundle beside itself and for the
# optional interface markers in ./plugins of the working folder.
cd "$BUILD_DIR"
./tesmond
