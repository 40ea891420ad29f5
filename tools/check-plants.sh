#!/bin/bash
# The planted faults still fit the tree (test lint.plants): every row of
# tests/gui/planted/plants.tsv is whole (five fields, a program and a scenario the test run knows,
# in that pairing), every patch there has its row and every row its patch, each patch changes
# files under src/ only, and each applies to the tree as it is now, its context exactly
# (patch --dry-run --fuzz=0: a change to the lines a plant touches fails here, in the run that
# made it, not in a planted run weeks later). Nothing is written.
#
# usage: tools/check-plants.sh [ROOT]   (ROOT: the tree to check, default this one)
# Sourced (by plant-fault.sh), it only defines plants_read, and checks nothing.
set -uo pipefail

# plants_read TABLE: the table's rows, without comments and blank lines, one a line.
plants_read() { grep -av -e '^#' -e '^[[:space:]]*$' "$1"; }

if [[ "${BASH_SOURCE[0]}" != "$0" ]]; then
  return 0
fi

root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
planted=$root/tests/gui/planted
table=$planted/plants.tsv
scenarios=$root/tests/gui/CMakeLists.txt
bad=0
problem() {
  echo "FAIL: $*"
  bad=1
}

[[ -f "$table" ]] || {
  echo "FAIL: no table $table"
  exit 1
}
declare -A seen=()
rows=0
while IFS= read -r row; do
  rows=$((rows + 1))
  IFS=$'\t' read -r -a fields <<<"$row"
  if ((${#fields[@]} != 5)); then
    problem "row $rows: ${#fields[@]} fields, want 5 (tab-separated): $row"
    continue
  fi
  name=${fields[0]} program=${fields[1]} scenario=${fields[2]} line=${fields[3]}
  [[ -z "${seen[$name]:-}" ]] || problem "$name: two rows"
  seen[$name]=1
  [[ "$line" != "not ok"* ]] || problem "$name: the line starts with 'not ok': give it without"
  # The scenario as the test run registers it ("scenario:program"), so that the plant is built
  # into the program the scenario runs.
  [[ -f "$root/tests/gui/$scenario.sh" ]] || problem "$name: no scenario tests/gui/$scenario.sh"
  grep -q "\"$scenario:$program\"" "$scenarios" ||
    problem "$name: gui.$scenario does not run $program (tests/gui/CMakeLists.txt)"
  patch_file=$planted/$name.patch
  if [[ ! -f "$patch_file" ]]; then
    problem "$name: no patch $patch_file"
    continue
  fi
  files=$(sed -n 's,^+++ b/\([^[:space:]]*\).*,\1,p' "$patch_file")
  [[ -n "$files" ]] || problem "$name: the patch changes no file"
  while IFS= read -r file; do
    [[ -z "$file" || "$file" == src/* ]] || problem "$name: the patch changes $file, not under src/"
  done <<<"$files"
  if ! out=$(patch -d "$root" -p1 --dry-run --fuzz=0 --forward --batch <"$patch_file" 2>&1); then
    problem "$name: the patch does not apply:"
    printf '  %s\n' "${out//$'\n'/$'\n  '}"
  fi
done < <(plants_read "$table")
((rows > 0)) || problem "no rows in $table"
for patch_file in "$planted"/*.patch; do
  [[ -e "$patch_file" ]] || continue
  name=$(basename "$patch_file" .patch)
  [[ -n "${seen[$name]:-}" ]] || problem "$name.patch has no row in $table"
done
if ((bad == 0)); then
  echo "ok: $rows planted faults, each applies to the tree"
fi
exit "$bad"
