#!/bin/bash
# The user's wait, measured from outside the program, under Wine, over a
# C:\windows of Windows' size.
#
# Usage: tools/bench-wait.sh [--runs N] [--unmanaged] [--memory-only|--wait-only] [--regions]
#                            [--small] [--compare EXE] [--shipped] [--keep]
#   --runs N     watched runs of each program (default 3), alternately
#   --memory-only  only the memory part (below), not the watched runs
#   --wait-only  only the watched runs, not the memory part
#   --regions    with the memory part, also print the committed private
#                regions (base, allocation base, KiB) of each program's first
#                start, at its largest sample and once idle
#   --unmanaged  Wine's X11 driver leaves the windows unmanaged (registry
#                "X11 Driver"\Managed = N): the display has no window manager,
#                and for managed windows Wine waits up to 2 s for one on
#                every show and hide
#   --small      the tree's shape at a tenth of its size (about 2,900
#                directories, as many *.scr): to try the script, or to look at
#                the window thread's messages; not for the bars' figures
#   --compare EXE  also watch EXE, another build of the test program (for
#                instance the one before a change, copied aside), in the same
#                runs, alternately, and print its figures beside the test
#                build's: before and after a change under the same load
#   --shipped    also watch the shipped dormil.exe in the same runs, from
#                outside only (it writes no log): start-up until its list holds
#                the reference's count (polled every 50 ms, from launch), the
#                stretches, the openings and the new *.scr, with their bars
#   --keep       leave the work directory (prefix, logs) in place
# Environment: DORMIL_BUILD_DIR (default <repo>/build), DORMIL_JOBS.
#
# Builds dormil_testhooks.exe (Dormil with its test observation points), the
# yardstick dormil_minimal_window.exe and the watcher dormil_wait_watcher.exe
# in the win64 tree, and the native tree writer. Makes a throwaway Wine
# prefix and its own Xvfb display, writes the tree of Windows' size (about
# 29,000 directories, 144,000 files) into the prefix's C:\windows, which
# Dormil walks, and then:
#   - starts the bare window program and the test build once each, untimed,
#     each ending by itself (DORMIL_BENCH_EXIT=1): Wine's first start of a
#     program in a fresh prefix (its services, the desktop and tray window
#     of its explorer, font caches) is then behind the figures, which show
#     the programs;
#   - the watcher walks C:\windows with FindScreenSavers, the two-search
#     reference walk, and keeps its list; and times the floor (one "*" pass
#     over every directory, one thread) three times;
#   - N times, alternately, the watcher starts Dormil and the bare window
#     program the same way and watches them (see bench/wait_watcher.cpp):
#     start-up to a complete list; the longest stretch without an answer to
#     WM_NULL (pinged every 5 ms); opening the window until it answers and
#     shows the complete list; a new *.scr deep in the tree until it is
#     listed at the next opening. Every list is compared with the reference.
#     Start-up to the complete list is given from process creation and from
#     the start of the message loop, each against the floor. The test build
#     logs every message of its window thread that took 5 ms or more ("slow
#     message" lines, DORMIL_TEST_SLOW_MESSAGE_MS); the slowest of each run
#     are printed with the window's steps of creation.
#   - memory: N times, alternately, the shipped dormil.exe, the test build
#     and the bare window, each started and left running (dormil_wait_watcher
#     memory): committed private pages while the start-up walk runs (the
#     largest of samples every 20 ms) and once idle after it, against the
#     bare window of the same run; and Dormil's once more after three
#     openings, each walking the tree again. Also the bare window that has
#     started as many threads as the walk, let them end and joined them
#     (DORMIL_MINIMAL_THREADS): Wine keeps a thread's TEB for reuse and the
#     last ended thread's stack, which that figure shows apart. And that
#     program once more with the common controls Dormil's manifest binds
#     (comctl32 v6) loaded and a list view in its window
#     (DORMIL_MINIMAL_COMMON_CONTROLS): what showing a list view holds.
# Prints medians with min and max, next to the bare window's figures, and the
# verdict of each bar. It prints figures; it is not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
jobs=${DORMIL_JOBS:-$(nproc)}
runs=3
keep=0
unmanaged=0
memory_only=0
wait_only=0
regions=0
small=()
compare_exe=""
shipped=0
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
    --unmanaged)
      unmanaged=1
      shift
      ;;
    --memory-only)
      memory_only=1
      shift
      ;;
    --wait-only)
      wait_only=1
      shift
      ;;
    --regions)
      regions=1
      shift
      ;;
    --small)
      small=(--small)
      shift
      ;;
    --compare)
      compare_exe=$(realpath "$2")
      [[ -f "$compare_exe" ]] || { echo "--compare: no file $2" >&2; exit 2; }
      shift 2
      ;;
    --shipped)
      shipped=1
      shift
      ;;
    *)
      echo "usage: $0 [--runs N] [--unmanaged] [--memory-only|--wait-only] [--regions] [--small]" \
        "[--compare EXE] [--shipped] [--keep]" >&2
      exit 2
      ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs wants a positive number" >&2; exit 2; }

# shellcheck source=tools/bench-session.sh
source "$root/tools/bench-session.sh"
bench_build dormil dormil_testhooks dormil_minimal_window dormil_wait_watcher
shipped_exe=$build/win64/src/shell/dormil.exe
dormil_exe=$build/win64/src/shell/dormil_testhooks.exe
minimal_exe=$build/win64/bench/dormil_minimal_window.exe
watcher_exe=$build/win64/bench/dormil_wait_watcher.exe
writer=$(dormil_build_tree_writer "$root" "$build")

bench_session wait "$keep"
if ((unmanaged)); then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  echo "windows unmanaged (X11 Driver\\Managed = N)"
fi
"$writer" "$windir" "${small[@]}"
counts="$(find "$windir" -type f | wc -l) files, $(find "$windir" -type d | wc -l) directories"
# The new screensaver goes into the first directory (by name) six levels down.
deep=$(cd "$windir" && find . -mindepth 6 -type d -not -path '*/.*' | LC_ALL=C sort | awk 'NR == 1')
new_scr="C:\\windows$(printf '%s' "${deep#.}" | tr '/' '\\')\\Dormil new saver.scr"

# watcher ARGS...: runs the watcher in the prefix; its output, without CR.
watcher() {
  wine "$watcher_exe" "$@" >"$work/watcher.out" 2>>"$work/watcher.err" &
  bench_child_pid=$!
  wait "$bench_child_pid" || echo "watcher ended with status $?" >&2
  bench_child_pid=""
  tr -d '\r' <"$work/watcher.out"
}

stats() {
  grep -o "\b$2=[-0-9.]*" "$1" | cut -d= -f2 | sort -g | awk '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a n/a n/a"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f %.1f %.1f\n", m, v[1], v[NR]
    }'
}
median() { stats "$1" "$2" | cut -d' ' -f1; }

# memory_part: committed private pages of the shipped exe, the test build and
# the bare window, N starts each, alternately; medians and ratios to the bare
# window.
memory_part() {
  local items program i name flag=() walk_threads
  items=$(find "$windir" -type f -iname '*.scr' -not -path '*/.*' | wc -l)
  # As DefaultWalkThreads(): one per core, at most 8.
  walk_threads=$(($(nproc) > 8 ? 8 : $(nproc)))
  : >"$work/memory-shipped"
  : >"$work/memory-testhooks"
  : >"$work/memory-minimal"
  : >"$work/memory-threads"
  for ((i = 0; i < runs; ++i)); do
    flag=()
    ((regions && i == 0)) && flag=(--regions)
    for program in shipped testhooks minimal threads controls; do
      local exe=$shipped_exe kind=dormil count=$items threads=0 controls=0
      [[ $program == testhooks ]] && exe=$dormil_exe
      [[ $program == minimal ]] && { exe=$minimal_exe kind=minimal count=0; }
      [[ $program == threads ]] && { exe=$minimal_exe kind=minimal count=0 threads=$walk_threads; }
      [[ $program == controls ]] &&
        { exe=$minimal_exe kind=minimal count=0 threads=$walk_threads controls=1; }
      DORMIL_MINIMAL_THREADS=$threads DORMIL_MINIMAL_COMMON_CONTROLS=$controls \
        wine "$watcher_exe" memory "$kind" "$(winpath "$exe")" \
        "$count" "${flag[@]}" 2>>"$work/watcher.err" | tr -d '\r' >"$work/memory.out" || true
      grep '^result ' "$work/memory.out" >>"$work/memory-$program" ||
        echo "memory $program: no result" >&2
      if ((${#flag[@]})); then
        echo "committed private regions, $program, first start:"
        grep '^region ' "$work/memory.out" | sed 's/^/  /'
      fi
    done
  done
  echo
  echo "Memory from outside, C:\\windows with $counts; $runs starts each, alternately;"
  echo "committed private pages (KiB), median min max: while walking (largest sample), idle after"
  echo "  (threads: the bare window that has started $walk_threads threads as the walk does," \
    "let them end and joined them: what Wine keeps of threads gone;" \
    "controls: that, with comctl32 v6 loaded and a list view in the window)"
  for program in shipped testhooks minimal threads controls; do
    printf '  %-10s while walking %26s   idle %26s   threads walking/idle %s/%s\n' "$program" \
      "$(stats "$work/memory-$program" walking_max_kib)" "$(stats "$work/memory-$program" idle_kib)" \
      "$(median "$work/memory-$program" threads_walking_max)" \
      "$(median "$work/memory-$program" threads_idle)"
    [[ $program == minimal || $program == threads || $program == controls ]] ||
      printf '  %-10s idle after 3 more openings, each walking again %26s\n' "" \
        "$(stats "$work/memory-$program" idle_after_3_openings_kib)"
  done
  for program in shipped testhooks; do
    for name in walking_max_kib idle_kib; do
      awk -v d="$(median "$work/memory-$program" "$name")" \
        -v m="$(median "$work/memory-minimal" idle_kib)" -v n="$name" -v p="$program" \
        'BEGIN { bar = n == "idle_kib" ? 1.1 : 1.5
          if (m > 0) printf "  ratio %s/bare window idle, %-16s %.2f  bar <= %.2f: %s\n", p,
            n ":", d / m, bar, (d / m <= bar ? "met" : "MISSED") }'
    done
    awk -v d="$(median "$work/memory-$program" idle_kib)" \
      -v t="$(median "$work/memory-threads" idle_kib)" -v p="$program" \
      'BEGIN { if (t > 0) printf "  ratio %s idle / bare window with its threads gone: %.2f\n", p, d / t }'
    awk -v d="$(median "$work/memory-$program" idle_kib)" \
      -v c="$(median "$work/memory-controls" idle_kib)" -v p="$program" \
      'BEGIN { if (c > 0) printf "  ratio %s idle / that with a list view (comctl32 v6): %.2f\n", p, d / c }'
  done
}

# warm_up NAME EXE: one untimed start of EXE that ends by itself after its
# message loop has started (DORMIL_BENCH_EXIT=1); prints how long it took.
warm_up() {
  local name=$1 exe=$2 log=$work/warm-up.log started
  rm -f "$log"
  started=$(date +%s%N)
  DORMIL_TEST_LOG=$(winpath "$log") DORMIL_BENCH_EXIT=1 wine "$exe" >>"$work/warm-up.out" 2>&1 &
  bench_child_pid=$!
  # shellcheck disable=SC2016 # expanded by eval, at each try
  if ! wait_for 120 eval '! kill -0 "$bench_child_pid" 2>/dev/null'; then
    echo "warm-up $name: did not end within 120 s; ended by its pid" >&2
    kill -KILL "$bench_child_pid" 2>/dev/null || true
  fi
  wait "$bench_child_pid" 2>/dev/null || true
  bench_child_pid=""
  grep -q '^timing ' "$log" 2>/dev/null || echo "warm-up $name: no timing line" >&2
  echo "  warm-up start of $name, untimed: $((($(date +%s%N) - started) / 1000000)) ms" \
    "from launch to its end"
}

echo "display $DISPLAY, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "C:\\windows: $counts"
echo "Wine's first start in the prefix, before anything is timed:"
warm_up "the bare window" "$minimal_exe"
warm_up "the test build" "$dormil_exe"
if ((memory_only)); then
  memory_part
  echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
echo "reference walk and floor"
watcher reference "$(winpath "$work/reference.txt")" --floor-reps 3 | tee "$work/reference.out"

: >"$work/dormil"
: >"$work/minimal"
for ((i = 1; i <= runs; ++i)); do
  order=()
  ((i == 1)) && order=(--check-order)
  rm -f "$work/log"
  DORMIL_TEST_LOG=$(winpath "$work/log") watcher watch dormil "$(winpath "$dormil_exe")" \
    "$(winpath "$work/log")" "$(winpath "$work/reference.txt")" "$new_scr" "${order[@]}" |
    grep '^result ' | tee -a "$work/dormil"
  cp "$work/log" "$work/dormil-$i.log"
  rm -f "$work/log"
  DORMIL_TEST_LOG=$(winpath "$work/log") watcher watch minimal "$(winpath "$minimal_exe")" \
    "$(winpath "$work/log")" "$(winpath "$work/reference.txt")" "$new_scr" |
    grep '^result ' | tee -a "$work/minimal"
  cp "$work/log" "$work/minimal-$i.log"
  if [[ -n "$compare_exe" ]]; then
    rm -f "$work/log"
    DORMIL_TEST_LOG=$(winpath "$work/log") watcher watch dormil "$(winpath "$compare_exe")" \
      "$(winpath "$work/log")" "$(winpath "$work/reference.txt")" "$new_scr" |
      grep '^result ' | sed 's/kind=dormil/kind=compare/' | tee -a "$work/compare"
    cp "$work/log" "$work/compare-$i.log"
  fi
  if ((shipped)); then
    watcher watch shipped "$(winpath "$shipped_exe")" "$(winpath "$work/log")" \
      "$(winpath "$work/reference.txt")" "$new_scr" | grep '^result ' | tee -a "$work/shipped"
  fi
done

# From each run's log: start-up from the message loop's start, and the
# slowest message of the window thread (0 when none took 5 ms).
programs=(dormil minimal)
[[ -z "$compare_exe" ]] || programs+=(compare)
for program in "${programs[@]}"; do
  i=0
  while read -r line; do
    i=$((i + 1))
    slowest=$(grep -o '^slow message .* us=[0-9]*' "$work/$program-$i.log" 2>/dev/null |
      grep -o 'us=[0-9]*$' | cut -d= -f2 | sort -n | tail -n1 || true)
    awk -v line="$line" -v slowest="${slowest:-0}" 'BEGIN {
      n = split(line, f, " "); for (k = 1; k <= n; ++k) { split(f[k], kv, "="); v[kv[1]] = kv[2] }
      printf "%s ready_from_loop_ms=%.1f slowest_message_ms=%.1f\n", line,
        v["ready_ms"] - v["loop_start_ms"], slowest / 1000 }'
  done <"$work/$program" >"$work/$program-more"
  mv "$work/$program-more" "$work/$program"
done

# stats FILE NAME: "median min max" of NAME=<number> over FILE's lines.
row() {
  local label=$1 key=$2 dormil minimal
  dormil=$(stats "$work/dormil" "$key")
  minimal=$( [[ -n "${3:-}" ]] && stats "$work/minimal" "$3" || echo "- - -")
  printf '  %-44s %8s %8s %8s   %8s %8s %8s\n' "$label" $dormil $minimal
}

# The longest stretch of each Dormil run, over all its phases.
awk '{ m = 0; for (i = 1; i <= NF; ++i) if ($i ~ /^gap_(start|open|new)_ms=/) {
         split($i, kv, "="); if (kv[2] + 0 > m) m = kv[2] + 0 }
       print "gap_any_ms=" m }' "$work/dormil" >"$work/dormil-gaps"
awk '{ m = 0; for (i = 1; i <= NF; ++i) if ($i ~ /^gap_(start|open)_ms=/) {
         split($i, kv, "="); if (kv[2] + 0 > m) m = kv[2] + 0 }
       print "gap_any_ms=" m }' "$work/minimal" >"$work/minimal-gaps"
floor=$(grep -o 'floor ms=[0-9.]*' "$work/reference.out" | cut -d= -f2 | sort -g |
  awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')

echo
echo "The user's wait under Wine and Xvfb, C:\\windows with $counts;"
echo "$runs runs of each program, alternately; ms, median min max"
printf '  %-44s %26s   %26s\n' "" "dormil_testhooks.exe" "dormil_minimal_window.exe"
row "start-up to complete list (bare: loop start)" ready_ms ready_ms
row "  from the message loop's start" ready_from_loop_ms ready_from_loop_ms
row "  message loop start, in-process" loop_start_ms loop_start_ms
row "  launch to window found, outside" window_found_ms window_found_ms
row "  window found to first answer" first_answer_ms first_answer_ms
row "longest stretch without answer: start-up" gap_start_ms gap_start_ms
row "  through opening (to its walk's end)" gap_open_ms gap_open_ms
row "  through opening with a new *.scr" gap_new_ms
read -ra dormil_any < <(stats "$work/dormil-gaps" gap_any_ms)
read -ra minimal_any < <(stats "$work/minimal-gaps" gap_any_ms)
printf '  %-44s %8s %8s %8s   %8s %8s %8s\n' "  any phase" "${dormil_any[@]}" "${minimal_any[@]}"
row "opening until it answers with complete list" open_ms open_ms
row "  reopening during that walk, until it answers" reopen_ms
row "  opening until its fresh walk ended" open_walk_ms
row "new *.scr created until listed" new_listed_ms
row "slowest message of the window thread" slowest_message_ms slowest_message_ms
echo "  floor (one \"*\" pass over C:\\windows, 1 thread, in the watcher): median $floor ms" \
  "of $(grep -c '^floor ' "$work/reference.out")"
echo "  reference list: $(grep -o 'items=[0-9]*' "$work/reference.out" | cut -d= -f2) items;" \
  "new screensaver: $new_scr"
echo "  reopened while the previous opening's walk still ran: $(grep -o 'reopened_during_walk=1' \
  "$work/dormil" | wc -l) of $runs"
for key in start_list_equal open_list_equal open_walk_list_equal new_list_equal; do
  echo "  lists equal to the reference ($key): $(grep -o "$key=1" "$work/dormil" | wc -l) of $runs"
done

if [[ -n "$compare_exe" ]]; then
  echo
  echo "Beside it, in the same runs: $compare_exe (ms, median min max)"
  printf '  %-44s %26s   %26s\n' "" "dormil_testhooks.exe" "compared build"
  for key in ready_ms ready_from_loop_ms gap_start_ms gap_open_ms gap_new_ms open_ms reopen_ms \
    new_listed_ms slowest_message_ms; do
    read -ra mine < <(stats "$work/dormil" "$key")
    read -ra theirs < <(stats "$work/compare" "$key")
    printf '  %-44s %8s %8s %8s   %8s %8s %8s\n' "$key" "${mine[@]}" "${theirs[@]}"
  done
  echo "  lists equal to the reference: $(grep -o '_equal=1' "$work/dormil" | wc -l) and" \
    "$(grep -o '_equal=1' "$work/compare" | wc -l) of $((4 * runs))"
fi

if ((shipped)); then
  awk '{ m = 0; for (i = 1; i <= NF; ++i) if ($i ~ /^gap_(start|open|new)_ms=/) {
           split($i, kv, "="); if (kv[2] + 0 > m) m = kv[2] + 0 }
         print "gap_any_ms=" m }' "$work/shipped" >"$work/shipped-gaps"
  echo
  echo "The shipped dormil.exe in the same runs, watched from outside only (ms, median min max;"
  echo "start-up from launch until its list holds the reference's count, polled every 50 ms)"
  for key in ready_ms gap_start_ms gap_open_ms gap_new_ms open_ms reopen_ms new_listed_ms; do
    read -ra figures < <(stats "$work/shipped" "$key")
    printf '  %-44s %8s %8s %8s\n' "$key" "${figures[@]}"
  done
  read -ra figures < <(stats "$work/shipped-gaps" gap_any_ms)
  printf '  %-44s %8s %8s %8s\n' "gap_any_ms" "${figures[@]}"
fi

echo
echo "Bars (medians over the runs; worst run in brackets):"
verdict() { # LABEL VALUE WORST BAR GOAL
  awk -v l="$1" -v v="$2" -v w="$3" -v b="$4" -v g="$5" 'BEGIN {
    printf "  %-52s %8.1f ms (worst %.1f)  bar <= %.1f: %s   goal <= %.1f: %s\n", l, v, w, b,
      (v <= b ? "met" : "MISSED"), g, (v <= g ? "met" : "not met") }'
}
bare=$(median "$work/minimal" ready_ms)
verdict "longest stretch without an answer" "$(median "$work/dormil-gaps" gap_any_ms)" \
  "$(stats "$work/dormil-gaps" gap_any_ms | cut -d' ' -f3)" 50 50
verdict "opening, nothing changed, until complete list" "$(median "$work/dormil" open_ms)" \
  "$(stats "$work/dormil" open_ms | cut -d' ' -f3)" 250 50
verdict "start-up to complete list (bare $bare + k x floor)" "$(median "$work/dormil" ready_ms)" \
  "$(stats "$work/dormil" ready_ms | cut -d' ' -f3)" "$(awk -v b="$bare" -v f="$floor" \
  'BEGIN { print b + 1.0 * f }')" "$(awk -v b="$bare" -v f="$floor" 'BEGIN { print b + 0.8 * f }')"
verdict "  from the message loop's start (k x floor)" "$(median "$work/dormil" ready_from_loop_ms)" \
  "$(stats "$work/dormil" ready_from_loop_ms | cut -d' ' -f3)" "$floor" \
  "$(awk -v f="$floor" 'BEGIN { print 0.8 * f }')"
awk -v l="$(median "$work/dormil" ready_ms)" -v p="$(median "$work/dormil" ready_from_loop_ms)" \
  -v f="$floor" 'BEGIN { if (f > 0) printf "  start-up to complete list / floor: %.2f from process" \
    " creation, %.2f from the message loop'"'"'s start\n", l / f, p / f }'
verdict "new *.scr listed (1.2 x floor + 1 s)" "$(median "$work/dormil" new_listed_ms)" \
  "$(stats "$work/dormil" new_listed_ms | cut -d' ' -f3)" \
  "$(awk -v f="$floor" 'BEGIN { print 1.2 * f + 1000 }')" \
  "$(awk -v f="$floor" 'BEGIN { print 1.2 * f + 1000 }')"
equal=$(grep -o '_equal=1' "$work/dormil" | wc -l)
echo "  lists equal to the reference walk, item for item: $equal of $((4 * runs))" \
  "$( ((equal == 4 * runs)) && echo met || echo MISSED)"
if ((shipped)); then
  echo " the shipped dormil.exe, from outside:"
  verdict "longest stretch without an answer" "$(median "$work/shipped-gaps" gap_any_ms)" \
    "$(stats "$work/shipped-gaps" gap_any_ms | cut -d' ' -f3)" 50 50
  verdict "opening, nothing changed, until complete list" "$(median "$work/shipped" open_ms)" \
    "$(stats "$work/shipped" open_ms | cut -d' ' -f3)" 250 50
  verdict "start-up to complete list, from launch (bare $bare + k x floor)" \
    "$(median "$work/shipped" ready_ms)" "$(stats "$work/shipped" ready_ms | cut -d' ' -f3)" \
    "$(awk -v b="$bare" -v f="$floor" 'BEGIN { print b + 1.0 * f }')" \
    "$(awk -v b="$bare" -v f="$floor" 'BEGIN { print b + 0.8 * f }')"
  verdict "new *.scr listed (1.2 x floor + 1 s)" "$(median "$work/shipped" new_listed_ms)" \
    "$(stats "$work/shipped" new_listed_ms | cut -d' ' -f3)" \
    "$(awk -v f="$floor" 'BEGIN { print 1.2 * f + 1000 }')" \
    "$(awk -v f="$floor" 'BEGIN { print 1.2 * f + 1000 }')"
  equal=$(grep -o '_equal=1' "$work/shipped" | wc -l)
  echo "  lists equal to the reference walk, item for item: $equal of $((3 * runs))" \
    "$( ((equal == 3 * runs)) && echo met || echo MISSED)"
fi
echo
echo "The window thread of the test build, run by run: its steps of creation (ms from"
echo "process creation) and its slowest messages (ms; 0x8014 is the walk's results, WM_APP + 20)"
for ((i = 1; i <= runs * (${#programs[@]} - 1); ++i)); do
  program=dormil
  ((i <= runs)) || program=compare
  log=$work/$program-$(((i - 1) % runs + 1)).log
  printf '  %s run %d: %s\n' "$program" "$(((i - 1) % runs + 1))" "$(grep -E '^start |^span FormCreate |^timing ' "$log" |
    awk '{ for (k = 2; k <= NF; ++k) if ($k ~ /^(at_us|us|loop_start_us)=/) {
             split($k, kv, "="); name = $1 == "start" ? $2 : $1 == "span" ? "FormCreate(took)" : "loop"
             printf "%s %.1f  ", name, kv[2] / 1000 } }')"
  grep '^slow message ' "$log" | sort -t= -k3 -n -r | awk '{ split($5, u, "="); split($6, a, "=")
      printf "    %8.1f  %s %s at %.1f\n", u[2] / 1000, $3, $4, a[2] / 1000 }' |
    sort -k1 -n -r | head -n 5
done
((wait_only)) || memory_part
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
