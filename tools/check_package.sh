#!/usr/bin/env bash
# Checks the Debian package a build folder (default build/ci) makes, as a
# distribution would before accepting it, without installing it: lintian,
# the hardening of the binary, the manual page, the AppStream metadata, the
# menu entries, the documentation and the command line of the packaged
# program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
(cd "$build" && rm -f trezvanik_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/trezvanik_*_amd64.deb)
echo "package: $deb"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

# Debian 12's lintian, default profile: no error, no warning.
lintian --fail-on error,warning "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || problem "lintian has errors or warnings"

# Every hardening feature present, not merely "unknown".
exe="$tree/usr/bin/trezvanik"
report=$(hardening-check "$exe" || true)
echo "$report"
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
               "Read-only relocations" "Immediate binding"; do
  grep -q "^ $feature: yes" <<<"$report" || problem "hardening-check: $feature is not yes"
done

man_page="$tree/usr/share/man/man6/trezvanik.6.gz"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man_page" 2>&1 >/dev/null)
[ -z "$warnings" ] || problem "man page: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$man_page" 2>/dev/null | grep -q "NO_AT_BRIDGE" ||
  problem "man page does not render"

# AppStream: the file on its own, then with the menu entry and icon it names.
metainfo=$(ls "$tree"/usr/share/metainfo/*.metainfo.xml)
for v in "validate --no-net --pedantic $metainfo" "validate-tree --no-net --pedantic $tree"; do
  # shellcheck disable=SC2086
  out=$(appstreamcli $v 2>&1) || problem "appstreamcli ${v%% *} failed"
  echo "$out"
  ! grep -qE "^(E|W):" <<<"$out" || problem "appstreamcli ${v%% *}: errors or warnings"
done
{ grep -q '<launchable type="desktop-id">trezvanik.desktop</launchable>' "$metainfo" &&
  [ -f "$tree/usr/share/applications/trezvanik.desktop" ]; } || problem "metainfo's launchable is not the menu entry"
{ grep -q '<icon type="stock">trezvanik</icon>' "$metainfo" &&
  [ -f "$tree/usr/share/icons/hicolor/32x32/apps/trezvanik.png" ]; } || problem "metainfo's icon is not the hicolor icon"
grep -q "<screenshot type=\"default\">" "$metainfo" || problem "metainfo has no screenshot"

for entry in "$tree/usr/share/applications/trezvanik.desktop" \
             "$tree/usr/share/doc/trezvanik/examples/trezvanik-autostart.desktop"; do
  out=$(desktop-file-validate "$entry" 2>&1) || problem "desktop-file-validate ${entry#"$tree"}: $out"
  [ -z "$out" ] || echo "$out"
done

# The documentation: the README and every page of docs/, with the pictures
# they show, where their links expect them.
doc="$tree/usr/share/doc/trezvanik"
for page in README.md docs/*.md; do
  [ -f "$doc/$page.gz" ] || problem "the package lacks $page"
  for picture in $(grep -o '!\[[^]]*\]([^)#]*)' "$page" | sed 's/.*(//; s/)$//'); do
    [ -f "$(dirname "$doc/$page")/$picture" ] || problem "the package lacks $picture, shown in $page"
  done
done

# The packaged program names the version the package carries (without its
# Debian revision), and answers with no display at all.
version=$(dpkg-deb -f "$deb" Version)
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version) || problem "--version failed"
[ "$said" = "trezvanik ${version%-*}" ] || problem "--version says '$said', the package is $version"
env -u DISPLAY "$exe" --help | grep -q "^Usage: trezvanik" || problem "--help"
# The manual page and the metainfo's latest release name the same version.
zcat "$man_page" | grep -q "^\.TH TREZVANIK 6 [0-9-]* \"trezvanik ${version%-*}\"" ||
  problem "the manual page is not for version ${version%-*}"
grep -m1 "<release " "$metainfo" | grep -q "version=\"${version%-*}\"" ||
  problem "the metainfo's latest release is not ${version%-*}"
set +e
env -u DISPLAY "$exe" --bogus >/dev/null 2>&1
rc=$?
set -e
[ "$rc" = 2 ] || problem "--bogus exits $rc, not 2"

[ "$fail" = 0 ] || exit 1
echo "package checks passed"
