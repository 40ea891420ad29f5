# shellcheck shell=bash
# Shared helpers of the GUI scenarios: a throwaway Wine prefix and X server per scenario, the
# program under test started inside them, the probe (dormil_probe.exe) to look at its windows
# from outside, xdotool for real mouse and keyboard input, and TAP-like check lines.
#
# A scenario script sources this file and calls
#   gui_init EXE PROBE WORKDIR
# then uses the helpers below; everything it started is ended by the EXIT trap.
# Set DORMIL_GUI_KEEP=1 to keep the prefix for a look after the run.

set -uo pipefail

GUI_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

GUI_FAILURES=0
GUI_CHECKS=0
GUI_PROG_PID=""
GUI_XVFB_PID=""
GUI_WATCHDOG_PID=""
GUI_T0=$SECONDS
# DORMIL_GUI_SCALE: one factor (a whole number, default 1) for the short fixed limits, the waits
# of a few seconds that a loaded machine can overrun: every wait_until under 10 s, the menu waits,
# the tip's wait (GUI_TIP_S). A limit only bounds a wait that ends on its condition: a larger
# factor makes a passing run no slower, only a failing one.
GUI_SCALE=${DORMIL_GUI_SCALE:-1}
if [[ ! "$GUI_SCALE" =~ ^[1-9][0-9]?$ ]]; then
  echo "DORMIL_GUI_SCALE must be a whole number from 1 to 99, not '$GUI_SCALE'" >&2
  exit 2
fi
# shellcheck disable=SC2034 # read by the scenarios
GUI_MENU_MS=$((4000 * GUI_SCALE)) # a menu asked to show, as `menu_window --timeout`
GUI_TIP_S=${GUI_TIP_S:-6} # scaled by wait_until
# A pipe nobody writes to: `nap` waits on it with read's timeout, a sleep without starting a
# program (the polling loops below wait a few times a second).
exec {GUI_NAP_FD}<> <(:)

# nap SECONDS: waits that long.
nap() { read -r -t "$1" -u "$GUI_NAP_FD" _ || :; }

# gui_line LINE: a line of the scenario's output, kept in WORKDIR/checks.log as well, for a
# look at a failed run after CTest has moved on.
gui_line() {
  echo "$*"
  if [[ -n "${GUI_WORK:-}" && -d "$GUI_WORK" ]]; then echo "$*" >>"$GUI_WORK/checks.log"; fi
}

note() { gui_line "# [$((SECONDS - GUI_T0))s] $*"; }

# gui_say LINE: a line for the scenario's log, also from inside a $(...).
gui_say() { gui_line "$*" >&"${GUI_OUT:-2}"; }

# ---------------------------------------------------------------- checks

pass() {
  GUI_CHECKS=$((GUI_CHECKS + 1))
  gui_line "ok - [$((SECONDS - GUI_T0))s] $*"
}

fail() {
  GUI_CHECKS=$((GUI_CHECKS + 1))
  GUI_FAILURES=$((GUI_FAILURES + 1))
  gui_line "not ok - [$((SECONDS - GUI_T0))s] $*"
}

# A failure after which the scenario cannot go on.
die() {
  fail "$*"
  exit 1
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  if [[ "$2" == "$3" ]]; then
    pass "$1: '$2'"
  else
    fail "$1: got '$2', want '$3'"
  fi
}

# expect_same WHAT AFTER BEFORE: two reads of the same thing give the same value. Either read
# that could not tell fails it: two reads that could not tell give the same text, which is no
# sameness of two values.
expect_same() {
  if [[ "$2" == *"<could not tell"* || "$3" == *"<could not tell"* ]]; then
    fail "$1: could not tell: got '$2', before '$3'"
  else
    expect_eq "$@"
  fi
}

# expect_soon WHAT EXPECTED COMMAND...: the command's output becomes EXPECTED within
# GUI_WAIT_S (10) seconds; on failure the last output is shown. A command that is `probe` is
# asked through probe_in, in this shell: its text is what `$(probe ...)` would give.
expect_soon() {
  local what=$1 want=$2
  shift 2
  expect_soon_in "$what" "$want" GUI_OUTPUT output_in "$@"
}

# output_in COMMAND...: the command's output, as `$(COMMAND...)` gives it, into GUI_OUTPUT; a
# `probe` command through probe_in, without a subshell.
# shellcheck disable=SC2034 # GUI_OUTPUT: read by expect_soon_in through its name
output_in() {
  if [[ "$1" == probe ]]; then
    probe_in "${@:2}"
    GUI_OUTPUT=$GUI_TEXT
  else
    GUI_OUTPUT=$("$@")
  fi
}

# expect_soon_in WHAT EXPECTED VAR COMMAND...: as expect_soon, for a command that leaves its
# answer in the variable VAR (state_in, secure_in, ctl_text_in...): it runs in this shell, no
# subshell, and must set VAR each time it is called (VAR holds "<not set by COMMAND>" before
# each call, so a command that does not set it never passes on an earlier value). The names
# of this helper's own variables start with "_esi_": VAR must not.
expect_soon_in() {
  local _esi_what=$1 _esi_want=$2 _esi_var=$3 _esi_end=$((SECONDS + ${GUI_WAIT_S:-10}))
  shift 3
  while :; do
    printf -v "$_esi_var" '%s' "<not set by $1>"
    "$@"
    if [[ "${!_esi_var}" == "$_esi_want" ]]; then
      pass "$_esi_what: '${!_esi_var}'"
      return 0
    fi
    ((SECONDS >= _esi_end)) && break
    nap 0.2 # poll interval: the wait itself ends on the condition or the deadline
  done
  fail "$_esi_what: got '${!_esi_var}', want '$_esi_want'"
  return 1
}

# expect_true WHAT COMMAND...: the command succeeds (status 0). Status 3 ("could not tell")
# fails as such.
expect_true() {
  local what=$1 rc
  shift
  "$@"
  rc=$?
  if ((rc == 0)); then
    pass "$what"
  elif ((rc == 3)); then
    fail "$what: could not tell"
  else
    fail "$what"
  fi
}

# not_ COMMAND...: the opposite of a tri-state answer: found (0) becomes absent (1) and absent
# becomes found; "could not tell" (3) stays 3. Use it, never "!", on anything that looks.
not_() {
  "$@"
  case $? in
    0) return 1 ;;
    1) return 0 ;;
    *) return 3 ;;
  esac
}

# wait_until TIMEOUT_S COMMAND...: polls the command every 0.2 s until it succeeds. Its status
# at the deadline: 1, or 3 when the last answer was "could not tell" (named in the log). A
# TIMEOUT_S under 10 is multiplied by DORMIL_GUI_SCALE.
wait_until() {
  local limit=$1 rc=1
  shift
  ((limit < 10)) && limit=$((limit * GUI_SCALE)) # a short limit: DORMIL_GUI_SCALE
  local end=$((SECONDS + limit))
  while ((SECONDS <= end)); do
    "$@"
    rc=$?
    if ((rc == 0)); then return 0; fi
    nap 0.2 # poll interval: the wait itself ends on the condition or the deadline
  done
  if ((rc == 3)); then
    gui_say "# could not tell within ${limit}s: $*"
    return 3
  fi
  return 1
}

# ---------------------------------------------------------------- set-up and tear-down

gui_cleanup() {
  local rc=$?
  trap - EXIT TERM INT
  if [[ -n "$GUI_WATCHDOG_PID" ]]; then kill "$GUI_WATCHDOG_PID" 2>/dev/null; fi
  probe_serve_stop
  if [[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
  fi
  if [[ -n "$GUI_PROG_PID" ]]; then
    kill "$GUI_PROG_PID" 2>/dev/null
    wait "$GUI_PROG_PID" 2>/dev/null
  fi
  if [[ -n "$GUI_XVFB_PID" ]]; then
    kill "$GUI_XVFB_PID" 2>/dev/null
    wait "$GUI_XVFB_PID" 2>/dev/null
  fi
  if [[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" && "${DORMIL_GUI_KEEP:-0}" != 1 ]]; then
    rm -rf "$WINEPREFIX"
  fi
  local changed
  changed=$(gui_template_changed | head -n 5)
  [[ -z "$changed" ]] ||
    fail "the template prefix's system32 was changed through this scenario's links: $changed"
  gui_line "# $GUI_CHECKS checks, $GUI_FAILURES failed, $((SECONDS - GUI_T0)) s"
  if ((GUI_FAILURES > 0)); then exit 1; fi
  exit "$rc"
}

# gui_copy_prefix TEMPLATE DIR: a scenario's own copy of the template prefix. Its system32 (630 MB
# of Wine's DLLs, nine tenths of it, which no scenario writes) is hard-linked, the rest copied:
# about 3 s less per scenario on a loaded machine, and 700 MB fewer written each time. A file there
# changed in place would change the template under every scenario: gui_cleanup fails the scenario
# that did (to put a file there, remove the one it replaces first).
gui_copy_prefix() {
  local template=$1 dir=$2
  # Hard links need one file system: a work directory elsewhere gets a whole copy.
  if [[ "$(stat -c %d "$template")" != "$(stat -c %d "$dir")" ]]; then
    cp -a "$template/." "$dir/" && rm -f "$dir/.dormil-template"
    return
  fi
  cp -al "$template/." "$dir/" && rm -f "$dir/.dormil-template" &&
    (cd "$template" &&
      find . -path ./drive_c/windows/system32 -prune -o ! -type d ! -name .dormil-template -print0 |
      xargs -0 -r cp -a --parents --remove-destination -t "$dir")
}

# gui_template_changed: the system32 files of the template that were changed after it was made
# (through a scenario's hard links).
gui_template_changed() {
  local template=${GUI_TEMPLATE:-}
  [[ -n "$template" && -f "$template/.dormil-template" ]] || return 0
  find "$template/drive_c/windows/system32" -type f -newer "$template/.dormil-template"
}

# gui_init EXE PROBE WORKDIR [LIMIT_S]
gui_init() {
  GUI_EXE=$(readlink -f "$1")
  GUI_PROBE=$(readlink -f "$2")
  GUI_WORK=$3
  local limit=${4:-150}
  for tool in wine wineserver Xvfb xdotool import; do
    command -v "$tool" >/dev/null || die "tool $tool is not installed"
  done
  # "none": a scenario that runs no program (the probe's self-test).
  [[ "$1" == none || -f "$GUI_EXE" ]] || die "program $GUI_EXE not built"
  [[ -f "$GUI_PROBE" ]] || die "probe $GUI_PROBE not built"
  rm -rf "$GUI_WORK"
  mkdir -p "$GUI_WORK/shots"
  GUI_SHOTS=$GUI_WORK/shots
  GUI_LOG=$GUI_WORK/test.log
  : >"$GUI_LOG"
  exec {GUI_OUT}>&1
  trap gui_cleanup EXIT
  trap 'fail "interrupted"; exit 1' TERM INT
  # Our own deadline, below CTest's, so that the trap still ends Xvfb and the wineserver.
  local main=$$
  (
    sleep "$limit" & # the scenario's own deadline, not a check
    sleeper=$!
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    wait "$sleeper" || exit 0
    echo "# scenario took longer than ${limit}s" >&2
    kill -TERM "$main"
  ) </dev/null >/dev/null &
  GUI_WATCHDOG_PID=$!

  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "$GUI_WORK/prefix.XXXXXX")
  export WINEDEBUG=${GUI_WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64

  # Our own X server on a free display: Xvfb writes the number it took to fd 3. -noreset: the
  # server keeps its state (Wine keeps the screensaver's active state there) when its last
  # client goes, as between two Wine sessions of a scenario.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset ${GUI_XVFB_ARGS:-} 3>"$GUI_WORK/display" \
    >"$GUI_WORK/xvfb.log" 2>&1 &
  GUI_XVFB_PID=$!
  # The prefix: a copy of the run's template (DORMIL_GUI_PREFIX, made by prefix.sh as the
  # tests' fixture), or one made here when the scenario runs on its own.
  local template=${DORMIL_GUI_PREFIX:-}
  if [[ -z "$template" || ! -f "$template/.dormil-template" ]]; then
    template=$GUI_WORK/template
    "$GUI_SRC/prefix.sh" "$template" >"$GUI_WORK/wineboot.log" 2>&1 || die "cannot make a prefix"
  fi
  GUI_TEMPLATE=$template
  gui_copy_prefix "$template" "$WINEPREFIX" || die "cannot copy the prefix $template"
  wait_until 20 test -s "$GUI_WORK/display" || die "Xvfb did not start"
  DISPLAY=":$(head -n1 "$GUI_WORK/display")"
  export DISPLAY
  note "display $DISPLAY, prefix $WINEPREFIX (from $template)"
  # GUI_MANAGED=1: a scenario that tests managed windows.
  if [[ "${GUI_MANAGED:-0}" == 1 ]]; then
    sed -i 's/^"Managed"="N"/"Managed"="Y"/' "$WINEPREFIX/user.reg"
  fi
  # One wineserver for the whole scenario (ended by gui_cleanup). GUI_SERVER_STAYS=0: a scenario
  # that checks that the wineserver ends by itself starts one that does.
  if [[ "${GUI_SERVER_STAYS:-1}" == 1 ]]; then
    wineserver -p || die "wineserver did not start"
  fi
  # Wine's desktop process (explorer.exe, which holds the tray) is started by the first program
  # that needs it, with that program's environment and stderr: started here, it traces the clicks
  # its tray passes on to a program's icon (channel systray) into tray.trace.
  WINEDEBUG=-all,+systray wine "$GUI_PROBE" exists 0 2>>"$GUI_WORK/tray.trace" >/dev/null
  probe_serve_init
  note "prefix ready"
}

# ---------------------------------------------------------------- the probe
#
# One probe per scenario (dormil_probe.exe serve) answers requests over two FIFOs; see
# README.md. Every answer has a status:
#   0 found (its lines are the value), 1 absent (for certain), 2 bad usage,
#   3 could not tell (a window did not answer, the probe did not answer in time).
# "Could not tell" is never absent: a look that could not tell is asked again until
# GUI_UNSURE_S seconds have passed, then its status stays 3, its text is "<could not tell: WHY>"
# (never empty, so no comparison takes it for a value) and the log names what could not be read.
GUI_UNSURE_S=${GUI_UNSURE_S:-10}

# The resident probe's pid is kept in a file: a probe replaced inside a $(...) is then known
# to the whole scenario (the FIFOs stay the same).
probe_serve_start() {
  local dir=$GUI_WORK/probe.fifo
  wine "$GUI_PROBE" serve <"$dir/in" >"$dir/out" 2>>"$GUI_WORK/probe.err" &
  echo $! >"$dir/pid"
}

probe_serve_init() {
  local dir=$GUI_WORK/probe.fifo
  rm -rf "$dir"
  mkdir -p "$dir"
  mkfifo "$dir/in" "$dir/out" || die "cannot make the probe's FIFOs"
  # Opened read-write on this side, so that neither open waits for the other end.
  exec {GUI_PROBE_IN}<>"$dir/in" {GUI_PROBE_OUT}<>"$dir/out"
  probe_serve_start
}

probe_serve_pid() {
  local pid=""
  read -r pid 2>/dev/null <"$GUI_WORK/probe.fifo/pid"
  printf '%s' "$pid"
}

# proc_ended PID: the process has ended (gone, or a zombie not reaped yet).
proc_ended() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  stat=${stat##*) }
  [[ "${stat:0:1}" == Z ]]
}

# probe_serve_stop: the resident probe stopped, and ended before this returns. A probe still
# starting when its wineserver is killed may not be known to that server yet: it is then not
# killed with the session, and may join the next session's server half made: the likely cause of
# the one time the start of a new session hung, with the probe of the scenario's first moments
# still running (docs/testing.md).
probe_serve_stop() {
  local pid signal
  pid=$(probe_serve_pid)
  [[ -n "$pid" ]] || return 0
  rm -f "$GUI_WORK/probe.fifo/pid"
  for signal in TERM KILL; do
    kill -"$signal" "$pid" 2>/dev/null
    wait_until 10 proc_ended "$pid" && return 0
    gui_say "# the probe (pid $pid) did not end within 10 s of SIG$signal"
  done
  return 1
}

# gui_new_session: a new Wine session in the same prefix (Wine takes LogPixels and some registry
# state when its session starts). The resident probe goes with the old session: it is stopped
# first, so that the next request starts a fresh one rather than writing to one that is dying.
gui_new_session() {
  probe_serve_stop || die "the probe of the old session did not end"
  wineserver -k >/dev/null 2>&1
  # Bounded: an old session that does not end fails here, named, not at the scenario's deadline.
  timeout 60 wineserver -w >/dev/null 2>&1
  (($? != 124)) || die "the old Wine session did not end within 60 s"
  wineserver -p >/dev/null 2>&1 || die "cannot start a persistent wineserver"
  note "new Wine session"
}

# probe_ask COMMAND ARGS...: one request to the resident probe; its lines in GUI_ANSWER, the
# reason of a "could not tell" in GUI_PROBE_WHY. A probe that gives no answer within its time
# is replaced by a fresh one, and the answer is "could not tell".
probe_ask() {
  local id="$BASHPID.$RANDOM.$RANDOM" req line limit=30 a next=0 end_id end_rc why pid
  # A walk of a large tree on a loaded machine takes a while: it reads, it does not wait.
  [[ "$1" == walk ]] && limit=180
  for a in "$@"; do
    if ((next)) && [[ "$a" =~ ^[0-9]+$ ]]; then limit=$((a / 1000 + 30)); fi
    next=0
    [[ "$a" == --timeout ]] && next=1
  done
  req=$id
  for a in "$@"; do req+=$'\t'$a; done
  pid=""
  read -r pid 2>/dev/null <"$GUI_WORK/probe.fifo/pid" # no subshell: asked many times a second
  if [[ -z "$pid" ]] || ! kill -0 "$pid" 2>/dev/null; then
    gui_say "# the probe is not running; starting it again"
    probe_serve_start
  fi
  GUI_ANSWER=""
  GUI_PROBE_WHY=""
  printf '%s\n' "$req" >&"$GUI_PROBE_IN"
  local end=$((SECONDS + limit))
  while ((SECONDS <= end)); do
    IFS= read -r -t "$limit" -u "$GUI_PROBE_OUT" line || break
    line=${line%$'\r'}
    if [[ "$line" == "<<end>> "* ]]; then
      read -r _ end_id end_rc why <<<"$line"
      if [[ "$end_id" == "$id" ]]; then
        GUI_PROBE_WHY=$why
        return "$end_rc"
      fi
      GUI_ANSWER="" # the late answer to a request that gave up waiting for it
      continue
    fi
    GUI_ANSWER+=$line$'\n'
  done
  GUI_ANSWER=""
  GUI_PROBE_WHY="the probe gave no answer within ${limit}s"
  probe_serve_stop
  return 3
}

# probe_once COMMAND ARGS...: a probe process of its own, for the commands that run long or
# need a window of their own (window, soak, report-idle) and for the screensaver's timeout;
# same results as probe_ask.
probe_once() {
  local rc err=$GUI_WORK/probe.last.err
  GUI_ANSWER=$(wine "$GUI_PROBE" "$@" 2>"$err" | tr -d '\r')
  rc=${PIPESTATUS[0]}
  cat "$err" >>"$GUI_WORK/probe.err"
  GUI_PROBE_WHY=$(sed -n 's/^could not tell: //p' "$err" | head -n1)
  if ((rc > 3)); then
    GUI_PROBE_WHY="the probe ended with status $rc: $(tail -c 400 "$err" | tr '\n' ' ')"
    rc=3
  fi
  [[ -n "$GUI_ANSWER" ]] && GUI_ANSWER+=$'\n'
  return "$rc"
}

# probe_in COMMAND ARGS...: asks the probe and prints nothing: its lines in GUI_ANSWER, the same
# text as `$(probe ...)` would give in GUI_TEXT (trailing newlines taken off), its status
# returned (see above; on 3 both hold "<could not tell: WHY>"). A command that only looks is
# asked again while the answer is "could not tell"; one that acts is not, as it may have acted
# already. No subshell: the form for the helpers asked many times a second.
probe_in() {
  local rc end=$((SECONDS + GUI_UNSURE_S)) looks=0
  case "$1" in
    windows | find | procs | info | text | children | child | gui | lv | lvrect | lvcolors | \
      exists | msgbox | gone | tooltools | roundtrip | ping) looks=1 ;;
    spi) [[ "${2:-}" == get-* ]] && looks=1 ;;
  esac
  while :; do
    case "$1" in
      window | soak | report-idle) probe_once "$@" ;;
      # A process reads the timeout once and keeps it (Wine); the active state it asks the X
      # server each time, so the resident probe reads that one.
      spi) if [[ "${2:-}" == *-timeout ]]; then probe_once "$@"; else probe_ask "$@"; fi ;;
      *) probe_ask "$@" ;;
    esac
    rc=$?
    if ((rc != 3 || looks == 0 || SECONDS >= end)); then break; fi
    nap 0.2 # before asking again: a busy window gets a moment to answer
  done
  if ((rc == 3)); then
    # Never empty text: a value that could not be read shows as such in every comparison.
    GUI_ANSWER="<could not tell: ${GUI_PROBE_WHY:-no reason given}>"$'\n'
    gui_say "# could not tell: probe $*: ${GUI_PROBE_WHY:-no reason given}"
  fi
  GUI_TEXT=$GUI_ANSWER
  while [[ "$GUI_TEXT" == *$'\n' ]]; do GUI_TEXT=${GUI_TEXT%$'\n'}; done
  return "$rc"
}

# probe COMMAND ARGS...: asks the probe as probe_in does; prints its lines, returns its status.
probe() {
  local rc
  probe_in "$@"
  rc=$?
  printf '%s' "$GUI_ANSWER"
  return "$rc"
}

# lines_in TEXT: how many non-empty lines TEXT has (as `grep -c .`), into GUI_LINES, without a
# subshell; status 1 when none (as grep's).
lines_in() {
  local line
  GUI_LINES=0
  while IFS= read -r line; do
    [[ -n "$line" ]] && GUI_LINES=$((GUI_LINES + 1))
  done <<<"$1"
  ((GUI_LINES > 0))
}

# probe_count COMMAND ARGS...: how many lines the probe's answer has; "could not tell" stays
# what it is (its text and status 3), never a count.
probe_count() {
  probe_in "$@"
  if (($? == 3)); then
    printf '%s\n' "$GUI_TEXT"
    return 3
  fi
  lines_in "$GUI_TEXT"
  local rc=$?
  echo "$GUI_LINES"
  return "$rc"
}

# The Windows form of a Unix path (drive Z: is the root).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The Windows directory of the prefix, as a Unix path.
gui_windir() { echo "$WINEPREFIX/drive_c/windows"; }

# Screensaver files under the Windows directory, and things the walk must pass over.
gui_prepare_windir() {
  local w
  w=$(gui_windir)
  mkdir -p "$w/savers/nested" "$w/x.scr" "$w/.hidden" "$w/Hidden Dir"
  : >"$w/Top.scr"
  : >"$w/.dot.scr"                   # a name starting with "." is reported hidden
  : >"$w/System.scr"
  : >"$w/savers/Deep Space.scr"
  : >"$w/savers/nested/inner.SCR"
  : >"$w/x.scr/within.scr"           # a directory named *.scr is walked, not listed
  : >"$w/.hidden/skipped.scr"        # a directory starting with "." is not walked
  : >"$w/Hidden Dir/in hidden.scr"   # a hidden directory is walked
  : >"$w/notes.txt"
  : >"$w/savers/not-a-saver.scr.txt"
  # A hidden directory and a system file, marked the Windows way.
  wine attrib +h 'C:\windows\Hidden Dir' >>"$GUI_WORK/wineboot.log" 2>&1 &&
    wine attrib +s 'C:\windows\System.scr' >>"$GUI_WORK/wineboot.log" 2>&1 ||
    fail "cannot mark the hidden directory and the system file"
}

# The Windows paths that the list must show for gui_prepare_windir (in no particular order).
gui_expected_list() {
  printf '%s\n' 'C:\windows\Top.scr' 'C:\windows\.dot.scr' 'C:\windows\System.scr' \
    'C:\windows\savers\Deep Space.scr' 'C:\windows\savers\nested\inner.SCR' \
    'C:\windows\x.scr\within.scr' 'C:\windows\Hidden Dir\in hidden.scr'
}

# gui_start [VAR=VALUE...]: starts the program in the background, with the test log. Its calls of
# Shell_NotifyIconA are traced by Wine (relay, the functions named in prefix.sh), into
# program.out: how `icon_deleted` sees NIM_DELETE on the shipped program.
# shellcheck disable=SC2120 # the scenarios pass the environment; lib.sh itself passes none
gui_start() {
  (
    for kv in "$@"; do export "${kv?}"; done
    export DORMIL_TEST_LOG
    DORMIL_TEST_LOG=$(winpath "$GUI_LOG")
    [[ -z "${GUI_WINEDEBUG:-}" ]] && export WINEDEBUG=-all,+relay
    cd "$GUI_WORK" && exec wine "$GUI_EXE"
  ) >"$GUI_WORK/program.out" 2>&1 &
  GUI_PROG_PID=$!
  note "program started, pid $GUI_PROG_PID"
}

# sync_posted: an ordering point for posted messages (the test build only). Messages posted to
# the windows of one thread are handled in the order posted: "DormilTestReport" posted now
# writes its line to the log after everything posted before it has been handled.
sync_posted() {
  local n
  # shellcheck disable=SC2034 # read by the eval below
  n=$(grep -ac "^resources " "$GUI_LOG")
  probe post-named "$GUI_FORM" DormilTestReport 0 0
  wait_until 10 eval '(($(grep -ac "^resources " "$GUI_LOG") > n))' ||
    fail "ordering point: the program did not handle a message posted to it"
}

# sync_queue: an ordering point for messages posted to the program, on either build: a posted
# round trip through its thread's queue (`probe roundtrip` on Edit1: its "modified" flag turned
# and turned back by posted messages). Posted messages are handled in the order posted: once the
# round trip's own has been handled, so has everything posted to the thread before it. It does not
# cover a timer: a WM_TIMER is made only while no posted message waits.
sync_queue() {
  local edit
  ctl_in Edit1 || {
    fail "ordering point: no Edit1 to post to"
    return 1
  }
  edit=$CTL
  probe roundtrip "$edit" 15000 >/dev/null || {
    fail "ordering point: the program did not handle a message posted to it"
    return 1
  }
}

# gui_idle: the start is over, and everything the start posted has been handled. The program
# answers a sent message (its thread pumps: a sent message may also be answered in a wait inside
# the start, e.g. while the tray takes the icon); a first posted round trip is handled by the
# message loop, which runs once the start is over; a second one, posted after that, comes after
# everything the start posted. A window the start shows through a posted message is shown by then.
gui_idle() {
  probe ping "$GUI_FORM" 10000 >/dev/null || fail "the program does not answer (not in a message loop)"
  sync_queue && sync_queue
}

gui_running() { [[ -n "$GUI_PROG_PID" ]] && kill -0 "$GUI_PROG_PID" 2>/dev/null; }

# gui_wait_exit TIMEOUT_S: waits for the program to end; its exit status in GUI_PROG_RC. With
# no program started (or its end already taken) there is no end to wait for: status 1.
gui_wait_exit() {
  if [[ -z "$GUI_PROG_PID" ]]; then
    note "no program to wait for: none started, or its end was already taken"
    return 1
  fi
  if wait_until "$1" eval '! gui_running'; then
    wait "$GUI_PROG_PID" 2>/dev/null
    # shellcheck disable=SC2034 # read by the scenarios
    GUI_PROG_RC=$?
    GUI_PROG_PID=""
    return 0
  fi
  return 1
}

# The main window (class TForm1), waiting for its creation.
gui_form() { probe find --class TForm1 --text Dormil --timeout "${1:-30000}"; }

# Key=value output of `probe info`/`msgbox`/`gui`: field NAME from stdin (the first line that
# has it). Bash alone, as field_value: the scenarios poll these many times a second, and each
# external program started costs more than the look itself.
field() {
  local line found=0
  while IFS= read -r line || [[ -n "$line" ]]; do
    line=${line%$'\r'}
    if ((!found)) && [[ "$line" == "$1="* ]]; then
      printf '%s\n' "${line#"$1="}"
      found=1
    fi
  done
  return 0
}

# field_value NAME TEXT: the value of field NAME in TEXT's key=value lines, into FIELD (empty
# when TEXT has none), without a subshell.
field_value() {
  local line
  FIELD=""
  while IFS= read -r line; do
    line=${line%$'\r'}
    if [[ "$line" == "$1="* ]]; then
      FIELD=${line#"$1="}
      return 0
    fi
  done <<<"$2"
  return 0
}

# info_in HWND NAME: one field of `probe info`, into FIELD, without a subshell; the probe's
# status (tri-state). On 3 FIELD holds "<could not tell: WHY>", never an empty value.
info_in() {
  local rc
  probe_in info "$1"
  rc=$?
  field_value "$2" "$GUI_ANSWER"
  ((rc == 3)) && FIELD=$GUI_TEXT
  return "$rc"
}

# info HWND NAME: one field of `probe info`, printed; status as info_in. Nothing is printed when
# it could not tell: a caller that prints it checks the status, or compares with a value.
info() {
  local rc
  info_in "$@"
  rc=$?
  ((rc == 3)) || printf '%s\n' "$FIELD"
  return "$rc"
}

# visible HWND / hidden HWND: tri-state (3 when the window could not be read).
visible_is() {
  probe info "$1" >/dev/null || return $?
  field_value visible "$GUI_ANSWER"
  [[ "$FIELD" == "$2" ]]
}
visible() { visible_is "$1" 1; }
hidden() { visible_is "$1" 0; }

# ---------------------------------------------------------------- input and pictures

# Each xdotool is a new X client, and a client's start costs it and the X server about 90 ms of
# CPU here: a move and its click go in one xdotool, as one chain of its commands. A chain's
# requests reach the server in order, and xdotool ends only once the server has taken them (it
# closes its display, which waits for that).

# move_to X Y: moves the pointer there.
move_to() { xdotool mousemove "$1" "$2"; }

# click_at X Y [BUTTON]: moves the pointer there and clicks. Wine takes the motion before the
# press: without the pause in between it may miss the target.
click_at() { xdotool mousemove "$1" "$2" sleep 0.1 click "${3:-1}"; }

# screenshot NAME: the whole screen into the scenario's shots directory.
screenshot() {
  import -window root "$GUI_SHOTS/$1.png" 2>>"$GUI_WORK/import.err"
  note "screenshot $GUI_SHOTS/$1.png"
}

# screenshot_window NAME HWND: the window's client area (with no window manager running, X
# draws no frame around it).
screenshot_window() {
  local o c
  probe_in info "$2"
  field_value client_origin "$GUI_ANSWER"
  o=$FIELD
  field_value client "$GUI_ANSWER"
  c=$FIELD
  import -window root -crop "${c}+${o%,*}+${o#*,}" +repage "$GUI_SHOTS/$1.png" \
    2>>"$GUI_WORK/import.err"
  note "screenshot $GUI_SHOTS/$1.png"
}

# ---------------------------------------------------------------- the notification area

# The X window of Wine's stand-alone tray, waiting for it.
tray_xwin() {
  local id=""
  wait_until 20 eval 'id=$(xdotool search --name "^Wine System Tray$" 2>/dev/null | head -n1); [[ -n "$id" ]]' ||
    return 1
  echo "$id"
}

# tray_icon_point_in: the screen position 10 px into the tray window, over the first icon, into
# GUI_TRAY_X and GUI_TRAY_Y, without a subshell of its own; status 1 when the tray window does
# not show within 20 s. One xdotool finds the window and gives its place.
tray_icon_point_in() {
  # shellcheck disable=SC2034 # set by the eval
  local geometry="" X Y WIDTH HEIGHT SCREEN WINDOW
  wait_until 20 eval 'geometry=$(xdotool search --name "^Wine System Tray$" getwindowgeometry --shell %1 2>/dev/null); [[ -n "$geometry" ]]' ||
    return 1
  eval "$geometry"
  GUI_TRAY_X=$((X + 10))
  GUI_TRAY_Y=$((Y + 10))
}

# tray_icon_point: the same position printed, "X Y".
tray_icon_point() {
  tray_icon_point_in || return 1
  echo "$GUI_TRAY_X $GUI_TRAY_Y"
}

# The Win32 window of the tray, and whether it holds an icon (a visible tray window):
# tri-state. tray_gone: the icon is gone for certain.
tray_present() { probe find --text "Wine System Tray" --visible >/dev/null; }
tray_gone() { not_ tray_present; }

# icon_deleted: the program that has just ended took its icon out of the notification area
# itself, with NIM_DELETE, while it ran, and Wine's tray holds no icon. The NIM_DELETE must be its
# last call of Shell_NotifyIconA and have succeeded: an icon added again after it stays. Wine's tray also drops the
# icons of a window that is destroyed, so "the tray is empty once the process is gone" is no proof
# of NIM_DELETE; Wine's trace of the program's calls is (program.out, see gui_start): the call
# Shell_NotifyIconA(NIM_DELETE = 2, ...) and its return TRUE, written by the program's process
# while it ran (each line starts with the calling thread's id).
icon_deleted() {
  local last
  # The last call: its message (NIM_ADD 0, NIM_MODIFY 1, NIM_DELETE 2...) and its return value
  # ("none" until its thread's Ret line).
  last=$(tr -d '\r' <"$GUI_WORK/program.out" | awk '
    /Call shell32\.Shell_NotifyIconA\(/ {
      split($0, t, ":"); tid = t[1]
      m = $0; sub(/.*Shell_NotifyIconA\(/, "", m); sub(/,.*/, "", m)
      msg = m; ret = "none"; next
    }
    /Ret +shell32\.Shell_NotifyIconA\(\)/ {
      split($0, t, ":")
      if (t[1] == tid && ret == "none") { ret = $0; sub(/.*retval=/, "", ret); sub(/ .*/, "", ret) }
    }
    END { if (msg == "") print "none"; else print msg, ret }')
  if [[ ! "$last" =~ ^0*2\ 0*1$ ]]; then
    note "the last Shell_NotifyIconA call in the trace (message, return): $last, not a NIM_DELETE that succeeded"
    return 1
  fi
  tray_gone
}

# Lines of the program's test log that start with WORD.
log_lines() { grep -a "^$1" "$GUI_LOG" | tr -d '\r'; }

# The open tray menu (a visible popup-menu window of the program), if any.
menu_window() { probe find --class "#32768" --visible ${GUI_PID:+--pid "$GUI_PID"} "$@"; }
menu_closed() { not_ menu_window >/dev/null; }

# tray_click BUTTON [REPEAT]: real clicks on the first icon of the tray.
tray_click() {
  local x y
  tray_icon_point_in || return 1
  x=$GUI_TRAY_X
  y=$GUI_TRAY_Y
  # The pointer comes in from outside: after a menu has closed, Wine drops the first click on
  # the tray when the pointer has not moved since. Wine's tray takes the pointer's leaving before
  # it comes back (0.1 s), and its arrival before the press (0.2 s).
  # Wine's double-click time (500 ms): a press on the icon within it of the last click given here
  # reaches the program as a double click (0x206 for the right button, which opens no menu). The
  # moves below take 0.3 s before the press: at least 0.3 s more since the last click make 0.6 s.
  local since=$((${EPOCHREALTIME/./} / 1000 - ${GUI_TRAY_CLICK_MS:-0}))
  ((since < 300)) && nap "0.$(printf '%03d' $((300 - since)))"
  xdotool mousemove $((x + 40)) $((y + 40)) sleep 0.1 mousemove "$x" "$y" sleep 0.2 \
    click --repeat "${2:-1}" --delay 80 "$1"
  GUI_TRAY_CLICK_MS=$((${EPOCHREALTIME/./} / 1000))
}

# What Wine's tray passed on to the program's icon, from its trace (tray.trace, see gui_init):
# tray_relayed MSG: how many "relaying 0xMSG" lines (0x205: a right button's release).
tray_relayed() { grep -ac "notify_owner relaying 0x$1\$" "$GUI_WORK/tray.trace" 2>/dev/null; }
tray_trace_lines() { wc -l <"$GUI_WORK/tray.trace" 2>/dev/null || echo 0; }

# tray_menu_open: a right click on the icon; waits for the menu. Wine's tray now and then loses
# a click that reaches it right after another window (a tip, a menu) went away. A second click
# is given only when it is seen from outside that the first never reached the program: Wine's
# tray traced the pointer over it (its trace is live) but passed no right-button release on to
# the program's icon; or it passed the press on as a right double click (0x206, no 0x204: Wine
# paired it with an earlier press however long ago the scenario gave that), on which the program
# opens no menu by design, so that the press never reached it as a press. A click that was passed
# on as a press without a menu fails at once, and so does one when the trace saw nothing (no proof
# either way). Each second click is logged ("# retry:").
tray_menu_open() {
  local try rc lines relayed pressed doubled
  for try in 1 2; do
    lines=$(tray_trace_lines)
    relayed=$(tray_relayed 205)
    pressed=$(tray_relayed 204)
    doubled=$(tray_relayed 206)
    tray_click 3 || return 1
    wait_until 5 menu_window >/dev/null
    rc=$?
    ((rc == 0)) && return 0
    ((rc == 3)) && return 3
    if (($(tray_relayed 206) > doubled && $(tray_relayed 204) == pressed)); then
      gui_say "# retry: right click $try reached the program as a right double click (0x206, tray.trace), not a press: once more"
      settle_tray
      continue
    fi
    if (($(tray_relayed 205) > relayed)); then
      note "Wine's tray passed the right click on to the program, but no menu is shown"
      return 1
    fi
    if (($(tray_trace_lines) == lines)); then
      note "no menu after a right click, and Wine's tray traced nothing of it: no second click"
      return 1
    fi
    gui_say "# retry: right click $try was not passed on to the program by Wine's tray (tray.trace): once more"
    settle_tray
  done
  return 1
}

# tray_left_click REPEAT LIMIT_S COMMAND...: REPEAT left clicks on the icon (1, or 2: a double
# click), then waits up to LIMIT_S for the effect COMMAND sees. The clicks are given once more
# only when it is seen from outside that they never reached the program: Wine's tray traced the
# pointer over it but passed no left-button release (0x202) on to the program's icon. Clicks that
# were passed on without the effect fail at once, and so do clicks of which the trace shows
# nothing. Status: COMMAND's last (3 when it could not tell). Each second try is logged.
tray_left_click() {
  local repeat=$1 limit=$2 try rc lines relayed
  shift 2
  for try in 1 2; do
    lines=$(tray_trace_lines)
    relayed=$(tray_relayed 202)
    tray_click 1 "$repeat" || return 1
    wait_until "$limit" "$@"
    rc=$?
    ((rc == 0 || rc == 3)) && return "$rc"
    if (($(tray_relayed 202) > relayed)); then
      note "Wine's tray passed the left click on to the program, but its effect did not show"
      return 1
    fi
    if (($(tray_trace_lines) == lines)); then
      note "no effect of a left click, and Wine's tray traced nothing of it: no second click"
      return 1
    fi
    ((try == 1)) || break
    gui_say "# retry: left click was not passed on to the program by Wine's tray (tray.trace): once more"
    settle_tray # tray_click waits out Wine's double-click time since these clicks
  done
  return 1
}

# The program's open menus (the tray menu and its submenu), one line each.
open_menus() { probe windows --class "#32768" --visible --pid "$GUI_PID"; }
submenu_open() {
  probe_in windows --class "#32768" --visible --pid "$GUI_PID"
  lines_in "$GUI_TEXT"
  ((GUI_LINES >= 2))
}

# pause_submenu_open: the tray menu opened and "&Pause screensaver" chosen, its lengths shown;
# fails the check (and closes the menus) when either does not open.
pause_submenu_open() {
  tray_menu_open || {
    fail "tray menu did not open"
    return 1
  }
  submenu_key p || {
    fail "the pause submenu did not open"
    xdotool key Escape Escape
    return 1
  }
}

# submenu_key KEY: a key to the open tray menu that opens a submenu (an item's accelerator). The
# key is given once more only when it is seen that the menu did not take it: the tray menu still
# open, alone. A menu that closed, or a second open menu, ends it (the second try is logged).
submenu_key() {
  local rc try
  for try in 1 2; do
    xdotool key "$1"
    wait_until 5 submenu_open
    rc=$?
    ((rc == 0)) && return 0
    probe_in windows --class "#32768" --visible --pid "$GUI_PID" || return 3
    lines_in "$GUI_TEXT"
    ((GUI_LINES == 1 && try == 1)) || return 1
    gui_say "# retry: the tray menu is open alone after the key $1 (no submenu): once more"
  done
  return 1
}

# After a menu has closed, Wine's tray drops the next click on it; a click on the empty desktop
# in between does not reach the program and avoids that.
settle_tray() {
  click_at 1000 740
  nap 0.2 # Wine's tray takes its grab back after the click on the desktop
}

# menu_key KEY: a key to the open tray menu, which must close it (an item's accelerator, or
# Escape). Under load Wine now and then loses a key to a menu: the key is given once more only when
# the menu is seen still open after it (a key the menu took closes it; a menu without that key
# stays open after the second as well), and the second try is logged.
menu_key() {
  local rc
  xdotool key "$1"
  wait_until 5 menu_closed
  rc=$?
  ((rc == 0)) && return 0
  ((rc == 3)) && return 3
  gui_say "# retry: the tray menu is still open after the key $1: once more"
  xdotool key "$1"
  wait_until 5 menu_closed
}

# tray_menu_choose KEY: opens the tray menu and chooses the item by its accelerator key.
tray_menu_choose() {
  tray_menu_open || {
    fail "tray menu did not open"
    return 1
  }
  menu_key "$1" || {
    fail "the tray menu stayed open after the key $1"
    xdotool key Escape
  }
  settle_tray
}

# The program's Windows pid, its main window, its controls (GUI_FORM, GUI_PID, ctl NAME).
# shellcheck disable=SC2120 # the scenarios may pass a timeout; lib.sh itself passes none
gui_attach() {
  GUI_FORM=$(gui_form "${1:-30000}") || die "main window TForm1 \"Dormil\" not created"
  GUI_PID=$(info "$GUI_FORM" pid)
  # shellcheck disable=SC2034 # read by the scenarios
  GUI_APP=$(probe find --class DormilApp --pid "$GUI_PID") || GUI_APP=""
}

# ctl_in NAME: the hwnd of the control NAME of the control table, into CTL, without a subshell;
# the probe's status (tri-state; on 3 CTL holds "<could not tell: WHY>").
ctl_in() {
  local name id rest
  id=""
  while IFS=$'\t' read -r name rest; do
    if [[ "$name" == "$1" ]]; then
      id=${rest%%$'\t'*}
      break
    fi
  done <"$GUI_SRC/controls.tsv"
  probe_in child "$GUI_FORM" "$id"
  local rc=$?
  CTL=$GUI_TEXT
  return "$rc"
}

# ctl NAME: the hwnd of the control NAME, printed; status as ctl_in.
ctl() {
  ctl_in "$1"
  local rc=$?
  printf '%s' "$GUI_ANSWER"
  return "$rc"
}

# ctl_text_in NAME: the text of a control, into CTL_TEXT, without a subshell; the probe's status
# (tri-state; on 3 CTL_TEXT holds "<could not tell: WHY>").
ctl_text_in() {
  ctl_in "$1"
  probe_in text "$CTL"
  local rc=$?
  CTL_TEXT=$GUI_TEXT
  return "$rc"
}

# ctl_text NAME: the text of a control, printed; status as ctl_text_in.
ctl_text() {
  ctl_text_in "$1"
  local rc=$?
  printf '%s' "$GUI_ANSWER"
  return "$rc"
}

# click_ctl NAME: a real click in the middle of a control. Fails, and clicks nothing, when the
# control or its place cannot be read.
click_ctl() {
  local l t r b
  ctl_in "$1" || {
    fail "no control $1"
    return 1
  }
  info_in "$CTL" rect || {
    fail "could not tell where control $1 is: $FIELD"
    return 1
  }
  IFS=, read -r l t r b <<<"$FIELD"
  click_at $(((l + r) / 2)) $(((t + b) / 2))
}

# state_in: what the window shows and what Windows says, as "Screensaver is: ON/1" (StaticText2
# and the screensaver's active state), into GUI_STATE, without a subshell. A part that could not
# be read shows as "<could not tell: WHY>": no comparison takes it for a state. Status 0.
state_in() {
  ctl_text_in StaticText2
  GUI_STATE=$CTL_TEXT/
  probe_in spi get-active
  GUI_STATE+=$GUI_TEXT
}

# secure_in: the value ScreenSaverIsSecure as `probe reg get` gives it, its tabs made spaces
# ("REG_SZ 1", "missing"), into GUI_SECURE, without a subshell; the probe's status (on 3
# GUI_SECURE holds "<could not tell: WHY>").
secure_in() {
  probe_in reg get ScreenSaverIsSecure
  local rc=$?
  # shellcheck disable=SC2034 # read by the scenarios
  GUI_SECURE=${GUI_TEXT//$'\t'/ }
  return "$rc"
}

# The program's visible top-level windows (tips excluded when they are hidden).
visible_windows() { probe windows --pid "$GUI_PID" --visible; }

# msgbox_expect WHAT CAPTION TEXT ICON: waits for the program's message box, checks it, and
# presses OK. ICON is 1 for the error icon, 0 for none.
msgbox_expect() {
  local what=$1 out
  probe_in msgbox --pid "$GUI_PID" --timeout 10000 || {
    fail "$what: no message box"
    return 1
  }
  out=$GUI_TEXT
  field_value caption "$out"
  expect_eq "$what: caption" "$FIELD" "$2"
  field_value text "$out"
  expect_eq "$what: text" "$FIELD" "$3"
  field_value icon "$out"
  expect_eq "$what: icon shown" "$FIELD" "$4"
  field_value buttons "$out"
  expect_eq "$what: buttons" "$FIELD" "OK"
  if [[ "$4" == 0 ]]; then
    # The simple message dialog is centred on the screen.
    local l t r b w h
    field_value rect "$out"
    IFS=, read -r l t r b <<<"$FIELD"
    field_value screen "$out"
    IFS=x read -r w h <<<"$FIELD"
    expect_true "$what: centred on the screen ($l,$t,$r,$b in ${w}x$h)" \
      test $(((l + r - w) / 2)) -ge -2 -a $(((l + r - w) / 2)) -le 2 \
      -a $(((t + b - h) / 2)) -ge -2 -a $(((t + b - h) / 2)) -le 2
  fi
  local box
  field_value hwnd "$out"
  box=$FIELD
  [[ -n "${5:-}" ]] && screenshot "$5"
  probe press "$box" OK
  wait_until 5 not_ probe msgbox --pid "$GUI_PID" >/dev/null || fail "$what: box not dismissed"
}

# verb ARG...: "PROGRAM ARG..." (the command line's verbs) run to its end, 60 s at most; its exit
# status in VERB_RC ("none" when it did not end in time).
verb() {
  local pid
  (cd "$GUI_WORK" && exec wine "$GUI_EXE" "$@") >>"$GUI_WORK/verbs.out" 2>&1 &
  pid=$!
  VERB_RC=none
  if wait_until 60 eval '! kill -0 "$pid" 2>/dev/null'; then
    wait "$pid"
    VERB_RC=$?
  else
    kill "$pid" 2>/dev/null
  fi
  note "$* ended with status $VERB_RC"
}

# expect_exit WHAT DEADLINE_S: the program ends within DEADLINE_S seconds of now (the act that
# ends it has just been given), with status 0, and took its icon out of the notification area
# itself while it ran (icon_deleted).
expect_exit() {
  expect_true "$1: the program ends within ${2}s" gui_wait_exit "$2"
  expect_eq "$1: exit status" "${GUI_PROG_RC:-none}" 0
  expect_true "$1: NIM_DELETE while it ran, then no icon in the tray" icon_deleted
}

# Ends the program through its message loop (WM_QUIT posted to the main window). The program must
# still run and the post must be taken: an end that came before it is no end by WM_QUIT.
gui_quit() {
  if ! gui_running; then
    fail "the program had ended before WM_QUIT was posted"
    return 1
  fi
  probe post "$GUI_FORM" 0x12 0 0 >/dev/null || {
    fail "WM_QUIT could not be posted to the main window (status $?)"
    return 1
  }
  gui_wait_exit 15 || fail "program did not end after WM_QUIT"
}

# ---------------------------------------------------------------- tips
#
# Every hover for a tip goes through hover_tip (or hover and visible_tip): one approach, one
# wait, no second try. A hover that shows no tip fails its check.

# visible_tip [PID]: the text of the visible tip (of PID's windows; any process when no PID is
# given, as the tray's tips are Wine's own): tri-state.
visible_tip() { visible_tooltip 0 "${1:-}"; }

# tray_notice: the text of the notification (a balloon tooltip of Wine's tray) shown now; status
# 1 when none shows, 3 could not tell.
tray_notice() { visible_tooltip 1 ""; }

# visible_tooltip_in BALLOON [PID]: the text of the first visible tooltip window with (1) or
# without (0) the balloon style (TTS_BALLOON, 0x40: the notifications of the tray), into GUI_TIP
# (empty unless the status is 0), without a subshell; status as above.
visible_tooltip_in() {
  local out rc text style balloon
  GUI_TIP=""
  probe_in windows --class tooltips_class32 --visible ${2:+--pid "$2"}
  rc=$?
  out=$GUI_TEXT
  ((rc == 3)) && return 3
  while IFS=$'\t' read -r _ _ text _ _ style _; do
    [[ -n "$text" && "$style" =~ ^0x[0-9a-fA-F]+$ ]] || continue
    balloon=$(((16#${style#0x} & 0x40) != 0))
    if ((balloon == ($1 != 0))); then
      GUI_TIP=$text
      return 0
    fi
  done <<<"$out"
  return 1
}

# visible_tooltip BALLOON [PID]: the same text printed (nothing unless the status is 0).
visible_tooltip() {
  visible_tooltip_in "$@" || return $?
  printf '%s\n' "$GUI_TIP"
}

# hover X Y: the pointer comes in from outside and rests on X,Y, as a hand would.
hover() {
  move_to 600 700
  nap 0.3 # Wine's tooltips: away long enough that the next rest counts as a new hover
  move_to "$1" "$2"
  nap 0.2 # Wine's tooltips: a second, small move after the pointer came in starts the tip's timer
  move_to $(($1 + 1)) "$2"
}

# tip_away [PID]: moves the pointer away and waits for the tip to go (the next hover starts
# from no tip).
tip_away() {
  move_to 600 700
  wait_until 5 not_ visible_tip "${1:-}" >/dev/null || gui_say "# a tip is still shown"
}

# hover_tip X Y [PID]: hovers over X,Y and waits up to GUI_TIP_S (6) seconds for a tip; prints
# its text. Status 0 a tip showed, 1 none showed in that time (no proof that there is none: a
# check of "no tip" needs an ordering point of its own), 3 could not tell (the text says so).
# GUI_TIP_SHOT=NAME: a screenshot while the tip shows.
hover_tip() {
  local tip="" rc pid=${3:-}
  hover "$1" "$2"
  wait_until "$GUI_TIP_S" visible_tooltip_in 0 "$pid"
  rc=$?
  tip=$GUI_TIP
  ((rc == 3)) && tip="<could not tell: the visible tips>"
  if ((rc == 0)) && [[ -n "${GUI_TIP_SHOT:-}" ]]; then screenshot "$GUI_TIP_SHOT" >&"$GUI_OUT"; fi
  tip_away "${3:-}"
  echo "$tip"
  return "$rc"
}

# The tip shown while the pointer rests on the tray icon (empty when none showed).
tray_tip() {
  local x y
  tray_icon_point_in || return 1
  x=$GUI_TRAY_X
  y=$GUI_TRAY_Y
  hover_tip "$x" "$((y + 1))"
}

# Share of clearly yellow pixels (in percent) in the tray's first icon, from a screenshot: the
# paused picture's two bars.
tray_icon_yellow_percent() {
  local id
  id=$(tray_xwin) || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "20x20+$((X + 2))+$((Y + 2))" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '{ n++; if ($1 > 170 && $2 > 170 && $3 < 90) yellow++ }
         END { printf "%d\n", n ? 100 * yellow / n : 0 }'
}

# Share of clearly red pixels (in percent) in the tray's first icon, from a screenshot.
tray_icon_red_percent() {
  local id
  id=$(tray_xwin) || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  # txt: lines read "x,y: (r,g,b...)  #RRGGBB  name".
  import -window root -crop "20x20+$((X + 2))+$((Y + 2))" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '{ n++; if ($1 > 170 && $2 < 90 && $3 < 90) red++ }
         END { printf "%d\n", n ? 100 * red / n : 0 }'
}

# handler_count NAME: how often the test build logged that handler.
handler_count() { grep -ac "^handler $1\b" "$GUI_LOG"; }

# The tray menu's items as the test build logged them the last time it opened.
last_menu() { log_lines "menu " | tail -n1 | sed 's/^menu //'; }

# focus_form: a click on an empty spot of the main window (right of Label4, above Button3), so
# that keys go to it.
focus_form() {
  local o c
  probe_in info "$GUI_FORM"
  field_value client_origin "$GUI_ANSWER"
  o=$FIELD
  field_value client "$GUI_ANSWER"
  c=$FIELD
  click_at $((${o%,*} + ${c%x*} - 8)) $((${o#*,} + ${c#*x} / 4))
}

# gui_focus_in: the control that has the keyboard focus in the program's thread, into GUI_FOCUS,
# without a subshell (tri-state; on 1 or 3 GUI_FOCUS holds the probe's text, on 3
# "<could not tell: WHY>").
gui_focus_in() {
  probe_in gui "$GUI_FORM" || {
    local rc=$?
    GUI_FOCUS=$GUI_TEXT
    return "$rc"
  }
  field_value focus "$GUI_ANSWER"
  GUI_FOCUS=$FIELD
}

# gui_focus: the control that has the focus, printed (nothing when the status is not 0).
gui_focus() {
  gui_focus_in || return $?
  printf '%s\n' "$GUI_FOCUS"
}

# focus_not HWND / focus_on HWND: tri-state. A main window that is gone has no focus to tell:
# 3, never a "no" that not_ would turn into a "yes".
focus_not() {
  gui_focus_in
  case $? in
    0) [[ "$GUI_FOCUS" != "$1" ]] ;;
    1)
      gui_say "# could not tell the focus: the window $GUI_FORM is gone"
      return 3
      ;;
    *) return 3 ;;
  esac
}
focus_on() { not_ focus_not "$1"; }

# tab_away PREFIX: presses Tab and waits until the focus has left the control it was on, whose
# handle it leaves in GUI_TAB_FROM. Fails, PREFIX before the message, when it cannot tell the
# focus or does not see it move.
tab_away() {
  GUI_TAB_FROM=""
  gui_focus_in || {
    fail "${1}could not tell the focus"
    return 1
  }
  GUI_TAB_FROM=$GUI_FOCUS
  xdotool key Tab
  wait_until 10 focus_not "$GUI_TAB_FROM" || {
    fail "${1}Tab did not move the focus from $GUI_TAB_FROM"
    return 1
  }
}

# lv_selected LIST INDEX: the list's item INDEX is selected (tri-state).
lv_selected() {
  probe_in lv "$1" || return $?
  awk -F'\t' -v i="$2" '$1 == i && $2 == 1 { found = 1 } END { exit !found }' <<<"$GUI_TEXT"
}

# lv_index LIST REGEX: the index of the list's item whose caption matches REGEX (awk), waiting up
# to 30 s for it (a walk may still stream the list in after the window opened). Status 1 when it
# never showed, 3 when the list could not be read at the end.
lv_index() {
  local found="" rc=1
  local end=$((SECONDS + 30))
  while ((SECONDS <= end)); do
    probe_in lv "$1"
    rc=$?
    if ((rc == 0)); then
      found=$(awk -F'\t' -v p="$2" '$3 ~ p { print $1; exit }' <<<"$GUI_TEXT")
      [[ -n "$found" ]] && break
    fi
    nap 0.2 # poll interval: the wait itself ends on the condition or the deadline
  done
  if [[ -n "$found" ]]; then
    echo "$found"
    return 0
  fi
  ((rc == 3)) && return 3
  return 1
}

# lv_select_for_keys LIST INDEX: item INDEX selected and the list focused, for keys such as F2.
# A click on the label of an item that is already selected also starts the list view's own
# in-place edit after the double-click time; under load that timer fired after Return had
# ended F2's edit and opened a second one. So an item already selected gets the focus from the
# keyboard instead, one Tab at a time, each move seen before the next; another item is clicked.
lv_select_for_keys() {
  local lv=$1 index=$2 rc i l t b
  lv_selected "$lv" "$index"
  rc=$?
  if ((rc == 1)); then
    IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" "$index")"
    click_at $((l + 10)) $(((t + b) / 2))
    wait_until 10 lv_selected "$lv" "$index" || {
      fail "list item $index was not selected"
      return 1
    }
    return 0
  fi
  ((rc == 0)) || {
    fail "could not tell whether list item $index is selected"
    return 1
  }
  for ((i = 0; i < 20; i++)); do
    focus_on "$lv" && return 0
    tab_away "" || return 1
  done
  fail "Tab did not bring the focus to the list"
  return 1
}

# sync_keys: an ordering point for input to the shown window. Tab moves the focus to the next
# control and Shift+Tab brings it back; once both moves are seen, every input given before them
# has been handled (input is handled in order). Fails when the program does not show them.
sync_keys() {
  local before
  tab_away "ordering point: " || return 1
  before=$GUI_TAB_FROM
  xdotool key shift+Tab
  wait_until 10 focus_on "$before" || {
    fail "ordering point: Shift+Tab did not bring the focus back to $before"
    return 1
  }
}

# set_edit TEXT: replaces the text of Edit1 by typing (empty: Backspace over everything), and
# waits until the program has handled the keys.
set_edit() {
  click_ctl Edit1
  xdotool key End shift+Home BackSpace
  [[ -n "$1" ]] && xdotool type --delay 40 "$1"
  sync_keys
}

# no_unexpected_box WHAT: fails (and dismisses it) when the program shows a message box, and
# when it could not tell; passes on a confirmed absence only.
no_unexpected_box() {
  local out rc
  probe_in msgbox --pid "$GUI_PID"
  rc=$?
  out=$GUI_TEXT
  case $rc in
    0)
      field_value text "$out"
      fail "$1: unexpected message box '$FIELD'"
      field_value hwnd "$out"
      probe press "$FIELD" OK
      ;;
    1) pass "$1: no message box" ;;
    *) fail "$1: could not tell whether a message box is shown: $out" ;;
  esac
}

# chord [MODIFIER...] KEY: presses the modifiers, then the key, and releases in the reverse
# order, so that the key's release still sees the modifiers held (`xdotool key alt+e` lets go of
# Alt first).
chord() {
  local args=() ups=() m
  local key=${*: -1}
  for m in "${@:1:$#-1}"; do
    args+=(keydown "$m")
    ups=(keyup "$m" "${ups[@]}")
  done
  xdotool "${args[@]}" keydown "$key" keyup "$key" "${ups[@]}"
}

# tray_start disabled|enabled: the program started with the screensaver switched off or on (and
# Lock Screen's value 0 when on), its tray icon shown and its thread in a message loop.
tray_start() {
  if [[ "$1" == enabled ]]; then
    probe spi set-active 1
    probe reg set-sz ScreenSaverIsSecure 0
  else
    probe spi set-active 0
  fi
  gui_start
  gui_attach
  wait_until 20 tray_present || die "no tray icon with the screensaver $1"
  gui_idle
}

# tray_menu_escape: closes the open tray menu with Escape; true when it closed.
tray_menu_escape() {
  menu_key Escape || return 1
  settle_tray
}

# holds_for SECONDS COMMAND...: the command succeeds at every poll through SECONDS from now (a
# state that must stay, where what could undo it is a timer, which no posted round trip covers).
# A check with it names the time. Status: 0, or the first failing poll's (1, or 3).
holds_for() {
  local end=$((SECONDS + $1)) rc
  shift
  while :; do
    "$@"
    rc=$?
    ((rc == 0)) || return "$rc"
    ((SECONDS >= end)) && return 0
    nap 0.2 # poll interval: the check is the state at every poll through the whole time
  done
}

# runs_on SECONDS: the program has not ended within SECONDS of now, for certain (its process is
# still there then). A check with it names the time: it denies an end within that time, no more
# (a program that ends later still passes it; its next act shows that it runs).
runs_on() {
  local end=$((SECONDS + $1))
  while ((SECONDS < end)); do
    gui_running || return 1
    nap 0.2 # poll interval: the check is the process there through the whole time
  done
  gui_running
}
