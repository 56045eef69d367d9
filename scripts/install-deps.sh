#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and run Tesmond.
# Idempotent and quiet: does nothing when every package is already there.
#   install-deps.sh                    # what every script needs
#   install-deps.sh perf heaptrack     # and the tools of these options too
set -euo pipefail

# One group per line, named after the script that needs it; add a line (or a
# package to a line) when a script starts needing something new.
PACKAGES=(
  build-essential cmake ccache pkg-config                   # build.sh
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  zlib1g-dev libbenchmark-dev
  fonts-dejavu-core fonts-wqy-microhei                      # test.sh: the widget tests' fonts
  fonts-urw-base35                                          # test.sh: a desktop's "Arial" (Nimbus Sans) for the layout tests
  xvfb xauth vsftpd python3 python3-pyftpdlib               # test.sh, run.sh, ftp-sample.sh
  python3-fusepy fusefat dosfstools                         # test.sh: the store tests on FUSE, and on a real FAT volume
  clang libclang-rt-14-dev                                  # fuzz.sh
  x11-utils xdotool procps                                  # measure-startup.sh (xwininfo, xdotool)
  inotify-tools                                             # measure-frame.sh (settings-file writes; xdotool above)
  tigervnc-standalone-server openbox x11-xserver-utils libxcb1-dev  # test.sh: the main window under a window manager (a screen xrandr resizes)
)

# Wanted only by some options of a script, installed when it asks for them.
declare -A OPTIONAL=(
  [perf]="linux-perf"                                       # measure-frame.sh with PERF_DIR
  [heaptrack]="heaptrack"                                   # measure-frame.sh with HEAPTRACK_DIR
)
for group in "$@"; do
  [ -n "${OPTIONAL[$group]:-}" ] || { echo "install-deps.sh: no group '$group' (${!OPTIONAL[*]})" >&2; exit 2; }
  read -r -a extra <<<"${OPTIONAL[$group]}"
  PACKAGES+=("${extra[@]}")
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
