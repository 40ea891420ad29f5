#!/bin/bash
# "dormil.exe /exit" and the end of the session, on the shipped program: /exit with no copy
# running ends with status 0 and starts nothing; with a copy running during a pause it ends that
# copy as E&xit does (in time, its icon deleted, the screensaver on again), status 0; with the copy
# hung (its process stopped) it gives up with status 1 and leaves the copy running; WM_ENDSESSION
# (the session ends) takes the icon out of the notification area while the program runs on.
# usage: exit_command.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 190

exe_name=$(basename "$GUI_EXE")

# exit_command DEADLINE_S: "PROGRAM /exit", waited for up to DEADLINE_S seconds; its exit status
# in EXIT_RC ("none" when it did not end in time).
exit_command() {
  local pid
  (cd "$GUI_WORK" && exec wine "$GUI_EXE" /exit) >>"$GUI_WORK/exit.out" 2>&1 &
  pid=$!
  EXIT_RC=none
  if wait_until "$1" eval '! kill -0 "$pid" 2>/dev/null'; then
    wait "$pid"
    EXIT_RC=$?
  else
    kill "$pid" 2>/dev/null
  fi
  note "/exit ended with status $EXIT_RC"
}

# ---- no copy running
exit_command 30
expect_eq "/exit with no copy running: ends within 30 s, status" "$EXIT_RC" 0
expect_eq "/exit with no copy running: no copy runs" "$(probe_count procs "$exe_name")" 0

# ---- a copy running, during a pause: /exit ends it as E&xit does, and the pause is undone
tray_start enabled
pause_submenu_open || die "the pause submenu did not open"
menu_key 5 || fail "the menu did not close" # "For 1&5 minutes"
settle_tray
expect_true "paused: the screensaver is off" wait_until 10 eval 'probe_in spi get-active; [[ "$GUI_TEXT" == 0 ]]'
exit_command 30
expect_eq "/exit during a pause: ends within 30 s, status" "$EXIT_RC" 0
# /exit ends once the copy's instance has gone; its process ends right after.
expect_exit "/exit during a pause" 15
expect_eq "after /exit during a pause the screensaver is on" "$(probe spi get-active)" 1

# ---- a hung copy: its process stopped, it answers nothing
tray_start enabled
unix_pid=$GUI_PROG_PID
if grep -qa "$exe_name" "/proc/$unix_pid/cmdline"; then
  kill -STOP "$unix_pid"
  exit_command 60
  kill -CONT "$unix_pid"
  expect_eq "/exit with a hung copy: gives up within 60 s with status" "$EXIT_RC" 1
  answers() { probe ping "$GUI_FORM" 10000 >/dev/null; }
  expect_true "the hung copy still runs, and answers once it runs again" answers
else
  fail "pid $unix_pid is not $exe_name: $(tr '\0' ' ' <"/proc/$unix_pid/cmdline")"
fi

# ---- the session ends: WM_ENDSESSION (wParam TRUE, lParam 0) to the application window takes
# the icon out of the notification area; nothing else ends the program (Windows ends it after).
# (Only the session's end is driven here: ENDSESSION_CLOSEAPP is not.)
probe post "$GUI_APP" 0x16 1 0
expect_true "WM_ENDSESSION: NIM_DELETE, and no icon in the tray" wait_until 10 icon_deleted
# An end that WM_ENDSESSION would start (a timer, a message posted later) shows within 5 s; then
# WM_QUIT, posted to a program still running, ends it.
expect_true "WM_ENDSESSION: the program still runs 5 s later" runs_on 5
gui_quit
