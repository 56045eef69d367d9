# A virtual X server (Xvfb) for the scripts that run the real program on the
# xcb platform plugin. Sourced, not run: the functions set the caller's
# variables `display` and `xvfb` and end the caller's script on failure.
# Also how the scripts see the program's link to the simulator come up.

# Starts Xvfb on the first free display number of TESMOND_X_DISPLAYS
# ("FIRST-LAST" or one number; default 140-199, clear of the low numbers a
# desktop and xvfb-run take), its log in $1/xvfb.log.
start_xvfb() { # work
    local range=${TESMOND_X_DISPLAYS:-140-199}
    local first=${range%-*} last=${range#*-}
    if ! [[ $first =~ ^[0-9]+$ && $last =~ ^[0-9]+$ ]] || [ "$first" -gt "$last" ]; then
        echo "TESMOND_X_DISPLAYS must be FIRST-LAST or one display number, not '$range'" >&2
        exit 2
    fi
    display=""
    for n in $(seq "$first" "$last"); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            display=":$n"
            break
        fi
    done
    [ -n "$display" ] || { echo "no free X display number in :$first to :$last (TESMOND_X_DISPLAYS)" >&2; exit 2; }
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

# The build type of the program $1 (from the CMake cache of its build
# folder), for the measuring scripts' reports.
build_type() { # program
    sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$(dirname "$1")/CMakeCache.txt" 2>/dev/null | head -1 | grep . ||
        echo "unknown"
}
