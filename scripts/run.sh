#!/usr/bin/env bash
# Installs what is missing, builds the program and the simulator, starts the
# instrument simulator on 127.0.0.1:5026 and a real FTP server (the
# instrument's file store) on 127.0.0.1:2121, and starts the program.
# Connect to 127.0.0.1 in the program's connection dialog. Extra arguments go
# to the simulator (for example --model Arvex or --no-harmonics; --help lists
# them). Headless: xvfb-run -a scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
FTP_PORT=${FTP_PORT:-2121}
scripts/install-deps.sh

for arg in "$@"; do
  if [ "$arg" = --help ] || [ "$arg" = -h ] || [ "$arg" = --help-all ]; then
    sed -n '2,8s/^# \{0,1\}//p' "$0"
    echo
    echo "The simulator's options:"
    TARGETS=tesmond-sim scripts/build.sh >/dev/null
    exec "$BUILD_DIR/tools/tesmond-sim" "$arg"
  fi
done

# Only what this script runs: the program with its resource bundle and the
# simulator (the tests and benchmarks are scripts/test.sh's business).
TARGETS="tesmond tesmond-sim" scripts/build.sh

"$BUILD_DIR/tools/tesmond-sim" --address 127.0.0.1 --port 5026 "$@" &
SIM_PID=$!
FTP_PID=""
cleanup() {
  kill "$SIM_PID" 2>/dev/null || true
  [ -n "$FTP_PID" ] && kill "$FTP_PID" 2>/dev/null || true
  # The program runs from the build folder: name the script by its full path.
  "$ROOT/scripts/ftp-sample.sh" restore-port
}
trap cleanup EXIT

# The instrument's file store: a few sample files under /FileSave, served
# with the instrument's default account; the program finds the server
# through its setting ftp/port for as long as this script runs.
scripts/ftp-sample.sh make "$BUILD_DIR/ftp-root" "$BUILD_DIR/tools/tesmond-sim"
/usr/bin/python3 tests/support/ftpserver.py --port "$FTP_PORT" --user ftp-user --password kev-rumbol \
  --dir "$BUILD_DIR/ftp-root" 2>"$BUILD_DIR/ftp-server.log" >/dev/null &
FTP_PID=$!
scripts/ftp-sample.sh set-port "$FTP_PORT"

# Wait (at most 10 s) until the simulator and the FTP server listen.
for port in 5026 "$FTP_PORT"; do
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then break; fi
    if ! kill -0 "$SIM_PID" 2>/dev/null || ! kill -0 "$FTP_PID" 2>/dev/null; then
      echo "The simulator or the FTP server did not start (is port $port taken?)" >&2
      exit 1
    fi
    sleep 0.1
  done
done

# The program looks for its resource bundle beside itself and for the
# optional interface markers in ./plugins of the working folder.
cd "$BUILD_DIR"
./tesmond
