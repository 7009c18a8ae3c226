#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (as root).
# Only missing packages are fetched, so a prepared machine starts at once.
set -euo pipefail
packages=(
  g++ cmake make pkg-config python3
  libgtest-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
  fonts-wine fonts-dejavu-core
  xvfb trayer icewm xdotool x11-utils imagemagick
  xfce4-panel lxpanel tint2 dbus-daemon
)
if [ "${1:-}" = "--bench" ]; then packages+=(yad strace); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
