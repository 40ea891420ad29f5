#!/bin/bash
# Installs what is missing, builds the 64-bit program (build/win64) and starts
# it under Wine. It shows on $DISPLAY; when DISPLAY is not set, on a new Xvfb
# display (said on the terminal; look at it with e.g.
# `import -display :N -window root shot.png`). The Wine prefix is
# ${XDG_CACHE_HOME:-~/.cache}/dormil/wineprefix and lasts between runs
# (DORMIL_WINEPREFIX chooses another). Returns when the program ends ("E&xit"
# from its tray menu, or Ctrl+C here).
# Environment: DORMIL_BUILD_DIR (default <repo>/build), DORMIL_JOBS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORMIL_BUILD_DIR:-$root/build}
jobs=${DORMIL_JOBS:-$(nproc)}
source "$root/tools/deps.sh"

packages=("${DORMIL_BUILD_PACKAGES[@]}")
if [[ -z "${DISPLAY:-}" ]]; then
  packages+=(xvfb)
fi
dormil_install_missing "${packages[@]}"
mkdir -p "$build"
build=$(cd "$build" && pwd)
if [[ ! -f "$build/win64/CMakeCache.txt" ]]; then
  # The program alone needs no GoogleTest: a tree made here builds no tests
  # (tools/test.sh turns them on again in the same tree).
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build/win64" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DDORMIL_TESTS=OFF
fi
cmake --build "$build/win64" -j "$jobs" --target dormil
exe=$build/win64/src/shell/dormil.exe

prefix=${DORMIL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/dormil/wineprefix}
xvfb_pid=""
program_pid=""
# On Ctrl+C or kill: end the program (everything in its prefix), then the
# Xvfb started here.
cleanup() {
  if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
    "$root/tools/wine-run" --prefix "$prefix" --kill
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [[ -z "${DISPLAY:-}" ]]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$display_file" ]] && break
    sleep 0.1
  done
  DISPLAY=":$(cat "$display_file")"
  export DISPLAY
  rm -f "$display_file"
  echo "DISPLAY was not set: started Xvfb on $DISPLAY (pid $xvfb_pid); the program shows there."
fi
echo "Starting $exe under Wine (prefix $prefix) on $DISPLAY"
"$root/tools/wine-run" --prefix "$prefix" "$exe" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
