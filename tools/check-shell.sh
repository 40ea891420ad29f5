#!/bin/bash
# Fails on every shellcheck warning or error in the repository's shell scripts (the *.sh
# files and the scripts without suffix in tools/ and .ci/). Usage: tools/check-shell.sh
#
# tests/gui/lib.sh is checked as a file of its own. The scripts that source it are checked
# against an outline of it instead (tests/gui/lib.sh's functions, the variables it sets and the
# variables it reads, made here): shellcheck then knows what the library defines and uses, and
# does not analyse its thousand lines again for each of the thirty-odd scenarios, which was
# nearly all of this check's time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mapfile -t files < <({
  git ls-files '*.sh'
  git ls-files tools .ci | while read -r file; do
    [[ "$file" == *.* ]] || [[ "$(head -c 2 "$file")" != '#!' ]] || printf '%s\n' "$file"
  done
} | sort -u)
((${#files[@]} > 0)) || { echo "no shell scripts found" >&2; exit 1; }

outline=$(mktemp -d)
trap 'rm -rf "$outline"' EXIT
lib=tests/gui/lib.sh
{
  echo '#!/bin/bash'
  echo "# An outline of $lib for shellcheck (tools/check-shell.sh)."
  echo '# shellcheck disable=SC2034'
  # Its functions,
  grep -oE '^[a-z_][a-z_0-9]*\(\)' "$lib" | sed 's/()$/() { :; }/' | sort -u
  # the variables it sets (globals and locals alike),
  grep -oE '(^|[ ;(]|local |export |declare -[a-zA-Z]+ )[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=' "$lib" |
    grep -oE '[A-Za-z_][A-Za-z0-9_]*' | grep -vxE 'local|export|declare' | sort -u | sed 's/$/=x/'
  # and the variables it reads, which a scenario may set for it.
  # shellcheck disable=SC2016 # "${NAME-}": shell text for the outline, not to expand here
  grep -oE '\$\{?[A-Za-z_][A-Za-z0-9_]*' "$lib" | tr -d '${' | sort -u | sed 's/.*/: "${&-}"/'
} >"$outline/lib.sh"
# The outline's directory comes first: `# shellcheck source=lib.sh` finds it there, and every
# other sourced file next to its script.
shellcheck --external-sources --source-path="$outline" --source-path=SCRIPTDIR \
  --severity=warning "${files[@]}"
echo "${#files[@]} scripts checked"
