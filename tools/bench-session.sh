# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # root, build and jobs come from the caller; work, prefix and windir go to it
# What the Wine benchmarks share; sourced by them once their options are read.
#
# bench_build TARGET...
#   installs what is missing, configures the win64 tree if it is not yet, and
#   builds the targets. Needs root, build and jobs set; makes build absolute.
#   (All three benchmarks.)
# bench_session NAME KEEP (bench-startup.sh and bench-wait.sh, which show windows)
#   a work directory ($work) with a throwaway prefix ($prefix, $windir) shown
#   on an Xvfb display of its own; DISPLAY and Wine's environment exported.
#   Everything ends with the script: the program in bench_child_pid (killed by
#   its pid), the prefix, the display, and the work directory unless KEEP is 1.
#   Programs are started with wine itself, so that $! is the program's own
#   process.
# wait_for SECONDS COMMAND...
#   polls COMMAND every 10 ms until it succeeds; fails after SECONDS.
# winpath PATH
#   the Windows form of a Unix path (drive Z: is the root).

bench_build() {
  # shellcheck source=tools/deps.sh
  source "$root/tools/deps.sh"
  dormil_install_missing "${DORMIL_BUILD_PACKAGES[@]}" "${DORMIL_TEST_PACKAGES[@]}"
  mkdir -p "$build"
  build=$(cd "$build" && pwd)
  [[ -f "$build/win64/CMakeCache.txt" ]] || dormil_configure_logged "$root" "$build" win64 || exit 1
  cmake --build "$build/win64" -j "$jobs" --target "$@" >/dev/null
}

bench_child_pid=""

bench_cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  if [[ -n "$bench_child_pid" ]]; then
    kill -KILL "$bench_child_pid" 2>/dev/null || true
    wait "$bench_child_pid" 2>/dev/null || true
  fi
  "$root/tools/wine-run" --prefix "$prefix" --kill || true
  if [[ -n "$bench_xvfb_pid" ]]; then
    kill "$bench_xvfb_pid" 2>/dev/null || true
    wait "$bench_xvfb_pid" 2>/dev/null || true
  fi
  if ((bench_keep)); then echo "work directory kept: $work"; else rm -rf "$work"; fi
  exit "$rc"
}

wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS <= end)) || return 1
    sleep 0.01
  done
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

bench_session() {
  bench_keep=$2
  work=$(mktemp -d "${TMPDIR:-/tmp}/dormil-$1.XXXXXX")
  prefix=$work/prefix
  windir=$prefix/drive_c/windows
  bench_xvfb_pid=""
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM

  # Xvfb writes the number of the display it took to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  bench_xvfb_pid=$!
  wait_for 20 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY

  echo "preparing the prefix (first start of Wine takes a while)"
  "$root/tools/wine-run" --prefix "$prefix" --init
  # The same environment as wine-run's.
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WINEARCH WINESERVER WINELOADER
}
