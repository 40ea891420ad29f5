#!/bin/bash
# One Dormil per session: a second start shows the running program's window, as "&Open" does,
# and ends with exit status 0, leaving one process, one tray icon and every setting as it was;
# again while the window is shown; and with the first program hung (stopped), the second start
# still ends, after its wait of at most 2 s. The handlers the second starts run are read from
# the test build's log in single_instance_log.sh.
# usage: single_instance.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 170

exe_name=$(basename "$GUI_EXE")
probe spi set-active 1
probe spi set-timeout 420
probe reg set-sz ScreenSaverIsSecure 0
probe reg set-sz SCRNSAVE.EXE 'C:\windows\kept.scr'
settings() {
  printf '%s|%s|%s|%s' "$(probe spi get-active)" "$(probe spi get-timeout)" \
    "$(probe reg get ScreenSaverIsSecure | tr '\t' ' ')" "$(probe reg get SCRNSAVE.EXE | tr '\t' ' ')"
}
before=$(settings)

gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
tray_width() {
  local id
  id=$(tray_xwin) || return 1
  xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p'
}
one_icon_width=$(tray_width)
note "tray window ${one_icon_width}px wide with one icon"
expect_eq "window hidden at start" "$(info "$GUI_FORM" visible)" 0

# second_start LABEL: runs the program again in the foreground; its exit status and its time in
# ms in SECOND_RC and SECOND_MS.
second_start() {
  local t0 t1
  t0=$(date +%s%N)
  (cd "$GUI_WORK" && exec wine "$GUI_EXE") >>"$GUI_WORK/second.out" 2>&1
  SECOND_RC=$?
  t1=$(date +%s%N)
  SECOND_MS=$(((t1 - t0) / 1000000))
  note "$1: second start ended with $SECOND_RC after ${SECOND_MS} ms"
}

# What must hold after every second start.
one_of_everything() {
  expect_eq "$1: one process" "$(probe_count procs "$exe_name")" 1
  expect_eq "$1: one tray icon window" "$(probe_count windows --class DormilTrayIcon)" 1
  expect_eq "$1: tray as wide as with one icon" "$(tray_width)" "$one_icon_width"
  expect_eq "$1: one main window" "$(probe_count windows --class TForm1)" 1
  expect_eq "$1: settings unchanged" "$(settings)" "$before"
}

# While hidden, the screensaver is changed and a screensaver file added, from outside: showing
# the window (FormShow) names the current screensaver and walks the list afresh.
# shellcheck disable=SC2034 # read by the eval below
lv=$(ctl ListView1)
label7() { ctl_text Label7; }
expect_eq "Label7 names the screensaver at start" "$(label7)" "kept.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\shown.scr'
: >"$(gui_windir)/Later.scr"
before=$(settings)

second_start "while hidden"
expect_eq "second start while hidden: exit status" "$SECOND_RC" 0
expect_true "second start shows the window" wait_until 10 visible "$GUI_FORM"
expect_true "shown as &Open does: FormShow names the current screensaver" \
  wait_until 10 eval '[[ "$(label7)" == shown.scr ]]'
expect_true "shown as &Open does: FormShow walks the list afresh" \
  wait_until 30 eval '[[ "$(probe lv "$lv" | cut -f3)" == "C:\windows\Later.scr" ]]'
one_of_everything "after the second start"
screenshot second-start-window

# While shown, the screensaver is changed again: a second start must not run FormShow, so
# Label7 keeps the name it showed. The show request is posted in the program before the second
# start ends, and a posted message is handled before later input: Tab and Shift+Tab are the
# ordering point.
probe reg set-sz SCRNSAVE.EXE 'C:\windows\later.scr'
before=$(settings)
second_start "while shown"
expect_eq "second start while shown: exit status" "$SECOND_RC" 0
sync_keys
expect_eq "second start while shown: FormShow did not run (Label7 as before)" "$(label7)" \
  "shown.scr"
expect_eq "window still shown" "$(info "$GUI_FORM" visible)" 1
one_of_everything "after the third start"
normal_ms=$SECOND_MS

# A hung first program: its Unix process stopped. The second start must still end.
focus_form
xdotool key alt+F4
wait_until 10 hidden "$GUI_FORM" || fail "window not hidden before the hang"
unix_pid=$GUI_PROG_PID
if grep -qa "$exe_name" "/proc/$unix_pid/cmdline"; then
  kill -STOP "$unix_pid"
  # The second start in the background, so that one that waits for the hung program (which
  # never answers while stopped) is seen not to end. Its own wait is at most 2 s (unit tests pin
  # it); 30 s leaves Wine's start of a process all the time a loaded machine takes.
  (cd "$GUI_WORK" && exec wine "$GUI_EXE") >>"$GUI_WORK/second.out" 2>&1 &
  second_pid=$!
  t0=$(date +%s%N)
  if wait_until 30 eval '! kill -0 "$second_pid" 2>/dev/null'; then
    wait "$second_pid"
    SECOND_RC=$?
    note "second start with the first stopped ended with $SECOND_RC after $((($(date +%s%N) - t0) / 1000000)) ms (a normal one: ${normal_ms} ms)"
    kill -CONT "$unix_pid"
    expect_eq "second start with a hung first one: ends within 30 s, exit status" "$SECOND_RC" 0
  else
    kill -CONT "$unix_pid"
    fail "second start with a hung first one did not end within 30 s"
    wait "$second_pid"
  fi
  expect_eq "after the hang: one process" "$(probe_count procs "$exe_name")" 1
else
  fail "pid $unix_pid is not $exe_name: $(tr '\0' ' ' <"/proc/$unix_pid/cmdline")"
fi

expect_true "first program still answers" wait_until 10 eval 'probe text "$GUI_FORM" >/dev/null'
gui_quit
expect_eq "exit status of the first program" "${GUI_PROG_RC:-none}" 0
expect_true "NIM_DELETE while it ran, then no icon in the tray" icon_deleted
