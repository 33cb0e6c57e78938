#!/usr/bin/env bash
# The benchmark: builds listsync in Release (hardened, as shipped), then
# measures whole runs on generated datasets (quarter, half and full size) in
# interleaved rounds against cat copying the same files, and runs the micro
# benchmarks of the hot pieces.
# Usage: bench/run.sh [build-dir] [options of bench/run.py]
# (run.py: --rounds N interleaved rounds, at least 30; --no-new, --keep DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
# The build folder is the first word unless that is already an option of
# run.py ("bench/run.sh --keep DIR" builds in build-bench).
dir=build-bench
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  dir=$1
  shift
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target listsync listsync_gen_dataset listsync_micro_bench >/dev/null
echo "== whole runs (CPU time user + sys: the least of the rounds, against cat's least)"
status=0
python3 bench/run.py "$dir" "$@" || status=$?
echo
echo "== micro benchmarks"
"$dir/bench/listsync_micro_bench" --benchmark_min_time=0.2
exit $status
