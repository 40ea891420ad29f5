#!/bin/bash
# check-package.sh ZIP: lists the portable package's contents and checks that it holds, in its
# one folder named like the zip, the program, the user README (README.txt, not the developers'
# README.md) and the licence, and nothing else.
set -uo pipefail
zip=$1
if [[ ! -f "$zip" ]]; then
  echo "FAIL: $zip does not exist"
  exit 1
fi
unzip -l "$zip" || { echo "FAIL: unzip cannot read $zip"; exit 1; }
folder=$(basename "$zip" .zip)
files=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
want=$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.txt" "$folder/dormil.exe" | sort)
if [[ "$files" == "$want" ]]; then
  echo "ok: $(tr '\n' ' ' <<<"$files")"
  exit 0
fi
echo "FAIL: files are"
echo "$files"
echo "want"
echo "$want"
exit 1
