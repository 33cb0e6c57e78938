#!/usr/bin/env bash
# Builds listsync and runs it on the bundled example in this terminal, in a
# fresh copy of examples/ under /tmp (the run writes its files into the
# current directory). After a finished run the copy is removed unless
# --keep asks to keep it. A run that stopped early (Ctrl+C, keys that ran
# out, an error) keeps its copy, with the decisions log that lets the
# session go on, and says so and how.
# Usage: scripts/run-example.sh [--keep] [options]
#        e.g. scripts/run-example.sh --keep --all
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=false
if [ "${1:-}" = --keep ]; then
  keep=true
  shift
fi
"$root/scripts/setup.sh" example
echo "building listsync in $root/build ..."
# Only the program: the tests (and GoogleTest) are scripts/test.sh's. A
# build folder that scripts/test.sh has already set up keeps its tests, so
# that its test binary never falls behind the program.
if [ -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
else
  cmake -S "$root" -B "$root/build" -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$root/build" -j"$(nproc)" --target listsync >/dev/null
program=$root/build/listsync

work=$(mktemp -d /tmp/listsync-example.XXXXXX)
remove_work=true
trap 'if $remove_work; then rm -rf "$work"; fi' EXIT
cp "$root"/examples/BASE.* "$root"/examples/list.lst "$work"/
cd "$work"
# Ctrl+C reaches listsync, which ends with exit code 130; the script then
# goes on to say what it left (a trap, not an ignored signal, so that the
# program still gets it).
trap ':' INT
status=0
"$program" "$@" BASE list.lst || status=$?
trap - INT
# The screen stays; what follows goes below the row where the run left the
# cursor, with the rest of the screen cleared so that it reads plainly.
if [ -t 1 ]; then printf '\n\033[J'; else echo; fi

out=$work/listsync.out
if [ "$status" = 0 ] && $keep; then
  echo "exit code 0: the updated list is $out"
  echo "(list.lst beside it is unchanged)."
elif [ "$status" = 0 ]; then
  echo "exit code 0: the run is complete. Its folder, with the updated list"
  echo "listsync.out, is removed; scripts/run-example.sh --keep keeps it."
elif [ -f listsync.out ]; then
  echo "exit code $status: listsync stopped early. Its output is incomplete (the last"
  echo "line of the file says where the run stopped), and list.lst is unchanged:"
  echo "  $out"
  if [ -s listsync.log ]; then
    keep=true
    echo "To go on where it stopped, with the decisions made so far:"
    printf '  cd %q\n  %q --resume' "$work" "$program"
    [ $# -gt 0 ] && printf ' %q' "$@"
    printf ' BASE list.lst\n'
  fi
else
  echo "exit code $status: listsync wrote no listsync.out."
fi
if $keep; then
  remove_work=false
  echo "The folder is kept; remove it with: rm -r $work"
elif [ "$status" != 0 ]; then
  echo "Its folder is removed; scripts/run-example.sh --keep keeps it."
fi
exit "$status"
