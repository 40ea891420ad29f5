#!/bin/bash
# Discovery benchmark: the screensaver walks against a bare enumeration, in
# one process under Wine, over a tree of Windows' size.
#
# Usage: tools/bench.sh [--reps N] [--small] [--keep]
#   --reps N  timed rounds (default 5; each round takes about a minute)
#   --small   the small tree instead (600 directories, 25,000 files), built
#             by the benchmark itself with Win32 calls
#   --keep    leave the work directory (prefix and tree) in place
# Environment: DORMIL_BUILD_DIR (default <repo>/build), DORMIL_JOBS.
#
# Builds dormil_discovery_bench.exe in the win64 tree and the tree writer
# dormil_windows_tree (a native program, host g++) beside it; makes a
# throwaway Wine prefix, writes the tree (about 29,000 directories and
# 144,000 files shaped like C:\Windows, the same every run) into its
# C:\dormil-windows-tree from Linux, and runs the benchmark there. It prints
# figures; it is not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
jobs=${DORMIL_JOBS:-$(nproc)}
reps=5
small=0
keep=0
while (($# > 0)); do
  case "$1" in
    --reps)
      reps=$2
      shift 2
      ;;
    --small)
      small=1
      shift
      ;;
    --keep)
      keep=1
      shift
      ;;
    *)
      echo "usage: $0 [--reps N] [--small] [--keep]" >&2
      exit 2
      ;;
  esac
done
[[ "$reps" =~ ^[1-9][0-9]*$ ]] || { echo "--reps wants a positive number" >&2; exit 2; }

# shellcheck source=tools/bench-session.sh
source "$root/tools/bench-session.sh"
bench_build dormil_discovery_bench
bench=$build/win64/bench/dormil_discovery_bench.exe
writer=$(dormil_build_tree_writer "$root" "$build")

work=$(mktemp -d "${TMPDIR:-/tmp}/dormil-bench.XXXXXX")
prefix=$work/prefix
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  "$root/tools/wine-run" --prefix "$prefix" --kill || true
  if ((keep)); then echo "work directory kept: $work"; else rm -rf "$work"; fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "preparing a throwaway prefix"
"$root/tools/wine-run" --prefix "$prefix" --init
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if ((small)); then
  "$root/tools/wine-run" --prefix "$prefix" "$bench" --small --reps "$reps"
else
  "$writer" "$prefix/drive_c/dormil-windows-tree"
  "$root/tools/wine-run" --prefix "$prefix" "$bench" --dir 'C:\dormil-windows-tree' --reps "$reps"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
