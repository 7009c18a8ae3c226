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
  # the 32-bit program (under qemu-i386 where the kernel runs no 32-bit
  # code, see below); wine64 runs the shell, and the 64-bit build.
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386
  dbus-daemon dbus-bin lxqt-panel sway waybar grim xwayland x11-xserver-utils
  # The Wayland backend's headers and protocols (its libraries are loaded
  # at run time), a virtual keyboard for its tests, weston: a compositor
  # that leaves the dialogs' frames to the program, and KWin: one that asks
  # for a fractional scale.
  libwayland-dev libxkbcommon-dev wayland-protocols wtype weston kwin-wayland
  dpkg-dev file
  # What a distribution checks a package with.
  lintian devscripts appstream desktop-file-utils man-db gzip
  xfce4-panel lxpanel tint2
  # Screen readers: the accessibility bus and registry, a client, Orca.
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-dbus orca
)
# Peers and tools for bench/ only (wayland_bench.py's listener needs python3-gi); CI does not need them.
bench=0
if [ "${1:-}" = "--bench" ]; then
  bench=1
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

# Where the kernel runs no 32-bit code, Wine's 32-bit loader runs under
# qemu-i386 (tests/wine/wine32.py). Bookworm's own 7.2 cannot map Wine's
# shared user data; backports' 10.0 can. Only qemu-user comes from there,
# and without its recommended binfmt handler, which would send every i386
# binary on the machine through the emulator. The bench times the emulated
# program beside the native one, so it installs the emulator either way.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1 || [ $bench = 1 ]; then
  if ! dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | grep -q '^1:\([89]\|[1-9][0-9]\)\.'; then
    export DEBIAN_FRONTEND=noninteractive
    list=/etc/apt/sources.list.d/bookworm-backports.sources
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      # The same archive the machine already uses for bookworm.
      uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -oE '(https?|file)://[^ ]+' | grep -v -e security -e snapshot | head -1)
      printf '%s\n' 'Types: deb' "URIs: ${uri:?no Debian archive in the apt sources}" 'Suites: bookworm-backports' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' >"$list"
    fi
    apt-get update -q
    apt-get install -y -q --no-install-recommends qemu-user/bookworm-backports
  fi
fi
