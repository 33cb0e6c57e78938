#!/usr/bin/env bash
# Builds listsync and runs every test. Usage: scripts/test.sh [build-dir] [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh tests
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure
