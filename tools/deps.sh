#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (as root).
# Only missing packages are fetched, so a prepared machine starts at once.
set -euo pipefail
packages=(
  g++ cmake make pkg-config python3
  libgtest-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev libsystemd-dev libxrandr-dev libxinerama-dev
  fonts-wine fonts-dejavu-core
  xvfb trayer icewm xdotool x11-utils imagemagick
  clang libclang-rt-dev
  # The Windows program: cross compilers, and Wine to test it. wine32 runs
  # the 32-bit program; wine64 and the 64-bit compiler serve machines whose
  # kernel runs no 32-bit code.
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386
  dbus-daemon dbus-bin lxqt-panel sway waybar grim xwayland x11-xserver-utils
  # The Wayland backend's headers and protocols (its libraries are loaded
  # at run time), and a virtual keyboard for its tests.
  libwayland-dev libxkbcommon-dev wayland-protocols wtype
  dpkg-dev file
  # What a distribution checks a package with.
  lintian devscripts appstream desktop-file-utils man-db gzip
  xfce4-panel lxpanel tint2
  # Screen readers: the accessibility bus and registry, a client, Orca.
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-dbus orca
)
# Peers and tools for bench/desktop_bench.py only; CI does not need them.
if [ "${1:-}" = "--bench" ]; then
  packages+=(yad cbatticon volumeicon-alsa python3-pyqt5 python3-gi gir1.2-gtk-3.0 dbus strace python3-matplotlib libxtst-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
