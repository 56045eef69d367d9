#!/usr/bin/env bash
# Start-up time and memory of the real program on a virtual X server (Xvfb,
# the xcb platform plugin as on a desktop): the time from launch until the
# main window ("Vantrel") is mapped, the resident memory a second later
# (idle, not connected), and the resident memory while connected to the
# instrument simulator. Settings, logs and the single-instance lock go to a
# temporary home, never the user's own. Each run prints one line; the last
# lines are the best start and the largest memory figures of all runs, with
# the machine's load average.
#
# Connecting is done as a user does it (and as with scripts/run.sh): the
# simulator listens on port 5026 of a free loopback address (127.0.0.2 and
# up, so a simulator of run.sh on 127.0.0.1 is left alone), that address is
# the first of the connection dialog's history, and xdotool clicks the
# window's connect button and then the dialog's. The positions are those of
# the window at its normal size; CONNECTED=0 measures only idle.
#
#   scripts/measure-startup.sh                 # 5 runs of build/tesmond
#   RUNS=9 scripts/measure-startup.sh
#   CONNECTED=0 scripts/measure-startup.sh     # no simulator, no xdotool needed
#   QT_XCB_GL_INTEGRATION=xcb_glx scripts/measure-startup.sh   # with the GL stack
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib-x.sh
BIN=${BIN:-build/tesmond}
SIM=${SIM:-build/tools/tesmond-sim}
RUNS=${RUNS:-5}
TITLE=${TITLE:-Vantrel}
CONNECTED=${CONNECTED:-1}
# Seconds of frames before the connected figure is read.
CONNECTED_SECONDS=${CONNECTED_SECONDS:-5}
# Centres of the window's connect button and of the dialog's network
# connect button, in window coordinates at the window's normal size.
CONNECT_BUTTON=${CONNECT_BUTTON:-"65 60"}
DIALOG_CONNECT_BUTTON=${DIALOG_CONNECT_BUTTON:-"609 436"}

tools=(Xvfb xwininfo)
[ "$CONNECTED" = 1 ] && tools+=(xdotool)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, x11-utils, xdotool)" >&2; exit 2; }
done
[ -x "$BIN" ] || { echo "no $BIN: build first" >&2; exit 2; }
BIN=$(realpath "$BIN")
if [ "$CONNECTED" = 1 ]; then
    [ -x "$SIM" ] || { echo "no $SIM: build first" >&2; exit 2; }
    SIM=$(realpath "$SIM")
fi

work=$(mktemp -d)
start_xvfb "$work"
sim=""
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
wait_for_xvfb

export DISPLAY=$display QT_QPA_PLATFORM=xcb
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME/PA" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

address=""
if [ "$CONNECTED" = 1 ]; then
    for n in $(seq 2 250); do
        if ! (exec 3<>"/dev/tcp/127.0.0.$n/5026") 2>/dev/null; then
            address=127.0.0.$n
            break
        fi
    done
    [ -n "$address" ] || { echo "no free loopback address for port 5026" >&2; exit 2; }
    "$SIM" --address "$address" --port 5026 >"$work/sim.log" 2>&1 &
    sim=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/$address/5026") 2>/dev/null && break
        kill -0 "$sim" 2>/dev/null || { echo "the simulator did not start" >&2; exit 1; }
        sleep 0.1
    done
fi

rss_mb() { awk '/^VmRSS/ {printf "%d", $2 / 1024}' "/proc/$1/status"; }

best_ms=""
all_ms=()
max_idle=0
max_connected=0
for run in $(seq "$RUNS"); do
    # A fresh settings file each run, the simulator's address first in the
    # connection history.
    printf '[IP]\naddress=%s\n' "${address:-127.0.0.1}" >"$XDG_CONFIG_HOME/PA/Tesmond.ini"
    rm -f "$XDG_CONFIG_HOME/PA/Tesmond.log"
    start=$(date +%s%N)
    "$BIN" >"$work/run.err" 2>&1 &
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
        echo "run $run: the window never showed; the program said:" >&2
        tail -5 "$work/run.err" >&2
        kill -0 "$xvfb" 2>/dev/null || echo "(the X server $display had ended)" >&2
        exit 1
    fi
    sleep 1
    idle=$(rss_mb "$pid")
    line="shown after $(((shown - start) / 1000000)) ms, resident $idle MB idle"
    if [ "$CONNECTED" = 1 ]; then
        before=$(sim_links "$work/sim.log")
        xdotool mousemove $CONNECT_BUTTON click 1
        sleep 1
        xdotool mousemove $DIALOG_CONNECT_BUTTON click 1
        if ! wait_for_link "$work/sim.log" "$before"; then
            kill "$pid" 2>/dev/null || true
            echo "run $run: the program did not connect to $address (buttons not where expected?)" >&2
            exit 1
        fi
        sleep "$CONNECTED_SECONDS"
        connected=$(rss_mb "$pid")
        line="$line, $connected MB connected"
        [ "$connected" -gt "$max_connected" ] && max_connected=$connected
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "run $run: $line"
    ms=$(((shown - start) / 1000000))
    all_ms+=("$ms")
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then
        best_ms=$ms
    fi
    [ "$idle" -gt "$max_idle" ] && max_idle=$idle
done
sorted=($(printf '%s\n' "${all_ms[@]}" | sort -n))
echo "best start: shown after $best_ms ms (median ${sorted[$((${#sorted[@]} / 2))]} ms, worst ${sorted[-1]} ms of $RUNS)"
if [ "$CONNECTED" = 1 ]; then
    echo "resident memory, largest of the runs: $max_idle MB idle, $max_connected MB connected"
else
    echo "resident memory, largest of the runs: $max_idle MB idle"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M') UTC, $(build_type "$BIN") build"
