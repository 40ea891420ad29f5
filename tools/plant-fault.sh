#!/bin/bash
# Shows that the GUI scenarios catch the faults they claim to. Each planted fault of
# tests/gui/planted/plants.tsv is applied to a scratch copy of the tree of its own, built there
# (the program its row names) and its scenario run against that build. A fault counts as caught
# only when its scenario fails with the row's line among its "not ok" lines and the same scenario
# passed on the control: a copy of the tree without any patch, built the same way, each scenario
# of the run once, before any fault's. The tree itself is never patched; nothing here runs in
# CTest (tools/check-plants.sh, test lint.plants, checks there that every patch still applies).
#
# usage: tools/plant-fault.sh [-j JOBS] [NAME...]   (every fault of the table when none is named)
#   -j JOBS  how many builds, and then scenarios, run at once (default 6). Each scenario owns its X
#            server and Wine prefix; each build gets an equal share of DORMIL_JOBS cores.
# Environment: DORMIL_PLANT_DIR (default /tmp/dormil-plant), emptied first: control/ and one
# directory per fault, each with its tree, build/, build.log, the program, the scenario's log
# (SCENARIO.log) and work directory (run-SCENARIO/); summary.tsv, a row per fault.
# DORMIL_BUILD_DIR (default <repo>/build): the tree whose win64 probe and GUI template prefix are
# used (build it, and make the prefix, first: see docs/testing.md). DORMIL_JOBS (default nproc):
# the cores the builds share.
# Exit status: 0 when every fault named was caught; 1 when one was not (missed, its build failed,
# or its scenario's control failed); 2 when the run could not start.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
scratch=${DORMIL_PLANT_DIR:-/tmp/dormil-plant}
table=$root/tests/gui/planted/plants.tsv
probe=$build/win64/tests/gui/dormil_probe.exe
# A scenario that has not ended by then has hung (the test run's own limit per test).
readonly scenario_timeout=600
# shellcheck source=deps.sh
source "$root/tools/deps.sh"
# shellcheck source=check-plants.sh
source "$root/tools/check-plants.sh"

usage() { echo "usage: $0 [-j JOBS] [NAME...]" >&2; }
parallel=6
while getopts j: option; do
  case "$option" in
    j) parallel=$OPTARG ;;
    *)
      usage
      exit 2
      ;;
  esac
done
shift $((OPTIND - 1))
[[ "$parallel" =~ ^[1-9][0-9]*$ ]] || {
  usage
  exit 2
}
cores=${DORMIL_JOBS:-$(nproc)}
build_jobs=$((cores / parallel > 2 ? cores / parallel : 2))

[[ -f "$probe" ]] || {
  echo "no probe at $probe: build $build/win64 first" >&2
  exit 2
}
if [[ -n "${DORMIL_GUI_PREFIX:-}" ]]; then
  export DORMIL_GUI_PREFIX
elif [[ -f "$build/win64/tests/gui/prefix/.dormil-template" ]]; then
  export DORMIL_GUI_PREFIX=$build/win64/tests/gui/prefix
fi
"$root/tools/check-plants.sh" "$root" >&2 || {
  echo "the planted faults do not fit the tree (above)" >&2
  exit 2
}

declare -A program_of scenario_of line_of
all=()
while IFS=$'\t' read -r name program scenario line _; do
  all+=("$name")
  program_of[$name]=$program
  scenario_of[$name]=$scenario
  line_of[$name]=$line
done < <(plants_read "$table")
names=("$@")
((${#names[@]} > 0)) || names=("${all[@]}")
declare -A control_program=()
for name in "${names[@]}"; do
  [[ -n "${program_of[$name]:-}" ]] || {
    echo "no planted fault $name (tests/gui/planted/plants.tsv)" >&2
    exit 2
  }
  control_program[${scenario_of[$name]}]=${program_of[$name]}
done
mapfile -t control_programs < <(printf '%s\n' "${control_program[@]}" | sort -u)

# The tree's files as they are now (those git knows), copied once; each tree is made from it.
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
(cd "$root" && git ls-files -z | tar --null -T - -cf -) >"$scratch/source.tar" || exit 2

# The jobs of this run, at most $parallel at once; ended (by their ids) when it is interrupted.
pool() {
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n; done
  "$@" &
}
trap 'kill $(jobs -p) 2>/dev/null; exit 2' INT TERM

# copy_programs DIR PROGRAM...: each built PROGRAM copied to DIR/PROGRAM.exe.
copy_programs() {
  local dir=$1 program
  shift
  for program; do cp "$dir/build/win64/src/shell/$program.exe" "$dir/$program.exe" || return 1; done
}

# prepare DIR PATCH PROGRAM...: DIR/tree, the copy with PATCH applied ("" for none), configured
# as tools/test.sh does and built into DIR/build; each PROGRAM copied to DIR/PROGRAM.exe.
# DIR/built holds 0 once all of that went well.
prepare() {
  local dir=$1 patch_file=$2
  shift 2
  mkdir -p "$dir/tree" "$dir/build"
  {
    tar -xf "$scratch/source.tar" -C "$dir/tree" &&
      if [[ -n "$patch_file" ]]; then
        patch -d "$dir/tree" -p1 --fuzz=0 --forward --batch <"$patch_file"
      fi &&
      dormil_configure "$dir/tree" "$dir/build" win64 &&
      cmake --build "$dir/build/win64" -j "$build_jobs" --target "$@" &&
      copy_programs "$dir" "$@"
  } >"$dir/build.log" 2>&1
  echo $? >"$dir/built"
}

# run DIR SCENARIO PROGRAM: the scenario against DIR/PROGRAM.exe; its output in DIR/SCENARIO.log,
# "STATUS SECONDS" in DIR/SCENARIO.status.
run() {
  local dir=$1 scenario=$2 program=$3 start=$SECONDS rc
  timeout -k 30 "$scenario_timeout" bash "$root/tests/gui/$scenario.sh" "$dir/$program.exe" \
    "$probe" "$dir/run-$scenario" >"$dir/$scenario.log" 2>&1
  rc=$?
  echo "$rc $((SECONDS - start))" >"$dir/$scenario.status"
}

# status_of FILE: the status a step left in FILE, "none" when it left none.
status_of() { if [[ -s "$1" ]]; then cut -d' ' -f1 "$1"; else echo none; fi; }

echo "== build: the control and ${#names[@]} planted faults, $parallel at once"
start=$SECONDS
pool prepare "$scratch/control" "" "${control_programs[@]}"
for name in "${names[@]}"; do
  pool prepare "$scratch/$name" "$root/tests/gui/planted/$name.patch" "${program_of[$name]}"
done
wait
echo "== built ($((SECONDS - start)) s)"
[[ "$(status_of "$scratch/control/built")" == 0 ]] || {
  echo "the control did not build: $scratch/control/build.log" >&2
  exit 2
}

echo "== control: ${#control_program[@]} scenarios, unpatched"
start=$SECONDS
for scenario in "${!control_program[@]}"; do
  pool run "$scratch/control" "$scenario" "${control_program[$scenario]}"
done
wait
for scenario in "${!control_program[@]}"; do
  read -r rc seconds <"$scratch/control/$scenario.status" || rc=none
  if [[ "$rc" == 0 ]]; then
    echo "control passed: gui.$scenario ($seconds s)"
  else
    echo "CONTROL FAILED: gui.$scenario (status $rc, $scratch/control/$scenario.log):"
    grep -a '^not ok' "$scratch/control/$scenario.log" | sed 's/^/  /'
  fi
done
echo "== control done ($((SECONDS - start)) s)"

echo "== planted faults"
start=$SECONDS
for name in "${names[@]}"; do
  scenario=${scenario_of[$name]}
  [[ "$(status_of "$scratch/control/$scenario.status")" == 0 ]] || continue
  [[ "$(status_of "$scratch/$name/built")" == 0 ]] || continue
  pool run "$scratch/$name" "$scenario" "${program_of[$name]}"
done
wait

# The verdicts, in the table's order.
summary=$scratch/summary.tsv
printf 'fault\tscenario\tverdict\tcontrol\tstatus\tseconds\tline seen\n' >"$summary"
not_caught=0
for name in "${names[@]}"; do
  scenario=${scenario_of[$name]}
  dir=$scratch/$name
  control=$(status_of "$scratch/control/$scenario.status")
  rc=none seconds=0 seen=""
  [[ -s "$dir/$scenario.status" ]] && read -r rc seconds <"$dir/$scenario.status"
  if [[ -f "$dir/$scenario.log" ]]; then
    # The failing checks, without their time stamp, whose text starts with the row's line.
    seen=$(want=${line_of[$name]} awk '/^not ok - / {
        sub(/^not ok - (\[[0-9]+s\] )?/, "")
        if (index($0, ENVIRON["want"]) == 1) { print; exit }
      }' "$dir/$scenario.log")
  fi
  if [[ "$control" != 0 ]]; then
    verdict="not shown: the control of gui.$scenario failed"
  elif [[ "$(status_of "$dir/built")" != 0 ]]; then
    verdict="not shown: the build failed ($dir/build.log)"
  elif [[ "$rc" != 0 && -n "$seen" ]]; then
    verdict=caught
  elif [[ "$rc" == 0 ]]; then
    verdict="MISSED: gui.$scenario passed"
  else
    verdict="MISSED: gui.$scenario failed (status $rc) without the line"
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$scenario" "$verdict" "$control" "$rc" \
    "$seconds" "$seen" >>"$summary"
  if [[ "$verdict" == caught ]]; then
    echo "caught: $name by gui.$scenario (status $rc, $seconds s): $seen"
  else
    not_caught=$((not_caught + 1))
    echo "$verdict: $name (want a 'not ok' line starting '${line_of[$name]}'; $dir/$scenario.log)"
    if [[ -f "$dir/$scenario.log" ]]; then grep -a '^not ok' "$dir/$scenario.log" | sed 's/^/  /'; fi
  fi
done
echo "== $((${#names[@]} - not_caught)) of ${#names[@]} planted faults caught ($((SECONDS - start)) s; $summary)"
exit $((not_caught > 0))
