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

note() { echo "# [$((SECONDS - GUI_T0))s] $*"; }

# ---------------------------------------------------------------- checks

pass() {
  GUI_CHECKS=$((GUI_CHECKS + 1))
  echo "ok - [$((SECONDS - GUI_T0))s] $*"
}

fail() {
  GUI_CHECKS=$((GUI_CHECKS + 1))
  GUI_FAILURES=$((GUI_FAILURES + 1))
  echo "not ok - [$((SECONDS - GUI_T0))s] $*"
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

# expect_true WHAT COMMAND...: the command succeeds.
expect_true() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# wait_until TIMEOUT_S COMMAND...: polls the command every 0.2 s until it succeeds.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  while ((SECONDS <= end)); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}

# ---------------------------------------------------------------- set-up and tear-down

gui_cleanup() {
  local rc=$?
  trap - EXIT TERM INT
  if [[ -n "$GUI_WATCHDOG_PID" ]]; then kill "$GUI_WATCHDOG_PID" 2>/dev/null; fi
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
  echo "# $GUI_CHECKS checks, $GUI_FAILURES failed, $((SECONDS - GUI_T0)) s"
  if ((GUI_FAILURES > 0)); then exit 1; fi
  exit "$rc"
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
  [[ -f "$GUI_EXE" ]] || die "program $GUI_EXE not built"
  [[ -f "$GUI_PROBE" ]] || die "probe $GUI_PROBE not built"
  rm -rf "$GUI_WORK"
  mkdir -p "$GUI_WORK/shots"
  GUI_SHOTS=$GUI_WORK/shots
  GUI_LOG=$GUI_WORK/test.log
  : >"$GUI_LOG"
  trap gui_cleanup EXIT
  trap 'fail "interrupted"; exit 1' TERM INT
  # Our own deadline, below CTest's, so that the trap still ends Xvfb and the wineserver.
  local main=$$
  (
    sleep "$limit" &
    sleeper=$!
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    wait "$sleeper" || exit 0
    echo "# scenario took longer than ${limit}s" >&2
    kill -TERM "$main"
  ) </dev/null >/dev/null &
  GUI_WATCHDOG_PID=$!

  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "$GUI_WORK/prefix.XXXXXX")
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64

  # Our own X server on a free display: Xvfb writes the number it took to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp ${GUI_XVFB_ARGS:-} 3>"$GUI_WORK/display" \
    >"$GUI_WORK/xvfb.log" 2>&1 &
  GUI_XVFB_PID=$!
  wait_until 20 test -s "$GUI_WORK/display" || die "Xvfb did not start"
  DISPLAY=":$(head -n1 "$GUI_WORK/display")"
  export DISPLAY
  note "display $DISPLAY, prefix $WINEPREFIX"

  wine wineboot --init >"$GUI_WORK/wineboot.log" 2>&1 || die "wineboot failed"
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$GUI_WORK/wineboot.log" 2>&1
  # GUI_NO_FONTS=1: a scenario that measures no layout saves the time.
  if [[ "${GUI_NO_FONTS:-0}" != 1 ]]; then
    "$GUI_SRC/../../tools/wine-fonts" >>"$GUI_WORK/wineboot.log" 2>&1 || die "cannot install the fonts"
  fi
  note "prefix ready"
}

# probe COMMAND ARGS...: runs the probe; its output without carriage returns, and its status.
# The probe's own statuses are 0, 1 and 2. Any other means it did not run through (Wine did not
# start it, or it crashed), and is noted on stderr with what the probe said there. A command that
# only looks is then run once more; one that acts is not, as it may have acted already.
probe() {
  local attempts=1 out rc err=$GUI_WORK/probe.last.err
  case "$1" in
    windows | find | procs | info | text | children | gui | lv | lvcolors | exists) attempts=2 ;;
  esac
  while :; do
    out=$(wine "$GUI_PROBE" "$@" 2>"$err")
    rc=$?
    cat "$err" >>"$GUI_WORK/probe.err"
    if ((rc > 2)); then
      echo "# probe $* ended with status $rc: $(tail -c 400 "$err" | tr '\n' ' ')" >&2
    fi
    if ((rc <= 2 || --attempts == 0)); then break; fi
    echo "# probe $*: once more" >&2
  done
  if [[ -n "$out" ]]; then printf '%s\n' "$out" | tr -d '\r'; fi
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

# gui_start [VAR=VALUE...]: starts the program in the background, with the test log.
gui_start() {
  (
    for kv in "$@"; do export "${kv?}"; done
    export DORMIL_TEST_LOG
    DORMIL_TEST_LOG=$(winpath "$GUI_LOG")
    cd "$GUI_WORK" && exec wine "$GUI_EXE"
  ) >"$GUI_WORK/program.out" 2>&1 &
  GUI_PROG_PID=$!
  note "program started, pid $GUI_PROG_PID"
}

gui_running() { [[ -n "$GUI_PROG_PID" ]] && kill -0 "$GUI_PROG_PID" 2>/dev/null; }

# gui_wait_exit TIMEOUT_S: waits for the program to end; its exit status in GUI_PROG_RC.
gui_wait_exit() {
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

# Key=value output of `probe info`/`msgbox`/`gui`: field NAME from stdin.
field() { sed -n "s/^$1=//p" | head -n1; }

# info HWND NAME: one field of `probe info`.
info() { probe info "$1" | field "$2"; }

visible() { [[ "$(info "$1" visible)" == 1 ]]; }
hidden() { [[ "$(info "$1" visible)" == 0 ]]; }

# ---------------------------------------------------------------- input and pictures

# move_to X Y: moves the pointer and waits until it is there (xdotool's --sync would wait for
# a motion that never comes when the pointer already stands there).
move_to() {
  # shellcheck disable=SC2034 # set by the eval
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  if [[ "$X" != "$1" || "$Y" != "$2" ]]; then
    xdotool mousemove --sync "$1" "$2"
  fi
}

# click_at X Y [BUTTON]: moves the pointer there and clicks.
click_at() {
  move_to "$1" "$2"
  sleep 0.1
  xdotool click "${3:-1}"
}

# screenshot NAME: the whole screen into the scenario's shots directory.
screenshot() {
  import -window root "$GUI_SHOTS/$1.png" 2>>"$GUI_WORK/import.err"
  note "screenshot $GUI_SHOTS/$1.png"
}

# screenshot_window NAME HWND: the window's client area (with no window manager running, X
# draws no frame around it).
screenshot_window() {
  local out o c
  out=$(probe info "$2")
  o=$(field client_origin <<<"$out")
  c=$(field client <<<"$out")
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

# The screen position 10 px into the tray window: over the first icon.
tray_icon_point() {
  local id
  id=$(tray_xwin) || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  # shellcheck disable=SC2153
  echo "$((X + 10)) $((Y + 10))"
}

# The Win32 window of the tray, and whether it holds an icon (a visible tray window).
tray_present() {
  local h
  h=$(probe find --text "Wine System Tray" --visible) || return 1
  [[ -n "$h" ]]
}

# Lines of the program's test log that start with WORD.
log_lines() { grep -a "^$1" "$GUI_LOG" | tr -d '\r'; }

# The open tray menu (a visible popup-menu window of the program), if any.
menu_window() { probe find --class "#32768" --visible ${GUI_PID:+--pid "$GUI_PID"} "$@"; }
menu_closed() { ! menu_window >/dev/null; }

# tray_click BUTTON [REPEAT]: real clicks on the first icon of the tray.
tray_click() {
  local x y
  read -r x y < <(tray_icon_point) || return 1
  # The pointer comes in from outside: after a menu has closed, Wine drops the first click on
  # the tray when the pointer has not moved since.
  move_to $((x + 40)) $((y + 40))
  sleep 0.1
  move_to "$x" "$y"
  sleep 0.2
  xdotool click --repeat "${2:-1}" --delay 80 "$1"
}

# tray_menu_open: a right click on the icon; waits for the menu. Wine's tray now and then loses
# a click that reaches it right after another window (a tip, a menu) went away; the program
# cannot see such a click, so one more click is given before the menu counts as not opening.
tray_menu_open() {
  local try
  for try in 1 2; do
    tray_click 3 || return 1
    menu_window --timeout 5000 >/dev/null && return 0
    note "no menu after right click $try"
    settle_tray
  done
  return 1
}

# After a menu has closed, Wine's tray drops the next click on it; a click on the empty desktop
# in between does not reach the program and avoids that.
settle_tray() {
  click_at 1000 740
  sleep 0.2
}

# tray_menu_choose KEY: opens the tray menu and chooses the item by its accelerator key.
tray_menu_choose() {
  tray_menu_open || {
    fail "tray menu did not open"
    return 1
  }
  xdotool key "$1"
  wait_until 5 menu_closed
  settle_tray
}

# The program's Windows pid, its main window, its controls (GUI_FORM, GUI_PID, ctl NAME).
gui_attach() {
  GUI_FORM=$(gui_form "${1:-30000}") || die "main window TForm1 \"Dormil\" not created"
  GUI_PID=$(info "$GUI_FORM" pid)
  # shellcheck disable=SC2034 # read by the scenarios
  GUI_APP=$(probe find --class DormilApp --pid "$GUI_PID") || GUI_APP=""
}

# ctl NAME: the hwnd of the control NAME of the control table.
ctl() {
  local id
  id=$(awk -F'\t' -v n="$1" '$1 == n { print $2 }' "$GUI_SRC/controls.tsv")
  probe child "$GUI_FORM" "$id"
}

# ctl_text NAME: the text of a control.
ctl_text() { probe text "$(ctl "$1")"; }

# click_ctl NAME: a real click in the middle of a control.
click_ctl() {
  local h rect l t r b
  h=$(ctl "$1") || {
    fail "no control $1"
    return 1
  }
  rect=$(info "$h" rect)
  IFS=, read -r l t r b <<<"$rect"
  click_at $(((l + r) / 2)) $(((t + b) / 2))
}

# The program's visible top-level windows (tips excluded when they are hidden).
visible_windows() { probe windows --pid "$GUI_PID" --visible; }

# msgbox_expect WHAT CAPTION TEXT ICON: waits for the program's message box, checks it, and
# presses OK. ICON is 1 for the error icon, 0 for none.
msgbox_expect() {
  local what=$1 out
  out=$(probe msgbox --pid "$GUI_PID" --timeout 10000) || {
    fail "$what: no message box"
    return 1
  }
  expect_eq "$what: caption" "$(field caption <<<"$out")" "$2"
  expect_eq "$what: text" "$(field text <<<"$out")" "$3"
  expect_eq "$what: icon shown" "$(field icon <<<"$out")" "$4"
  expect_eq "$what: buttons" "$(field buttons <<<"$out")" "OK"
  if [[ "$4" == 0 ]]; then
    # The simple message dialog is centred on the screen.
    local l t r b w h
    IFS=, read -r l t r b <<<"$(field rect <<<"$out")"
    IFS=x read -r w h <<<"$(field screen <<<"$out")"
    expect_true "$what: centred on the screen ($l,$t,$r,$b in ${w}x$h)" \
      test $(((l + r - w) / 2)) -ge -2 -a $(((l + r - w) / 2)) -le 2 \
      -a $(((t + b - h) / 2)) -ge -2 -a $(((t + b - h) / 2)) -le 2
  fi
  local box
  box=$(field hwnd <<<"$out")
  [[ -n "${5:-}" ]] && screenshot "$5"
  probe press "$box" OK
  wait_until 5 eval "! probe msgbox --pid $GUI_PID >/dev/null" || fail "$what: box not dismissed"
}

# Ends the program through its message loop (WM_QUIT posted to the main window).
gui_quit() {
  probe post "$GUI_FORM" 0x12 0 0
  gui_wait_exit 15 || fail "program did not end after WM_QUIT"
}

# The tip shown while the pointer rests on the tray icon (empty when none shows). The pointer
# comes in from outside and moves a little over the icon, as a hand would.
tray_tip() {
  local x y tip="" attempt
  read -r x y < <(tray_icon_point) || return 1
  for attempt in 1 2; do
    move_to 600 700
    sleep 0.3
    move_to "$x" "$y"
    sleep 0.2
    move_to $((x + attempt)) $((y + 1))
    if wait_until 4 eval 'tip=$(probe windows --class tooltips_class32 --visible | cut -f3 | grep . | head -n1); [[ -n "$tip" ]]'; then
      break
    fi
  done
  move_to 600 700
  wait_until 3 eval '! probe find --class tooltips_class32 --visible >/dev/null'
  echo "$tip"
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
  local out o c
  out=$(probe info "$GUI_FORM")
  o=$(field client_origin <<<"$out")
  c=$(field client <<<"$out")
  click_at $((${o%,*} + ${c%x*} - 8)) $((${o#*,} + ${c#*x} / 4))
}

# set_edit TEXT: replaces the text of Edit1 by typing (empty: Backspace over everything).
set_edit() {
  click_ctl Edit1
  xdotool key End shift+Home BackSpace
  [[ -n "$1" ]] && xdotool type --delay 40 "$1"
  sleep 0.2
}

# no_unexpected_box WHAT: fails (and dismisses it) when the program shows a message box.
no_unexpected_box() {
  local out
  if out=$(probe msgbox --pid "$GUI_PID"); then
    fail "$1: unexpected message box '$(field text <<<"$out")'"
    probe press "$(field hwnd <<<"$out")" OK
  else
    pass "$1: no message box"
  fi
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

# tray_menu_escape: closes the open tray menu with Escape; true when it closed.
tray_menu_escape() {
  xdotool key Escape
  wait_until 5 menu_closed || return 1
  settle_tray
}

# stays_running SECONDS: the program is still running after that long.
stays_running() { ! wait_until "$1" eval '! gui_running'; }
