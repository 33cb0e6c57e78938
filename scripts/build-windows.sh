#!/usr/bin/env bash
# Cross-builds listsync.exe, the 32-bit Windows console program, and its test
# binary with MinGW-w64, runs the test binary under wine, then tests the real
# listsync.exe under wine (scripts/test-windows.sh): piped keys and keys from
# a file on the bundled example, whose listsync.out must equal the one that
# the Linux program writes for the same keys, a fatal error, Ctrl+C, and a
# whole run in a pseudo-terminal (tmux, 80 by 25).
#
# Installs what it needs when missing, through scripts/setup.sh windows (one
# list, without recommended packages): cmake, the GoogleTest sources and the
# MinGW-w64 i686 compilers for the cross build, wine with its 32-bit part
# (wine32, from the i386 architecture), tmux, file, Xvfb and xdotool; g++
# and GoogleTest for the Linux program, which it builds when the Linux build
# folder lacks it. The wine prefix lives inside the build folder.
# Usage: scripts/build-windows.sh [build-dir] [linux-build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-win32}
linux_dir=${2:-build}

# ---- packages -------------------------------------------------------------------
scripts/setup.sh windows

# ---- the Linux program, to compare with ---------------------------------------------
if [ ! -x "$linux_dir/listsync" ]; then
  echo "== building the Linux program in $linux_dir"
  cmake -S . -B "$linux_dir" >/dev/null
  cmake --build "$linux_dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target listsync
fi

# ---- the cross build ---------------------------------------------------------------
echo "== cross build in $dir"
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target listsync listsync_tests \
  listsync_console_probe
for exe in listsync.exe listsync_tests.exe listsync_console_probe.exe; do
  file "$dir/$exe" | grep -q 'PE32 executable (console) Intel 80386' ||
    { echo "$dir/$exe is not a 32-bit Windows console program" >&2; exit 1; }
done

# ---- under wine ------------------------------------------------------------------------
export WINEDEBUG=-all
export WINEPREFIX=$root/$dir/wine
export WINEARCH=win32
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  echo "== a wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi

# What wine itself prints when a process that talks to its server is ended
# at once (the tests kill some on purpose): "wine client error:...:
# sendmsg: ...". It says nothing of the tests, whose verdict is the exit code.
wine_noise() { sed -u -E '/^wine client error:[0-9a-f]*: /d'; }

echo "== unit tests under wine"
(cd "$dir" && timeout 900 wine listsync_tests.exe --gtest_brief=1 </dev/null 2>&1 | wine_noise)

# Wine gives a process a console only in a terminal: the tests that need one
# (they skip above) run once more in a pseudo-terminal, and must not skip.
echo "== unit tests that need a console, in a pseudo-terminal"
console_tests='Win32Control.*:Win32Console.*'
session=listsync-win32-$$
rm -f "$dir/console-tests.txt" "$dir/console-tests.rc"
tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$root/$dir' && WINEDEBUG=-all WINEARCH=win32 WINEPREFIX='$WINEPREFIX' \
   timeout 300 wine listsync_tests.exe --gtest_filter='$console_tests' \
   >console-tests.txt 2>&1; echo \$? >console-tests.rc"
for _ in $(seq 3000); do
  [ -s "$dir/console-tests.rc" ] && break
  sleep 0.1
done
tmux kill-session -t "$session" 2>/dev/null || true
wine_noise <"$dir/console-tests.txt"
if [ "$(cat "$dir/console-tests.rc" 2>/dev/null)" != 0 ] ||
   grep -q '^\[  SKIPPED \]' "$dir/console-tests.txt" ||
   ! grep -q '^\[  PASSED  \]' "$dir/console-tests.txt"; then
  echo "the console tests failed, skipped or did not run" >&2
  exit 1
fi

scripts/test-windows.sh "$dir" "$linux_dir"
echo "Windows build passed"
