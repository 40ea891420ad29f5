#!/bin/bash
# Builds the discovery benchmark in the win64 tree and runs it under Wine in
# that tree's prefix. Arguments go to the benchmark (--reps N, --keep, --dir DIR).
# Environment: DORMIL_BUILD_DIR (default <repo>/build), DORMIL_JOBS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
jobs=${DORMIL_JOBS:-$(nproc)}
source "$root/tools/deps.sh"

dormil_install_missing "${DORMIL_BUILD_PACKAGES[@]}" "${DORMIL_TEST_PACKAGES[@]}"
mkdir -p "$build"
build=$(cd "$build" && pwd)
[[ -f "$build/win64/CMakeCache.txt" ]] || dormil_configure_logged "$root" "$build" win64 || exit 1
cmake --build "$build/win64" -j "$jobs" --target dormil_discovery_bench
bench=$build/win64/bench/dormil_discovery_bench.exe
status=0
"$build/win64/wine-run" "$bench" "$@" || status=$?
"$build/win64/wine-run" --kill
exit $status
