#!/bin/bash
# Start-up benchmark of the real program under Wine.
#
# Usage: tools/bench-startup.sh [--runs N] [--keep]
#   --runs N  timed starts of each program per case (default 5), after one
#             untimed warm-up start each
#   --keep    leave the work directory (prefix, logs) in place
# Environment: DORMIL_BUILD_DIR (default <repo>/build), DORMIL_JOBS.
#
# Builds, in the win64 tree, dormil_testhooks.exe (dormil.exe with its test
# observation points), the yardstick dormil_minimal_window.exe (one hidden
# window and a message loop, same build flags) and the discovery benchmark.
# Makes a throwaway Wine prefix and an Xvfb display (the tray icon needs one)
# and starts each program N times, alternately, in two cases:
#   plain  the prefix's own Windows directory
#   tree   the same with the discovery benchmark's generated tree (600
#          directories, 25,000 files, 250 *.scr) in C:\windows\dormil-bench-tree
# Each program writes one timing line at the start of its message loop
# (DORMIL_TEST_LOG, see src/shell/test_hooks.h): microseconds from process
# creation to the end of FormCreate (for the yardstick: its window created)
# and to the loop; private bytes (PrivateUsage), commit charge
# (PagefileUsage), working set and committed private pages (VirtualQuery).
# Wine 8 reports PrivateUsage as 0 and PagefileUsage as the Unix process's
# anonymous memory (Wine's own included); the committed private pages are the
# Windows-side view.
# Both then end by themselves the normal way (DORMIL_BENCH_EXIT=1: WM_QUIT
# right after that line), so that Dormil's tray icon leaves the notification
# area. (Ending Dormil from outside instead leaves its icon behind, and Wine's
# tray then holds up the next program's start by about 2 s; a program that
# does not end within 30 s is ended by its pid and the next start waits 3 s.)
# Prints median, min and max of each figure per program and case, and the
# memory ratios dormil/minimal.
#
# Then, in the tree case, memory from outside (dormil_wait_watcher memory):
# the shipped dormil.exe, the test build and the bare window, each started
# N times, alternately, and left running; their committed private pages
# (VirtualQueryEx) while the start-up walk runs (the largest of samples every
# 20 ms until the list holds every item) and once idle (the walk's threads
# have ended: fewer threads than at the most, for 1 s). Prints the medians
# and the ratios to the bare window.
#
# Last, a read that blocks (dormil_wait_watcher blocked): the test build with
# every directory read held for 10 s (DORMIL_TEST_READ_DELAY_MS=10000),
# opened 3 times while its walks are blocked, then ended with Exit; and the
# bare window the same way (shown and hidden with ShowWindowAsync, ended with
# WM_CLOSE) as the floor; each N times, alternately. Prints, per start, each
# opening, the longest stretch without an answer, and the time from Exit's
# command until the window is gone and until the process ended (Wine's tray
# takes about 2 s of that to remove Dormil's icon). This part runs with the
# windows unmanaged ("X11 Driver"\Managed = N): the display has no window
# manager, and Wine waits up to 2 s for one at every hide of a managed window,
# which would stand in every figure after the first opening.
# It prints figures; it is not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
jobs=${DORMIL_JOBS:-$(nproc)}
runs=5
keep=0
while (($# > 0)); do
  case "$1" in
    --runs)
      runs=$2
      shift 2
      ;;
    --keep)
      keep=1
      shift
      ;;
    *)
      echo "usage: $0 [--runs N] [--keep]" >&2
      exit 2
      ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs wants a positive number" >&2; exit 2; }

# shellcheck source=tools/bench-session.sh
source "$root/tools/bench-session.sh"
bench_build dormil dormil_testhooks dormil_minimal_window dormil_discovery_bench \
  dormil_wait_watcher
shipped_exe=$build/win64/src/shell/dormil.exe
watcher_exe=$build/win64/bench/dormil_wait_watcher.exe
dormil_exe=$build/win64/src/shell/dormil_testhooks.exe
minimal_exe=$build/win64/bench/dormil_minimal_window.exe
discovery_exe=$build/win64/bench/dormil_discovery_bench.exe

bench_session startup "$keep"

# start_once NAME EXE LOG: one start; appends the program's timing line and
# the time from launch until the line was seen (outside view, ms) to LOG.
start_once() {
  local name=$1 exe=$2 results=$3
  local log=$work/timing.log
  rm -f "$log"
  local launched seen
  launched=$(date +%s%N)
  env DORMIL_TEST_LOG="$(winpath "$log")" DORMIL_BENCH_EXIT=1 wine "$exe" \
    >>"$work/programs.out" 2>&1 &
  bench_child_pid=$!
  if ! wait_for 120 grep -q '^timing ' "$log" 2>/dev/null; then
    echo "$name: no timing line within 120 s" >&2
    exit 1
  fi
  seen=$(date +%s%N)
  # shellcheck disable=SC2016 # expanded by eval, at each try
  if ! wait_for 30 eval '! kill -0 "$bench_child_pid" 2>/dev/null'; then
    echo "$name: did not end by itself within 30 s; ended by its pid" >&2
    kill -KILL "$bench_child_pid" 2>/dev/null || true
    wait "$bench_child_pid" 2>/dev/null || true
    sleep 3
  fi
  wait "$bench_child_pid" 2>/dev/null || true
  bench_child_pid=""
  echo "$(grep -m1 '^timing ' "$log") outside_ms=$(((seen - launched) / 1000000))" >>"$results"
}

# measure CASE: warm-up, then RUNS alternate starts of both programs.
measure() {
  local case=$1
  : >"$work/$case-dormil"
  : >"$work/$case-minimal"
  start_once dormil "$dormil_exe" "$work/$case-warmup"
  start_once minimal "$minimal_exe" "$work/$case-warmup"
  local i
  for ((i = 0; i < runs; ++i)); do
    start_once dormil "$dormil_exe" "$work/$case-dormil"
    start_once minimal "$minimal_exe" "$work/$case-minimal"
  done
}

# field FILE NAME: the values of NAME=<n> in FILE's lines, one a line.
field() { grep -o "\b$2=[0-9]*" "$1" | cut -d= -f2; }

# stats FILE NAME SCALE: "median min max" of the field divided by SCALE.
stats() {
  field "$1" "$2" | sort -n | awk -v scale="$3" '
    { v[NR] = $1 / scale }
    END {
      if (NR == 0) { print "n/a n/a n/a"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f %.1f %.1f\n", m, v[1], v[NR]
    }'
}

median() { stats "$1" "$2" "$3" | cut -d' ' -f1; }

# row LABEL FILE NAME SCALE: one line of the report.
row() {
  local figures
  read -r -a figures <<<"$(stats "$2" "$3" "$4")"
  printf '    %-36s %10s %10s %10s\n' "$1" "${figures[@]}"
}

report() {
  local case=$1
  local program label
  for program in dormil minimal; do
    label=$([[ $program == dormil ]] && echo "dormil_testhooks.exe" || echo "dormil_minimal_window.exe")
    echo "  $label (median min max of $runs):"
    row "formcreate_end (ms)" "$work/$case-$program" formcreate_end_us 1000
    row "loop_start (ms)" "$work/$case-$program" loop_start_us 1000
    row "launch to timing line, outside (ms)" "$work/$case-$program" outside_ms 1
    row "private bytes (KiB)" "$work/$case-$program" private_bytes 1024
    row "commit charge, PagefileUsage (KiB)" "$work/$case-$program" pagefile_bytes 1024
    row "working set (KiB)" "$work/$case-$program" working_set_bytes 1024
    row "committed private pages (KiB)" "$work/$case-$program" private_commit_bytes 1024
  done
  local name
  for name in private_bytes pagefile_bytes working_set_bytes private_commit_bytes; do
    awk -v d="$(median "$work/$case-dormil" "$name" 1024)" \
      -v m="$(median "$work/$case-minimal" "$name" 1024)" -v n="$name" \
      'BEGIN {
        if (m > 0) printf "  ratio dormil/minimal, %-22s %.2f (%.0f KiB more)\n", n ":", d / m, d - m
        else printf "  ratio dormil/minimal, %-22s n/a (the minimal program reports 0)\n", n ":"
      }'
  done
}

count_windir() {
  echo "$(find "$windir" -type f | wc -l) files, $(find "$windir" -type d | wc -l) directories," \
    "$(find "$windir" -type f -iname '*.scr' | wc -l) *.scr"
}

echo "display $DISPLAY, prefix $prefix, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
plain_windir=$(count_windir)
echo "case plain: the prefix's own C:\\windows ($plain_windir)"
measure plain

echo "generating the tree into C:\\windows\\dormil-bench-tree"
wine "$discovery_exe" --small --dir 'C:\windows\dormil-bench-tree' --keep --reps 1 2>&1 | tr -d '\r' |
  sed -n 's/^\(small tree built.*\|tree .*directories.*\)$/  \1/p'
tree_windir=$(count_windir)
echo "case tree: C:\\windows with the generated tree ($tree_windir)"
measure tree

echo
echo "Start-up under Wine, $runs starts per program and case after one warm-up start;"
echo "times from process creation (in-process), memory at the start of the message loop."
echo "case plain: C:\\windows as the prefix has it ($plain_windir)"
report plain
echo "case tree: C:\\windows plus the generated tree ($tree_windir)"
report tree
echo "FormCreate end, tree - plain (medians): $(awk -v t="$(median "$work/tree-dormil" \
  formcreate_end_us 1000)" -v p="$(median "$work/plain-dormil" formcreate_end_us 1000)" \
  'BEGIN { printf "%.1f ms", t - p }')"

# memory_once KIND EXE ITEMS FILE: one watched start; appends its result line.
memory_once() {
  wine "$watcher_exe" memory "$1" "$2" "$3" 2>>"$work/programs.out" | tr -d '\r' |
    grep '^result ' >>"$4" || echo "memory $2: no result" >&2
}

items=$(find "$windir" -type f -iname '*.scr' | wc -l)
: >"$work/memory-shipped"
: >"$work/memory-testhooks"
: >"$work/memory-minimal"
for ((i = 0; i < runs; ++i)); do
  memory_once dormil "$shipped_exe" "$items" "$work/memory-shipped"
  memory_once dormil "$dormil_exe" "$items" "$work/memory-testhooks"
  memory_once minimal "$minimal_exe" 0 "$work/memory-minimal"
done
echo "Memory from outside, case tree, $runs starts each (median min max),"
echo "committed private pages (KiB) while walking (largest sample) and idle after the walk:"
for program in shipped testhooks minimal; do
  echo "  $program:"
  row "while walking" "$work/memory-$program" walking_max_kib 1
  row "idle after the walk" "$work/memory-$program" idle_kib 1
  row "threads while walking (most)" "$work/memory-$program" threads_walking_max 1
  row "threads idle" "$work/memory-$program" threads_idle 1
done
for program in shipped testhooks; do
  for name in walking_max_kib idle_kib; do
    awk -v d="$(median "$work/memory-$program" "$name" 1)" \
      -v m="$(median "$work/memory-minimal" idle_kib 1)" -v n="$name" -v p="$program" \
      'BEGIN { if (m > 0) printf "  ratio %s/minimal idle, %-16s %.2f\n", p, n ":", d / m }'
  done
done

wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "A read that blocks for 10 s (test build), 3 openings, then Exit; the bare window as floor;"
echo "windows unmanaged (X11 Driver\\Managed = N):"
for ((i = 0; i < runs; ++i)); do
  for program in dormil minimal; do
    exe=$dormil_exe
    [[ $program == minimal ]] && exe=$minimal_exe
    env DORMIL_TEST_READ_DELAY_MS=10000 wine "$watcher_exe" blocked "$program" "$exe" 3 \
      2>>"$work/programs.out" | tr -d '\r' | grep '^result ' | sed "s/^/  $program /" ||
      echo "  blocked $program: no result" >&2
  done
done
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
