#!/usr/bin/env bash
# Start-up time and memory of the real program on a virtual X server (Xvfb,
# the xcb platform plugin as on a desktop): the time from launch until the
# main window ("Vantrel") is mapped, and the resident memory a second later.
# Settings, logs and the single-instance lock go to a temporary home, never
# the user's own. Each run prints one line; the last line is the best run.
#
#   scripts/measure-startup.sh                 # 5 runs of build/tesmond
#   RUNS=9 scripts/measure-startup.sh
#   QT_XCB_GL_INTEGRATION=xcb_glx scripts/measure-startup.sh   # with the GL stack
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/tesmond}
RUNS=${RUNS:-5}
TITLE=${TITLE:-Vantrel}
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, x11-utils)" >&2; exit 2; }
done
[ -x "$BIN" ] || { echo "no $BIN: build first" >&2; exit 2; }
BIN=$(realpath "$BIN")

work=$(mktemp -d)
display=""
for n in $(seq 140 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 2; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
    xwininfo -display "$display" -root >/dev/null 2>&1 && break
    sleep 0.05
done

export DISPLAY=$display QT_QPA_PLATFORM=xcb
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

best_ms=""
best_line=""
for run in $(seq "$RUNS"); do
    start=$(date +%s%N)
    "$BIN" >/dev/null 2>&1 &
    pid=$!
    shown=""
    for _ in $(seq 3000); do
        if xwininfo -display "$display" -name "$TITLE" 2>/dev/null | grep -q IsViewable; then
            shown=$(date +%s%N)
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    if [ -z "$shown" ]; then
        kill "$pid" 2>/dev/null || true
        echo "run $run: the window never showed" >&2
        exit 1
    fi
    sleep 1
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    ms=$(((shown - start) / 1000000))
    line="shown after $ms ms, resident $((rss / 1024)) MB"
    echo "run $run: $line"
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then
        best_ms=$ms
        best_line=$line
    fi
done
echo "best: $best_line"
