#!/bin/bash
# run_on_display.sh WINE_RUN WORKDIR PROGRAM [ARGS...]: runs a Windows test program that makes
# windows under Wine, on an Xvfb display of its own and in a throwaway Wine prefix under WORKDIR;
# ends both afterwards. The exit status is the program's.
set -uo pipefail
wine_run=$1
work=$2
shift 2
mkdir -p "$work"
prefix=$(mktemp -d "$work/prefix.XXXXXX")
xvfb_pid=""
cleanup() {
  "$wine_run" --prefix "$prefix" --kill >/dev/null 2>&1
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$prefix" "$prefix.lock" "$work/display"
}
trap cleanup EXIT

rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || {
  echo "Xvfb did not start" >&2
  exit 1
}
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
"$wine_run" --prefix "$prefix" "$@"
