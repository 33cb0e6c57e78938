#!/usr/bin/env bash
# Cross-builds listsync.exe, the 32-bit Windows console program, and its test
# binary with MinGW-w64, then runs the tests under wine and one whole run of
# listsync.exe on the bundled example inside a pseudo-terminal (tmux, 80 by
# 25), answered with keys, whose output file must equal the one that the
# Linux program writes for the same answers.
# Usage: scripts/build-windows.sh [build-dir] [linux-build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-win32}
linux_dir=${2:-build}

# The cross compiler, wine (32-bit) and tmux, when missing.
need=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-i686)
command -v wine >/dev/null 2>&1 || need+=(wine wine32)
command -v tmux >/dev/null 2>&1 || need+=(tmux)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" = 0 ] || sudo_cmd="sudo"
  $sudo_cmd dpkg --add-architecture i386
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
fi

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$dir" -j"$(nproc)" --target listsync listsync_tests
for exe in listsync.exe listsync_tests.exe; do
  file "$dir/$exe" | grep -q 'PE32 executable (console) Intel 80386' ||
    { echo "$dir/$exe is not a 32-bit Windows console program" >&2; exit 1; }
done

export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$root/$dir/wine}
wineboot -i >/dev/null 2>&1 || true

echo "== unit tests under wine"
(cd "$dir" && timeout 900 wine listsync_tests.exe --gtest_brief=1 </dev/null)

echo "== whole run of listsync.exe in a pseudo-terminal"
keys=(1 3 1 3 1 2 0)  # Screwdrivers, Drill, items 4 and 6, groups 200 and 300, the last key
work=$(mktemp -d)
trap 'tmux kill-session -t listsync-win32 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r examples "$work/win"
tmux kill-session -t listsync-win32 2>/dev/null || true
tmux new-session -d -s listsync-win32 -x 80 -y 25 \
  "cd '$work/win' && wine '$root/$dir/listsync.exe' BASE list.lst 2>'$work/win.err'; echo \$? >'$work/win.rc'; sleep 600"
wait_for() {  # text on the screen, seconds
  for _ in $(seq $(($2 * 10))); do
    tmux capture-pane -t listsync-win32 -p | grep -qF "$1" && return 0
    sleep 0.1
  done
  echo "the screen never showed: $1" >&2
  tmux capture-pane -t listsync-win32 -p >&2
  return 1
}
wait_for "Choice:" 60
tmux capture-pane -t listsync-win32 -p -e >"$dir/example-screen.txt"
# Each answer once the run waits for it: the stages pause between questions.
for k in "${keys[@]}"; do
  sleep 3
  tmux send-keys -t listsync-win32 "$k"
done
# The exit path discards keys that arrive before its final wait, so the last
# key is sent again each second until the program has ended.
for i in $(seq 600); do
  [ -s "$work/win.rc" ] && break
  [ $((i % 10)) = 0 ] && tmux send-keys -t listsync-win32 "${keys[-1]}"
  sleep 0.1
done
if [ "$(cat "$work/win.rc" 2>/dev/null)" != 0 ]; then
  echo "listsync.exe did not end with exit code 0; its screen:" >&2
  tmux capture-pane -t listsync-win32 -p >&2
  exit 1
fi
cp "$work/win/listsync.out" "$dir/example-listsync.out"
if [ -x "$linux_dir/listsync" ]; then
  cp -r examples "$work/linux"
  (cd "$work/linux" && printf '%s' "${keys[@]}" | "$root/$linux_dir/listsync" BASE list.lst >/dev/null 2>&1)
  cmp "$work/win/listsync.out" "$work/linux/listsync.out"
  echo "listsync.out of the Windows and the Linux program are identical"
fi
echo "Windows build passed"
