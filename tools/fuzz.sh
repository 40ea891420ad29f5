#!/bin/bash
# Runs the fuzz targets for long, one after the other, one process each:
#   tools/fuzz.sh [--time SECONDS] [--runs N] [--max-len BYTES] [--workers W]
#                 [TARGET...]
# TARGET is a target's name (str_to_int, desktop_key_read, ...; default all).
# --time stops each target after SECONDS (default 300), --runs after N inputs
# (either ends it, whichever comes first when both are given); --max-len caps
# the input size (default: libFuzzer's own, which grows up to 4096 bytes);
# --workers runs W processes of each target at once (default 1), sharing its
# corpus, each with its own seed and N/W of the inputs.
# ASan runs lean unless ASAN_OPTIONS says otherwise: no allocation stacks in
# its reports and a 16 MB quarantine (the default 256 MB costs fresh pages for
# every input); rerun a finding with ASAN_OPTIONS= for the full report.
# Builds the fuzz tree $DORMIL_BUILD_DIR/fuzz (configuring it when missing).
# Each target starts from its committed seeds (tests/fuzz/corpus/<name>) and
# keeps what it learns in a scratch corpus, $build/fuzz/long/<name>/corpus,
# which later runs go on from; findings are written there as crash-*, leak-*,
# timeout-* or oom-*. Prints one line per target: inputs run, seconds,
# libFuzzer's coverage (cov: edges, ft: features), corpus size and findings.
# The exit status is 1 when any target found something.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
seconds=300
runs=-1
max_len=()
workers=1
targets=()
while (($#)); do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --max-len) max_len=(-max_len="$2"); shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
export ASAN_OPTIONS=${ASAN_OPTIONS-malloc_context_size=0:quarantine_size_mb=16}
source "$root/tools/deps.sh"
dormil_install_missing cmake ninja-build clang libclang-rt-dev
mkdir -p "$build"
build=$(cd "$build" && pwd)
if [[ ! -f $build/fuzz/CMakeCache.txt ]]; then
  dormil_configure_logged "$root" "$build" fuzz
fi
if ((${#targets[@]} == 0)); then
  for dir in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
build_targets=()
for target in "${targets[@]}"; do build_targets+=(--target "fuzz_$target"); done
cmake --build "$build/fuzz" -j "${DORMIL_JOBS:-$(nproc)}" "${build_targets[@]}"

found=0
printf '%-20s %12s %8s %8s %8s %8s %s\n' target executions seconds cov ft corpus findings
for name in "${targets[@]}"; do
  work=$build/fuzz/long/$name
  mkdir -p "$work/corpus"
  rm -f "$work"/last-run*.log
  start=$(date +%s)
  status=0
  pids=()
  for ((w = 1; w <= workers; w++)); do
    # Each worker's share of the inputs; -1 (no limit) stays as it is.
    share=$runs
    ((runs > 0)) && share=$(((runs + workers - 1) / workers))
    "$build/fuzz/tests/fuzz/fuzz_$name" "${max_len[@]}" -max_total_time="$seconds" \
      -runs="$share" -seed="$((RANDOM * 32768 + RANDOM + w))" -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/corpus" "$root/tests/fuzz/corpus/$name" \
      >"$work/last-run-$w.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=$?
  done
  elapsed=$(($(date +%s) - start))
  log=$work/last-run-1.log
  executions=$(cat "$work"/last-run-[0-9]*.log |
    sed -n 's/^stat::number_of_executed_units: *//p' | awk '{n += $1} END {print n}')
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(find "$work/corpus" -type f | wc -l)
  findings=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  if ((status != 0 || findings != 0)); then
    found=1
  fi
  printf '%-20s %12s %8s %8s %8s %8s %s\n' "$name" "${executions:-?}" "$elapsed" "${cov:-?}" \
    "${ft:-?}" "${corpus:-?}" "$findings$( ((status != 0)) && echo " (exit $status, see $log)")"
done
exit "$found"
