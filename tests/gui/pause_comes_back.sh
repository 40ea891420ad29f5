#!/bin/bash
# A pause always comes back: the program is paused (the screensaver off), then ended in each of
# the ways that do not go through its own menu, and once it has gone the screensaver is active
# again: a WM_QUIT posted from outside; Restart Manager (WM_QUERYENDSESSION answered TRUE, then
# WM_ENDSESSION with ENDSESSION_CLOSEAPP); "dormil.exe /exit" (the installer's). A logoff's
# WM_ENDSESSION (without ENDSESSION_CLOSEAPP) switches it back on before the process is ended
# with the session. On the shipped program: what Windows says is read by the probe.
# usage: pause_comes_back.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lock_lib.sh
source "$(dirname "$0")/lock_lib.sh"
gui_init "$1" "$2" "$3" 200

readonly ENDSESSION_CLOSEAPP=0x1

# started_and_paused WHAT: the program started with the screensaver on, then paused.
started_and_paused() {
  probe spi set-active 1
  gui_start
  gui_attach
  wait_until 30 tray_present || die "$1: no tray icon"
  gui_idle
  pause_30 || fail "$1: the pause did not switch the screensaver off"
}

# ended_and_back WHAT: the program ends, and the screensaver is on again.
ended_and_back() {
  expect_true "$1: the program ends" gui_wait_exit 20
  expect_eq "$1: exit status" "${GUI_PROG_RC:-none}" 0
  expect_eq "$1: the screensaver is on again once the program has gone" "$(spi_active)" 1
}

# ---- WM_QUIT from outside
started_and_paused "WM_QUIT"
probe post "$GUI_FORM" 0x12 0 0
ended_and_back "WM_QUIT"

# ---- Restart Manager: every top-level window of the program is asked, then told
started_and_paused "Restart Manager"
mapfile -t tops < <(probe windows --pid "$GUI_PID" | cut -f1)
note "the program's top-level windows: ${tops[*]}"
answers=""
for w in "${tops[@]}"; do
  answers+=$(probe send "$w" 0x11 0 "$ENDSESSION_CLOSEAPP")" " # WM_QUERYENDSESSION
done
expect_eq "Restart Manager: every window agrees to close" "$answers" "$(printf '1 %.0s' "${tops[@]}")"
expect_eq "Restart Manager: still paused after the question" "$(spi_active)" 0
for w in "${tops[@]}"; do
  probe post "$w" 0x16 1 "$ENDSESSION_CLOSEAPP" # WM_ENDSESSION
done
ended_and_back "Restart Manager"

# ---- "/exit"
started_and_paused "/exit"
exit_command
expect_eq "/exit: its status" "$EXIT_RC" 0
ended_and_back "/exit"

# ---- a logoff: the program only hides its icon (the session ends it), with the pause undone
started_and_paused "logoff"
probe send "$GUI_APP" 0x16 1 0 >/dev/null # WM_ENDSESSION, the session ends
expect_true "logoff: the screensaver is on again" wait_until 10 spi_active_is 1
# The icon taken out by the program itself while it runs (its NIM_DELETE in Wine's trace; the
# tray empties by itself when the process ends), and no end of its own within 5 s.
expect_true "logoff: the icon is taken out (NIM_DELETE)" wait_until 10 icon_deleted
expect_true "logoff: the program still runs 5 s later" runs_on 5
gui_quit
