#!/usr/bin/env bash
# Cross-builds the tool and its tests for 64-bit Windows with MinGW-w64 and
# runs the whole test suite under Wine. Installs the compilers, Wine and the
# GoogleTest sources with apt-get when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_WINDOWS:-build-windows}
jobs=${JOBS:-2}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

mkdir -p "$build"
# Wine keeps its Windows installation (the "prefix") in the build directory,
# so that no run touches the user's own ~/.wine. No display is used: CI has
# none, and without one Wine falls back to a console-only setup. Mono and
# Gecko are not wanted and would otherwise prompt for a download.
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Debian's wine64 package keeps its programs outside PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  "$wine" wineboot.exe --init </dev/null
  "$wineserver" --wait
fi
# One wineserver for the whole run instead of one per test program. Wine's
# background services start with the first program and then outlive it; they
# are started here with their output in /dev/null, because a service that
# inherited a test program's output pipe would keep CTest waiting for its end.
# A server already running for this prefix (an earlier run, a user's own
# wine call) refuses to start a second one; it serves as well.
"$wineserver" --persistent=60 || true
trap '"$wineserver" --kill || true' EXIT
"$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1

cmake -S . -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD88_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
