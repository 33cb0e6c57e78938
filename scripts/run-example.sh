#!/usr/bin/env bash
# Builds listsync and runs it on the bundled example in this terminal.
# The run works in a fresh copy of examples/ (it writes its files into the
# current directory) and leaves the copy, with listsync.out, behind.
# Usage: scripts/run-example.sh [options]   e.g. scripts/run-example.sh --all
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" example
# Only the program: the tests (and GoogleTest) are scripts/test.sh's. A
# build folder that scripts/test.sh has already set up keeps its tests, so
# that its test binary never falls behind the program.
if [ -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
else
  cmake -S "$root" -B "$root/build" -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$root/build" -j"$(nproc)" --target listsync >/dev/null
work=$(mktemp -d /tmp/listsync-example.XXXXXX)
cp "$root"/examples/BASE.* "$root"/examples/list.lst "$work"/
cd "$work"
status=0
"$root/build/listsync" "$@" BASE list.lst || status=$?
echo
echo "exit code $status; the updated list is $work/listsync.out"
exit $status
