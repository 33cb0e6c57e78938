#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each on its corpus for the given time.
#
#   fuzz/run.sh [seconds per target, default 30] [targets at once, default 1]
#
# New inputs go to <build>/corpus/<target>; the seeds in fuzz/corpus/<target>
# are only read. A finding (crash, sanitizer report, broken check, hang of
# more than 10 s, or a leak) leaves its input in <build>/artifacts/ and makes
# the script fail; keep it as fuzz/corpus/<target>/regress-<what> once fixed.
# The build folder is build-fuzz, or $LISTSYNC_FUZZ_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=${2:-1}
build=${LISTSYNC_FUZZ_BUILD:-build-fuzz}
scripts/setup.sh fuzz
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
mkdir -p "$build/artifacts" "$build/logs"
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done

run_one() {
  local t=$1 name=${1%_fuzz}
  mkdir -p "$build/corpus/$name"
  if "$build/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" "fuzz/corpus/$name" \
       >"$build/logs/$name.log" 2>&1; then
    echo "$name: $(grep -o 'number_of_executed_units: [0-9]*' "$build/logs/$name.log" |
                   grep -o '[0-9]*') executions, no finding"
  else
    echo "$name: FINDING, see $build/logs/$name.log"
    grep -E 'FUZZ_CHECK|ERROR|SUMMARY' "$build/logs/$name.log" | head -5
    return 1
  fi
}

failed=0
running=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
