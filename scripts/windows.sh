#!/usr/bin/env bash
# The Windows builds and their tests, cross-compiled with MinGW-w64 here:
#   build-win32/   i686: quilrun.dll, the production artifact the 32-bit
#                  report server loads, report-host.exe and the unit tests,
#                  run under wine32 in an i386 chroot (scripts/wine32-chroot.sh)
#   build-win64/   x86_64: the same, run under wine64
# Checks both DLLs' export and import tables, runs each build's unit tests
# under its wine, and runs each build's report-host.exe under its wine
# against erp-sim running natively (the native build in build/ provides
# erp-sim and the test driver). wine32 cannot be installed beside the host's
# amd64 packages on Debian 12 without multiarch, hence the chroot; making it
# needs root, so without root the i686 build is checked by its headers only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native_dir="${QUILRUN_BUILD_DIR:-build}"
case "$native_dir" in /*) ;; *) native_dir="$root/$native_dir" ;; esac
jobs="$(nproc)"

"$root/scripts/install-deps.sh" windows
"$root/scripts/build.sh"

build_target() {
  local arch="$1" dir="$2" tests="$3" prefix
  shift 3
  prefix="$("$root/scripts/windows-deps.sh" "$arch" | tail -n 1)"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUILRUN_WERROR=ON -DQUILRUN_DEPS_PREFIX="$prefix" \
    -DQUILRUN_BUILD_TESTS="$tests" -DQUILRUN_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Each build's unit tests under ctest, with the wine server started first,
# detached, so that test listing and the tests do not wait for it
# (tests/windows/start-wineserver.sh says why). A test that fails is run once
# more and shown both times: under wine32 a test program very rarely dies in
# wine's own start or exit (seen twice in about 3,400 runs, in two unrelated
# tests, never again in 2,500 reruns of them), which a second run tells from
# a failure of the code, which fails again.
run_unit_tests() {
  local dir="$1" wine="$2"
  "$root/tests/windows/start-wineserver.sh" "$wine"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2
}

export WINEDEBUG=-all

wine32=""
if [ "$(id -u)" -eq 0 ]; then
  echo "== wine32: the i386 chroot"
  wine32="$("$root/scripts/wine32-chroot.sh" create | tail -n 1)"
  # The checkout, the native build (test programs, fixtures, samples) and
  # the tests' temporary folder seen at the same paths inside the chroot.
  export QUILRUN_WINE32_BINDS="$root $native_dir ${TMPDIR:-}"
  # The chroot's mounts (/proc, /dev, /sys, /tmp and these) end with the run.
  trap '"$root/scripts/wine32-chroot.sh" umount || true' EXIT
fi

echo "== i686 (the production DLL)"
if [ -n "$wine32" ]; then
  build_target i686 "$root/build-win32" ON -DCMAKE_CROSSCOMPILING_EMULATOR="$wine32"
else
  build_target i686 "$root/build-win32" OFF
fi
"$root/tests/windows/check-dll.sh" i686-w64-mingw32-objdump "$root/build-win32/quilrun.dll"

echo "== x86_64"
build_target x86_64 "$root/build-win64" ON
"$root/tests/windows/check-dll.sh" x86_64-w64-mingw32-objdump "$root/build-win64/quilrun.dll"

wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
# A wine prefix of the build's own, created once, so that tests do not depend
# on the user's ~/.wine.
export WINEPREFIX="${WINEPREFIX:-$root/build-win64/wine-prefix}"
if [ ! -d "$WINEPREFIX" ]; then "$wine64" wineboot --init >/dev/null 2>&1 || true; fi

echo "== x86_64 unit tests under wine64"
run_unit_tests "$root/build-win64" wine

echo "== x86_64 report-host.exe under wine64 against erp-sim"
QUILRUN_WINDOWS_BIN="$root/build-win64" QUILRUN_WINE="$wine64" "$native_dir/tests/wine_e2e_tests"

if [ -n "$wine32" ]; then
  echo "== i686 unit tests under wine32 (i386 chroot)"
  run_unit_tests "$root/build-win32" "$wine32"

  echo "== i686 report-host.exe under wine32 (i386 chroot) against erp-sim"
  QUILRUN_WINDOWS_BIN="$root/build-win32" QUILRUN_WINE="$wine32" "$native_dir/tests/wine_e2e_tests"
else
  echo "== not root: no wine32 chroot, the i686 build is checked by its headers only"
fi
