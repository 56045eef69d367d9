# A virtual X server (Xvfb) for the scripts that run the real program on the
# xcb platform plugin. Sourced, not run: the functions set the caller's
# variables `display` and `xvfb` and end the caller's script on failure.
# Also how the scripts see the program's link to the simulator come up.

# Starts Xvfb on the first free display number from :140, its log in
# $1/xvfb.log.
start_xvfb() { # work
    display=""
    for n in $(seq 140 199); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            display=":$n"
            break
        fi
    done
    [ -n "$display" ] || { echo "no free X display number" >&2; exit 2; }
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$1/xvfb.log" 2>&1 &
    xvfb=$!
}

# Waits until the X server answers. It may take a while under load; the
# program aborts without it.
wait_for_xvfb() {
    local ready=""
    for _ in $(seq 400); do
        if xwininfo -display "$display" -root >/dev/null 2>&1; then
            ready=1
            break
        fi
        sleep 0.05
    done
    [ -n "$ready" ] || { echo "Xvfb did not come up on $display" >&2; exit 1; }
}

# How many connections the simulator has seen start, from its log $1.
sim_links() { # log
    grep -c 'START:SYNC:DATA' "$1" || true
}

# Waits up to 10 s until the simulator's log $1 shows more connections than
# $2; false when none came.
wait_for_link() { # log before
    for _ in $(seq 100); do
        [ "$(sim_links "$1")" -gt "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
