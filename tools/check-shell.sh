#!/bin/bash
# Fails on every shellcheck warning or error in the repository's shell scripts (the *.sh
# files and the scripts without suffix in tools/ and .ci/). Usage: tools/check-shell.sh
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
shellcheck --external-sources --source-path=SCRIPTDIR --severity=warning "${files[@]}"
echo "${#files[@]} scripts checked"
