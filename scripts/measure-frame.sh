#!/usr/bin/env bash
# The running program's cost per frame, as the user's machine spends it:
# the program on a virtual X server (Xvfb, the xcb platform plugin as on a
# desktop) in a temporary home, connected to the instrument simulator
# (ZUBForlin with harmonics, compressed payloads, polled every 300 ms), one
# chosen view shown. Over a window of WINDOW seconds it reads from /proc the
# CPU time (user + system) of the program, every thread it had included, and
# of the X server, which does the drawing to the screen for it and for
# nothing else here, and divides them by the data frames the simulator sent.
# Beside it, in the same window, a plain client (scripts/frame-client.py:
# polls, inflates the same frames from a second simulator and copies each
# into an array of numbers, draws nothing) gives a yardstick, so the ratio
# holds on a loaded machine better than the time alone (a client making a
# Python object of each of a frame's 32,137 numbers costs up to 2.5 times
# as much, and halves the ratios). It also prints the program's resident
# memory at the end of the window and how often the settings file
# (Tesmond.ini) was written in it. On a shared machine keep other work off
# its cores: `taskset -c 4-7 scripts/measure-frame.sh` runs the program, the
# X server, the simulators and the client there.
#
#   scripts/measure-frame.sh                       # every view, one after another
#   scripts/measure-frame.sh numeric trend         # the views named
#   WINDOW=20 scripts/measure-frame.sh multi
#   PERF_DIR=/tmp/prof scripts/measure-frame.sh wave   # also a perf profile
#                                                      # of the window: VIEW.data
#   MEM_DIR=/tmp/mem scripts/measure-frame.sh allpages # also the program's
#                          # memory map at the end of the window: VIEW.smaps
#                          # and VIEW.rollup (from /proc/PID/smaps*)
#   SHOT_DIR=/tmp/shots scripts/measure-frame.sh multi  # and the window as
#                          # shown, after the window: VIEW.png (the program's
#                          # own "Screen Shot" button)
#   HEAPTRACK_DIR=/tmp/ht scripts/measure-frame.sh allpages  # the program run
#                          # under heaptrack (VIEW.zst; its own figures are
#                          # then meaningless): what is still allocated when
#                          # it ends is `heaptrack_print -l 1 -f VIEW.zst`
#
# Views: numeric, wave, trend, vector, bar (that view alone), multi (the four
# views numeric, wave, trend and vector in multi mode), minimised (numeric,
# window minimised: nothing painted), allpages (every settings page and every
# view's settings page opened and closed once, then numeric).
#
# The views are chosen as a user does it: xdotool clicks the window's buttons
# at their places in the window at its normal size (the positions below), a
# right click on a view opens its settings page and Escape closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib-x.sh
ROOT=$PWD
scripts/install-deps.sh ${PERF_DIR:+perf} ${HEAPTRACK_DIR:+heaptrack}
BIN=${BIN:-build/tesmond}
SIM=${SIM:-build/tools/tesmond-sim}
TITLE=${TITLE:-Vantrel}
WINDOW=${WINDOW:-40}
# Seconds of frames after the view is shown before the window starts.
SETTLE=${SETTLE:-8}
SIM_ARGS=(--model ZUBForlin --compress)

# Button centres in window coordinates at the window's normal size.
CONNECT_BUTTON=${CONNECT_BUTTON:-"65 60"}
DIALOG_CONNECT_BUTTON=${DIALOG_CONNECT_BUTTON:-"609 436"}
declare -A VIEW_BUTTON=(
    [numeric]="${NUMERIC_BUTTON:-658 120}"
    [wave]="${WAVE_BUTTON:-711 120}"
    [trend]="${TREND_BUTTON:-759 120}"
    [vector]="${VECTOR_BUTTON:-807 120}"
    [bar]="${BAR_BUTTON:-855 120}"
)
COMBINE_BUTTON=${COMBINE_BUTTON:-"923 129"}
MINIMISE_BUTTON=${MINIMISE_BUTTON:-"1148 15"}
# The setup pages' buttons: integration, storage, range, help. System
# Settings (SYSTEM_BUTTON) is opened on its own, and each of its tabs
# (SYSTEM_TABS: Utility's System Config, Measure, Accurate, DA, UI Display,
# Utility) is clicked before it is closed.
SETUP_BUTTONS=${SETUP_BUTTONS:-"399 120  599 120  65 246  65 603"}
SYSTEM_BUTTON=${SYSTEM_BUTTON:-"65 335"}
SYSTEM_TABS=${SYSTEM_TABS:-"265 344  361 211  473 211  584 211  698 211  247 211"}
# The window's "Screen Shot" button (SHOT_DIR).
SHOT_BUTTON=${SHOT_BUTTON:-"65 514"}
# A point inside the view area (a right click there opens the view's page).
VIEW_POINT=${VIEW_POINT:-"600 450"}

views=("$@")
[ ${#views[@]} -gt 0 ] || views=(numeric wave trend vector bar multi minimised allpages)
for v in "${views[@]}"; do
    case $v in
    numeric | wave | trend | vector | bar | multi | minimised | allpages) ;;
    *)
        echo "unknown view $v (numeric, wave, trend, vector, bar, multi, minimised, allpages)" >&2
        exit 2
        ;;
    esac
done
[ -x "$BIN" ] && [ -x "$SIM" ] || { echo "no $BIN or $SIM: build first (scripts/build.sh)" >&2; exit 2; }
BIN=$(realpath "$BIN")
SIM=$(realpath "$SIM")

work=$(mktemp -d)
start_xvfb "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
wait_for_xvfb
export DISPLAY=$display QT_QPA_PLATFORM=xcb

# Two free loopback addresses: one simulator for the program, one for the
# plain client.
free_address() {
    local n
    for n in $(seq "$1" 250); do
        if ! (exec 3<>"/dev/tcp/127.0.0.$n/5026") 2>/dev/null; then
            echo "$n"
            return
        fi
    done
    echo "no free loopback address for port 5026" >&2
    exit 2
}
start_sim() { # address log
    "$SIM" --address "$1" --port 5026 --verbose "${SIM_ARGS[@]}" >"$2" 2>&1 &
    local sim=$!
    pids+=("$sim")
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/$1/5026") 2>/dev/null && { echo "$sim"; return; }
        kill -0 "$sim" 2>/dev/null || { echo "the simulator did not start" >&2; exit 1; }
        sleep 0.1
    done
    echo "the simulator did not listen on $1" >&2
    exit 1
}
n=$(free_address 2)
program_address=127.0.0.$n
start_sim "$program_address" "$work/sim.log" >/dev/null
n=$(free_address $((n + 1)))
client_address=127.0.0.$n
start_sim "$client_address" "$work/client-sim.log" >/dev/null

# CPU time of a process in nanoseconds, user and system, of every thread it
# ever had: /proc/PID/stat counts the threads that have ended too, which the
# per-thread run times of /proc/PID/task/*/schedstat lose when a thread
# ends. In clock ticks (10 ms), plenty over a window of seconds.
TICK_NS=$((1000000000 / $(getconf CLK_TCK)))
cpu_ns() {
    sed 's/.*) //' /proc/"$1"/stat 2>/dev/null | awk -v t="$TICK_NS" '{ printf "%.0f", ($12 + $13) * t }'
}
# The run time of the threads alive now only (the older way, for comparison).
live_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
rss_mb() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
# The data frames a simulator sent, from its log: one in ten polls it answers
# with its status record alone, which is counted with the frames around it.
frames() { grep -c -e '-> data frame packet' -e '-> bundle packet' "$1" || true; }

window_id=""
click() { # x y [button]
    xdotool mousemove --window "$window_id" $1 $2 click "${3:-1}"
    sleep 0.7
}
escape() {
    xdotool key Escape
    sleep 0.7
}

measure() {
    local view=$1
    local home=$work/$view
    export HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
    export XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/PA" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    printf '[IP]\naddress=%s\n' "$program_address" >"$XDG_CONFIG_HOME/PA/Tesmond.ini"

    if [ -n "${HEAPTRACK_DIR:-}" ]; then
        mkdir -p "$HEAPTRACK_DIR"
        heaptrack -o "$HEAPTRACK_DIR/$view" "$BIN" >"$home/run.err" 2>&1 &
    else
        "$BIN" >"$home/run.err" 2>&1 &
    fi
    local pid=$!
    pids+=("$pid")
    window_id=""
    for _ in $(seq 3000); do
        window_id=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -1 || true)
        [ -n "$window_id" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    if [ -z "$window_id" ]; then
        echo "$view: the window never showed; the program said:" >&2
        tail -5 "$home/run.err" >&2
        exit 1
    fi
    sleep 1
    local before
    before=$(sim_links "$work/sim.log")
    click $CONNECT_BUTTON
    click $DIALOG_CONNECT_BUTTON
    wait_for_link "$work/sim.log" "$before" ||
        { echo "$view: the program did not connect (buttons not where expected?)" >&2; exit 1; }
    sleep 2

    case $view in
    numeric | wave | trend | vector | bar) click ${VIEW_BUTTON[$view]} ;;
    multi)
        # Multi mode opens with numeric, wave and trend; a view button there
        # adds or takes away its view, so vector alone is clicked.
        click $COMBINE_BUTTON
        click ${VIEW_BUTTON[vector]}
        ;;
    minimised)
        # The window's own minimise button asks the window manager to
        # iconify the window; the bare X server has none, so the script
        # unmaps the window as a window manager does.
        click $MINIMISE_BUTTON
        xdotool windowunmap "$window_id"
        ;;
    allpages)
        set -- $SETUP_BUTTONS
        while [ $# -ge 2 ]; do
            click "$1" "$2"
            escape
            shift 2
        done
        click $SYSTEM_BUTTON
        set -- $SYSTEM_TABS
        while [ $# -ge 2 ]; do
            # The tabs are in the pop-up, placed over the main window.
            xdotool mousemove --window "$window_id" "$1" "$2" click 1
            sleep 0.7
            shift 2
        done
        escape
        for v in numeric wave trend vector bar; do
            click ${VIEW_BUTTON[$v]}
            click $VIEW_POINT 3
            escape
        done
        click ${VIEW_BUTTON[numeric]}
        ;;
    esac

    # The client and its simulator are running all along; the window starts
    # after the view has settled.
    sleep "$SETTLE"
    local writes=$home/writes.log
    inotifywait -m -q -e moved_to -e close_write --format '%e %f' "$XDG_CONFIG_HOME/PA" >"$writes" 2>/dev/null &
    local watcher=$!
    pids+=("$watcher")
    sleep 0.5
    local p0 c0 f0 g0 p1 c1 f1 g1 x0 x1 l0 l1
    p0=$(cpu_ns "$pid")
    l0=$(live_ns "$pid")
    x0=$(cpu_ns "$xvfb")
    c0=$(cpu_ns "$client")
    f0=$(frames "$work/sim.log")
    g0=$(frames "$work/client-sim.log")
    if [ -n "${PERF_DIR:-}" ]; then
        mkdir -p "$PERF_DIR"
        perf record -q ${PERF_ARGS:--g} -p "$pid" -o "$PERF_DIR/$view.data" -- sleep "$WINDOW" >/dev/null 2>&1
    else
        sleep "$WINDOW"
    fi
    p1=$(cpu_ns "$pid")
    l1=$(live_ns "$pid")
    x1=$(cpu_ns "$xvfb")
    c1=$(cpu_ns "$client")
    f1=$(frames "$work/sim.log")
    g1=$(frames "$work/client-sim.log")
    local rss
    rss=$(rss_mb "$pid")
    if [ -n "${MEM_DIR:-}" ]; then
        mkdir -p "$MEM_DIR"
        cat /proc/"$pid"/smaps >"$MEM_DIR/$view.smaps"
        cat /proc/"$pid"/smaps_rollup >"$MEM_DIR/$view.rollup"
    fi
    kill "$watcher" 2>/dev/null || true
    local nwrites
    nwrites=$(grep -c '^MOVED_TO Tesmond\.ini$' "$writes" || true)
    if [ -n "${SHOT_DIR:-}" ] && [ "$view" != minimised ]; then
        # The program's own screenshot of its window, to see what was shown.
        mkdir -p "$SHOT_DIR"
        click $SHOT_BUTTON
        local shot=""
        for _ in $(seq 100); do
            shot=$(ls "$HOME/Documents/PA/ImageSave/"*.png 2>/dev/null | head -1 || true)
            [ -n "$shot" ] && break
            sleep 0.1
        done
        [ -n "$shot" ] && cp "$shot" "$SHOT_DIR/$view.png" || echo "$view: no screenshot" >&2
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v view="$view" -v p="$p1" -v p0="$p0" -v l="$l1" -v l0="$l0" -v x="$x1" -v x0="$x0" \
        -v c="$c1" -v c0="$c0" -v f=$((f1 - f0)) -v g=$((g1 - g0)) \
        -v rss="$rss" -v w="$nwrites" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
        pf = f ? (p - p0) / 1e6 / f : 0
        lf = f ? (l - l0) / 1e6 / f : 0
        xf = f ? (x - x0) / 1e6 / f : 0
        cf = g ? (c - c0) / 1e6 / g : 0
        printf "%-9s %5.2f ms/frame (program %4.2f, X server %4.2f; live threads alone %4.2f) over %d frames, client %4.2f ms/frame, %4.1fx the client, RSS %d MB, %d settings writes, load %s\n",
            view, pf + xf, pf, xf, lf, f, cf, cf ? (pf + xf) / cf : 0, rss, w, load
    }'
}

echo "$(date -u '+%Y-%m-%d %H:%M') UTC, $(build_type "$BIN") build, window ${WINDOW} s after ${SETTLE} s" \
    "(a frame: what the program and the X server spend per data frame the simulator sends)"
/usr/bin/env python3 "$ROOT/scripts/frame-client.py" --address "$client_address" --port 5026 &
client=$!
pids+=("$client")
for v in "${views[@]}"; do
    measure "$v"
done
