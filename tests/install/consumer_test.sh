#!/usr/bin/env bash
# Installs the built project into a temporary prefix and checks what a user finds there: the
# files, each carrying the project's version; quorlanec running from the prefix; and the
# consumer example built against the prefix twice, through the CMake package and through
# pkg-config, printing its expected page both times.
set -euo pipefail

if [ $# -ne 10 ]; then
  echo "usage: $0 CMAKE CXX BUILD_DIR SOURCE_DIR VERSION BINDIR LIBDIR INCLUDEDIR MANDIR CMAKEDIR" >&2
  exit 2
fi
cmake=$1 cxx=$2 build=$3 source=$4 version=$5
bindir=$6 libdir=$7 includedir=$8 mandir=$9 cmakedir=${10}
soversion=${version%.*}

work=$(mktemp -d /tmp/quorlane-consumer.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Runs a command quietly; shows its output only when it fails.
quiet() {
  local log=$work/step.log
  if ! "$@" >"$log" 2>&1; then cat "$log" >&2; return 1; fi
}
# Nothing from the caller's environment may point the builds at another quorlane.
unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH LD_LIBRARY_PATH

echo "== installing into $prefix"
quiet "$cmake" --install "$build" --prefix "$prefix" || { fail "cmake --install"; exit 1; }

echo "== installed files"
expected=$work/expected-files
{
  echo "$bindir/quorlanec"
  echo "$bindir/quorlane"
  echo "share/bash-completion/completions/quorlane"
  for header in "$source"/include/quorlane/*.hpp; do
    echo "$includedir/quorlane/$(basename "$header")"
  done
  echo "$cmakedir/quorlaneConfig.cmake"
  echo "$cmakedir/quorlaneConfigVersion.cmake"
  echo "$cmakedir/quorlaneTargets-BUILDTYPE.cmake"
  echo "$cmakedir/quorlaneTargets.cmake"
  echo "$libdir/libquorlane.so"
  echo "$libdir/libquorlane.so.$soversion"
  echo "$libdir/libquorlane.so.$version"
  echo "$libdir/pkgconfig/quorlane.pc"
  echo "$mandir/man1/quorlanec.1"
  echo "$mandir/man1/quorlane.1"
} | LC_ALL=C sort >"$expected"
(cd "$prefix" && find . -type f -o -type l) | sed 's|^\./||' |
  sed 's|quorlaneTargets-[a-z]*\.cmake$|quorlaneTargets-BUILDTYPE.cmake|' | LC_ALL=C sort >"$work/files"
diff -u "$expected" "$work/files" || fail "the installed files differ from the expected list"

[ "$(readlink "$prefix/$libdir/libquorlane.so")" = "libquorlane.so.$soversion" ] ||
  fail "libquorlane.so does not point to libquorlane.so.$soversion"
[ "$(readlink "$prefix/$libdir/libquorlane.so.$soversion")" = "libquorlane.so.$version" ] ||
  fail "libquorlane.so.$soversion does not point to libquorlane.so.$version"
soname=$(readelf -d "$prefix/$libdir/libquorlane.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libquorlane.so.$soversion" ] || fail "the library's SONAME is '$soname'"

echo "== the CMake package"
# The exported target carries its include directory and C++17, and nothing of this build:
# no private dependency, no warning flags, no other target.
targets=$prefix/$cmakedir/quorlaneTargets.cmake
imported=$(grep -o '^add_library([^)]*)' "$targets")
[ "$imported" = "add_library(quorlane::quorlane SHARED IMPORTED)" ] ||
  fail "the package imports more than quorlane::quorlane: $imported"
leaks='INTERFACE_(LINK_LIBRARIES|LINK_OPTIONS|COMPILE_OPTIONS|COMPILE_DEFINITIONS)'
leaks+='|PkgConfig::|nlohmann|yaml|xxhash|quorlane_warnings|quorlane_internal'
if grep -nE "$leaks" "$prefix/$cmakedir"/*.cmake; then
  fail "the CMake package passes on something of this build (lines above)"
fi
# A version file that accepts this version and the same minor series, and refuses the next
# minor version, whose library would have another SONAME.
next_minor=$(echo "$version" | awk -F. '{ print $1 "." $2 + 1 }')
mkdir -p "$work/version-check"
cat >"$work/version-check/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(version_check NONE)
find_package(quorlane $version EXACT CONFIG REQUIRED)
find_package(quorlane $soversion CONFIG REQUIRED)
find_package(quorlane $next_minor CONFIG QUIET)
if(quorlane_FOUND)
  message(FATAL_ERROR "quorlane $version was accepted for $next_minor")
endif()
EOF
quiet "$cmake" -S "$work/version-check" -B "$work/version-check/build" -DCMAKE_PREFIX_PATH="$prefix" ||
  fail "the package's version file"

echo "== the pkg-config module"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion quorlane)" = "$version" ] || fail "pkg-config --modversion quorlane"
cflags_dir=$(pkg-config --variable=includedir quorlane)
[ -f "$cflags_dir/quorlane/quorlane.hpp" ] || fail "the module's includedir $cflags_dir has no headers"
libs_dir=$(pkg-config --variable=libdir quorlane)
[ -e "$libs_dir/libquorlane.so" ] || fail "the module's libdir $libs_dir has no library"

echo "== the installed quorlanec and its manual page"
quorlanec=$prefix/$bindir/quorlanec
linked=$(ldd "$quorlanec")
[[ "$linked" == *"libquorlane.so.$soversion => $prefix/"* ]] ||
  fail "quorlanec does not find the library beside it: $linked"
[ "$("$quorlanec" --version | head -n 1)" = "quorlanec $version" ] || fail "quorlanec --version"
page=$source/examples/page
"$quorlanec" -t "$page/page.tmpl" -l header="$page/header.tmpl" -l task="$page/task.tmpl" \
  -l footer="$page/footer.tmpl" -d "$page/data.json" >"$work/page.txt" || fail "quorlanec failed"
cmp -s "$work/page.txt" "$page/expected.txt" || fail "quorlanec rendered another page"
manpage=$prefix/$mandir/man1/quorlanec.1
grep -qF ".TH QUORLANEC 1 \"\" \"quorlane $version\"" "$manpage" ||
  fail "the installed manual page does not name version $version"
MANWIDTH=80 man --warnings=w -E ascii -l "$manpage" >"$work/man.txt" 2>"$work/man.err" ||
  fail "man cannot render the installed page"
[ ! -s "$work/man.err" ] || fail "the installed page renders with warnings: $(cat "$work/man.err")"
grep -q "quorlane $version" "$work/man.txt" || fail "the rendered page does not show version $version"

echo "== the installed quorlane, its manual page and its completion"
quorlane=$prefix/$bindir/quorlane
[[ "$(ldd "$quorlane")" == *"libquorlane.so.$soversion => $prefix/"* ]] ||
  fail "quorlane does not find the library beside it"
[ "$("$quorlane" --version)" = "quorlane $version" ] || fail "quorlane --version"
(cd "$page" && "$quorlane" render page.tmpl data.json -p .) >"$work/page2.txt" || fail "quorlane render failed"
cmp -s "$work/page2.txt" "$page/expected.txt" || fail "quorlane rendered another page"
grep -qF ".TH QUORLANE 1 \"\" \"quorlane $version\"" "$prefix/$mandir/man1/quorlane.1" ||
  fail "quorlane's installed manual page does not name version $version"
bash -c "source '$prefix/share/bash-completion/completions/quorlane' && complete -p quorlane" >/dev/null ||
  fail "the installed completion does not complete quorlane"

# The example must build without a warning, so its flags are strict here; the project
# itself forces none of them on it.
strict="-Wall -Wextra -Wpedantic -Werror"

echo "== the consumer, built with find_package"
if quiet "$cmake" -S "$source/examples/consumer" -B "$work/cmake-build" -DCMAKE_BUILD_TYPE=Release \
     -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$strict" -DCMAKE_PREFIX_PATH="$prefix"; then
  grep -qF "Using quorlane $version from $prefix/$cmakedir" "$work/step.log" ||
    fail "find_package found another quorlane: $(grep 'Using quorlane' "$work/step.log")"
  if quiet "$cmake" --build "$work/cmake-build"; then
    "$work/cmake-build/consumer" "$work/cmake-build/order.archive" >"$work/cmake-output.txt" ||
      fail "the consumer built with CMake failed"
    diff -u "$source/examples/consumer/expected.txt" "$work/cmake-output.txt" ||
      fail "the consumer built with CMake printed another page"
  else
    fail "building the consumer with CMake"
  fi
else
  fail "configuring the consumer with CMake"
fi

echo "== the consumer, built with pkg-config"
mkdir -p "$work/pkg-config-build"
if quiet make -C "$work/pkg-config-build" -f "$source/examples/consumer/Makefile" CXX="$cxx" \
     CXXFLAGS="-O2 $strict"; then
  LD_LIBRARY_PATH=$libs_dir "$work/pkg-config-build/consumer" "$work/pkg-config-build/order.archive" \
    >"$work/pkg-config-output.txt" || fail "the consumer built with pkg-config failed"
  diff -u "$source/examples/consumer/expected.txt" "$work/pkg-config-output.txt" ||
    fail "the consumer built with pkg-config printed another page"
else
  fail "building the consumer with pkg-config"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the installed package, quorlanec and both consumer builds are as expected"
