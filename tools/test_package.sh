#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/ci), installs
# it as a user would, runs the end-to-end walk-throughs against
# /usr/bin/trezvanik, and removes it again with anything its installation
# brought in, whether the walk-throughs pass or not. As root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
(cd "$build" && rm -f trezvanik_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/trezvanik_*_amd64.deb)
echo "package: $deb"

# Two checkouts testing at once must not install over each other.
exec 9>/var/lock/trezvanik-package-test
flock 9
if dpkg-query -W -f='${Status}' trezvanik 2>/dev/null | grep -q "install ok installed"; then
  echo "trezvanik is installed on this machine already: not touching it" >&2
  exit 1
fi

before=$(mktemp)
dpkg-query -W -f='${Package}\n' | sort >"$before"
restore() {
  local now
  now=$(mktemp)
  dpkg-query -W -f='${Package}\n' | sort >"$now"
  # shellcheck disable=SC2046
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 \
    $(comm -13 "$before" "$now") >/dev/null
  dpkg-query -W -f='${Package}\n' | sort >"$now"
  if ! cmp -s "$before" "$now" || [ -e /usr/bin/trezvanik ]; then
    echo "the package left the machine changed" >&2
    exit 1
  fi
  rm -f "$before" "$now"
  echo "package removed, machine as before"
}
trap restore EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 \
  "./$deb" >/dev/null
[ -x /usr/bin/trezvanik ] && [ -f /usr/share/applications/trezvanik.desktop ] &&
  [ -f /usr/share/icons/hicolor/32x32/apps/trezvanik.png ] &&
  [ -f /usr/share/doc/trezvanik/examples/trezvanik-autostart.desktop ] &&
  [ -f /usr/share/metainfo/example.trezvanik.trezvanik.metainfo.xml ] &&
  [ -f /usr/share/doc/trezvanik/copyright ] && [ -f /usr/share/doc/trezvanik/changelog.Debian.gz ] &&
  [ -f /usr/share/doc/trezvanik/README.md.gz ]
# man finds the page by its name, and the installed program answers without a display.
[ "$(man -w trezvanik)" = /usr/share/man/man6/trezvanik.6.gz ]
env -u DISPLAY trezvanik --version | grep -qx "trezvanik [0-9.]*"
probe="$build/tests/e2e/x11probe"
python3 tests/e2e/test_desktop.py --exe /usr/bin/trezvanik --probe "$probe" walkthrough
python3 tests/e2e/test_sni.py --exe /usr/bin/trezvanik --probe "$probe" --resources resources lxqt_walkthrough
echo "installed package: walk-throughs passed"
