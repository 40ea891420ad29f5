#!/bin/bash
# Shows that the GUI scenarios catch the faults they claim to: builds Dormil with one planted
# fault (tests/gui/planted/NAME.patch) in a scratch copy of the tree, runs the scenario that must
# catch it against that build, and says whether it failed (it must) and on which lines. The
# patches are applied to the scratch copy only, never to the tree; nothing here runs in CTest.
#
# usage: tools/plant-fault.sh [NAME...]   (every fault of the table below when none is named)
# Environment: DORMIL_PLANT_DIR (default /tmp/dormil-plant): the scratch copy, its build tree, and
# per fault its program and the scenario's work directory (NAME/run, NAME/scenario.log).
# DORMIL_BUILD_DIR (default <repo>/build): the tree whose win64 probe and GUI template prefix are
# used (build it, and make the prefix, first: see docs/testing.md).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
scratch=${DORMIL_PLANT_DIR:-/tmp/dormil-plant}
probe=$build/win64/tests/gui/dormil_probe.exe
[[ -f "$probe" ]] || {
  echo "no probe at $probe: build $build/win64 first" >&2
  exit 2
}
# shellcheck source=deps.sh
source "$root/tools/deps.sh"

# fault | program it is planted in | scenario that must fail
table='icon-never-deleted|dormil|tray
window-shown-from-posted-message|dormil|tray
exit-delayed-3s|dormil|tray
screensaveactive-deleted|dormil|registry
menu-only-on-selected-item|dormil|saver_commands
pause-rearmed-full-length|dormil_testhooks|pause_log'
names=("$@")
if ((${#names[@]} == 0)); then mapfile -t names < <(cut -d'|' -f1 <<<"$table"); fi

# The scratch copy: the tree's files as they are now, configured as tools/test.sh does.
tree=$scratch/tree
rm -rf "$tree"
mkdir -p "$tree" "$scratch/build"
(cd "$root" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$tree" ||
  exit 2
dormil_configure_logged "$tree" "$scratch/build" win64 || exit 2

if [[ -n "${DORMIL_GUI_PREFIX:-}" ]]; then
  export DORMIL_GUI_PREFIX
elif [[ -f "$build/win64/tests/gui/prefix/.dormil-template" ]]; then
  export DORMIL_GUI_PREFIX=$build/win64/tests/gui/prefix
fi

missed=0
for name in "${names[@]}"; do
  row=$(grep "^$name|" <<<"$table") || {
    echo "no planted fault $name" >&2
    exit 2
  }
  IFS='|' read -r _ program scenario <<<"$row"
  patch_file=$root/tests/gui/planted/$name.patch
  out=$scratch/$name
  rm -rf "$out"
  mkdir -p "$out"
  (cd "$tree" && patch -p1 --forward --quiet <"$patch_file") || {
    echo "$name: the patch does not apply" >&2
    exit 2
  }
  built=0
  cmake --build "$scratch/build/win64" --target "$program" >"$out/build.log" 2>&1 || built=1
  (cd "$tree" && patch -p1 -R --quiet <"$patch_file") || {
    echo "$name: the patch cannot be taken out again" >&2
    exit 2
  }
  if ((built != 0)); then
    echo "$name: the build failed (see $out/build.log)" >&2
    exit 2
  fi
  exe=$out/$program.exe
  cp "$scratch/build/win64/src/shell/$program.exe" "$exe"
  start=$SECONDS
  bash "$root/tests/gui/$scenario.sh" "$exe" "$probe" "$out/run" >"$out/scenario.log" 2>&1
  rc=$?
  if ((rc != 0)); then
    echo "caught: $name by gui.$scenario (status $rc, $((SECONDS - start)) s):"
    grep -a '^not ok' "$out/scenario.log" | sed 's/^/  /'
  else
    echo "MISSED: $name: gui.$scenario passed ($((SECONDS - start)) s, $out/scenario.log)"
    missed=$((missed + 1))
  fi
done
exit $((missed > 0))
