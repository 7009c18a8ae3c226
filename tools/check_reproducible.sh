#!/usr/bin/env bash
# Builds the Debian package and the Windows zip of one commit (default HEAD)
# twice, from two copies of the sources in two folders of different names,
# with SOURCE_DATE_EPOCH from the commit, and fails unless both builds give
# the same bytes. No compiler cache: it would hand the second build the
# first one's objects. About four builds' time.
#   bash tools/check_reproducible.sh [COMMIT] [--linux-only]
set -euo pipefail
cd "$(dirname "$0")/.."
commit=HEAD
windows=1
for arg in "$@"; do
  case $arg in
    --linux-only) windows=0 ;;
    *) commit=$arg ;;
  esac
done
commit=$(git rev-parse --verify "$commit^{commit}")
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH CCACHE_DISABLE=1
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CXXFLAGS CPPFLAGS LDFLAGS DEB_BUILD_MAINT_OPTIONS
work=$(mktemp -d "${TMPDIR:-/tmp}/trez-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, in $work"

build() {  # folder
  local src=$1
  mkdir -p "$src"
  git archive "$commit" | tar -x -C "$src"
  (
    cd "$src"
    cmake --preset default -DTREZ_TESTS=OFF >/dev/null
    nice -n 10 cmake --build build/default -j2 --target trezvanik trez_icon trez_docs >/dev/null
    (cd build/default && cpack -G DEB >/dev/null)
    if [ "$windows" = 1 ]; then
      cmake --preset windows -DTREZ_TESTS=OFF >/dev/null
      nice -n 10 cmake --build build/windows -j2 --target trezvanik >/dev/null
      (cd build/windows && cpack -G ZIP >/dev/null)
    fi
  )
}
compare() {  # name first second
  if cmp -s "$2" "$3"; then
    echo "same: $1 ($(stat -c %s "$2") bytes, sha256 $(sha256sum <"$2" | cut -c1-16))"
    return 0
  fi
  echo "DIFFERENT: $1" >&2
  if command -v diffoscope >/dev/null; then
    diffoscope "$2" "$3" | head -60 >&2 || true
  else
    cmp -l "$2" "$3" | wc -l | xargs echo "bytes that differ:" >&2
  fi
  return 1
}

a=$work/a
b=$work/second-copy-elsewhere
build "$a"
build "$b"
fail=0
compare "Debian package" "$(ls "$a"/build/default/trezvanik_*.deb)" "$(ls "$b"/build/default/trezvanik_*.deb)" || fail=1
if [ "$windows" = 1 ]; then
  compare "Windows zip" "$(ls "$a"/build/windows/trezvanik-*.zip)" "$(ls "$b"/build/windows/trezvanik-*.zip)" || fail=1
fi
exit $fail
