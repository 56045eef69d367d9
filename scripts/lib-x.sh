# A virtual X server (Xvfb) for the scripts that run the real program on the
# xcb platform plugin. Sourced, not run: the functions set the caller's
# variables `display` and `xvfb` and end the caller's script on failure.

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
