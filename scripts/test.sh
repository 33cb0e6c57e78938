#!/usr/bin/env bash
# Checks the includes against the layers (scripts/check-layers.sh), builds
# listsync and runs every test; finding no test at all is a failure.
# Usage: scripts/test.sh [build-dir] [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-layers.sh
scripts/setup.sh tests
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --no-tests=error
