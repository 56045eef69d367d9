#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and run Tesmond.
# Idempotent and quiet: does nothing when every package is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ccache pkg-config
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  zlib1g-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth vsftpd python3-pyftpdlib
  fonts-dejavu-core fonts-wqy-microhei
)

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
