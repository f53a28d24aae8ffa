#!/usr/bin/env bash
# Builds the packages `make package` builds, checks that the .deb and the .tar.gz hold the
# same files under the project's name and version, and that the .deb installs with dpkg,
# runs and is removed again (purged, so that dpkg keeps no record of it either). Installing
# needs root (CI runs as root on a machine of its own); elsewhere that part is skipped, and
# the test says so.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 CPACK BUILD_DIR VERSION" >&2
  exit 2
fi
cpack=$1 build=$2 version=$3
skipped=77

if ! command -v dpkg >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "SKIPPED: this is no Debian system, so no .deb is built or installed"
  exit $skipped
fi

work=$(mktemp -d /tmp/quorlane-package.XXXXXX)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg --purge quorlane >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

echo "== building the packages"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
debs=("$work"/quorlane_"$version"_*.deb)
tarballs=("$work"/quorlane-"$version"-*.tar.gz)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb in: $(ls "$work")" >&2; exit 1; }
[ ${#tarballs[@]} -eq 1 ] && [ -f "${tarballs[0]}" ] || { echo "FAIL: no single .tar.gz in: $(ls "$work")" >&2; exit 1; }
deb=${debs[0]} tarball=${tarballs[0]}

echo "== their contents"
[ "$(dpkg-deb -f "$deb" Package)" = quorlane ] || fail "the .deb is not named quorlane"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb is not version $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libyaml-0-2 libxxhash0 libstdc++6; do
  [[ ", $depends," == *", $library"[\ ,]* ]] || fail "the .deb does not depend on $library: $depends"
done
# The same files in both, the .deb under /usr and the .tar.gz under its own top folder.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort >"$work/deb-files"
tar -tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort >"$work/tar-files"
diff -u "$work/deb-files" "$work/tar-files" || fail "the .deb and the .tar.gz hold different files"
grep -qx 'bin/quorlanec' "$work/deb-files" || fail "the packages hold no bin/quorlanec"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing the .deb with dpkg needs root; the packages themselves are as expected"
  [ "$failures" -eq 0 ] || exit 1
  exit $skipped
fi

# Runs from several build folders of one machine take turns, so that none removes the
# package while another is checking it.
exec 9>/tmp/quorlane-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' quorlane 2>/dev/null | grep -q 'install ok installed'; then
  echo "note: a quorlane package was already installed; it is replaced and removed at the end"
fi

echo "== installing the .deb"
installed=yes
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log" >&2
  echo "FAIL: dpkg -i" >&2
  exit 1
fi
quorlanec=$(dpkg -L quorlane | grep '/bin/quorlanec$')
[ "$quorlanec" = /usr/bin/quorlanec ] || fail "quorlanec is installed as '$quorlanec'"
first_line=$("$quorlanec" --version | head -n 1) || fail "the installed quorlanec --version failed"
[ "$first_line" = "quorlanec $version" ] || fail "the installed quorlanec --version says '$first_line'"
[ "$(man -w quorlanec 2>/dev/null)" = /usr/share/man/man1/quorlanec.1 ] ||
  fail "man does not find the installed page"

echo "== removing it"
if dpkg --purge quorlane >"$work/dpkg.log" 2>&1; then
  installed=no
else
  cat "$work/dpkg.log" >&2
  fail "dpkg --purge"
fi
[ ! -e /usr/bin/quorlanec ] || fail "/usr/bin/quorlanec is still there after removing the package"
! dpkg-query -W quorlane >/dev/null 2>&1 || fail "dpkg still lists quorlane after the purge"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the packages are as expected; the .deb installed, ran and was removed"
