#!/bin/bash
# A click on the tray icon locks the computer wherever no screensaver can be seen to start with its
# password: none chosen (SCRNSAVE.EXE absent), a SCRNSAVE.EXE that names a text file, the
# screensaver switched off, and during a pause. Wine takes no session password flag
# (SPI_SETSCREENSAVESECURE) and starts no screensaver, so here a chosen screensaver file locks
# too. Wine's LockWorkStation locks nothing (it refuses, and the program shows its error box): the
# call is seen from outside in Wine's relay trace, limited to that one function (RelayInclude), on
# the shipped program with no hook of its own.
# usage: lock_click.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lock_lib.sh
source "$(dirname "$0")/lock_lib.sh"
gui_init "$1" "$2" "$3" 180

: >"$(gui_windir)/Top.scr" # a screensaver file that exists
probe spi set-active 1
probe reg del SCRNSAVE.EXE
probe reg set-sz ScreenSaverIsSecure 0
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.LockWorkStation /f \
  >"$GUI_WORK/reg-add.out" 2>&1 || die "cannot limit the relay trace to LockWorkStation"

# The program's stderr (program.out) carries the trace.
gui_start WINEDEBUG=+relay
gui_attach
wait_until 30 tray_present || die "no tray icon"
gui_idle

locks() { grep -ac 'Call user32.LockWorkStation()' "$GUI_WORK/program.out"; }
locks_above() { (($(locks) > $1)); }
# ScreenSaverIsSecure as "REG_SZ 1" (secure_in, lib.sh), printed; the probe's status.
secure() {
  secure_in
  local rc=$?
  printf '%s\n' "$GUI_SECURE"
  return "$rc"
}

# click_locks WHAT: a click on the icon calls LockWorkStation; Wine refuses it and the program
# says so in its error box, which is dismissed.
click_locks() {
  local before out
  before=$(locks)
  settle_tray
  expect_true "$1: the click locks (LockWorkStation called)" tray_left_click 1 10 locks_above "$before"
  out=$(probe msgbox --pid "$GUI_PID" --timeout 10000) || {
    fail "$1: no error box for the refused lock"
    return
  }
  expect_eq "$1: the refusal is shown" "$(field text <<<"$out")" \
    "Windows did not lock the computer (error 120)"
  expect_eq "$1: as an error" "$(field icon <<<"$out")" 1
  probe press "$(field hwnd <<<"$out")" OK
  wait_until 5 not_ probe msgbox --pid "$GUI_PID" >/dev/null || fail "$1: box not dismissed"
  expect_eq "$1: exactly one call" "$(locks)" $((before + 1))
}

# ---- no screensaver chosen
expect_eq "none chosen: the tip promises the lock" "$(tray_tip)" "Click to lock the computer"
click_locks "SCRNSAVE.EXE absent"
expect_eq "SCRNSAVE.EXE absent: the lock still sets the password flag" "$(secure)" "REG_SZ 1"

# ---- a screensaver file chosen: the click sets the password flag, and since Wine cannot make the
# session ask for the password, it locks rather than start a screensaver that might not ask.
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe reg set-sz ScreenSaverIsSecure 0
click_locks "a screensaver chosen, no session password flag"
expect_eq "a screensaver chosen: the click sets the password flag" "$(secure)" "REG_SZ 1"

# ---- a SCRNSAVE.EXE that names a text file: no screensaver can start from it, and the click locks
printf 'not a program\r\n' >"$(gui_windir)/notes.txt"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\notes.txt'
click_locks "SCRNSAVE.EXE naming a text file"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'

# ---- switched off (from outside, the file still chosen)
probe spi set-active 0
click_locks "switched off"
probe spi set-active 1

# ---- during a pause
pause_30 || fail "the pause did not switch the screensaver off"
click_locks "paused"
expect_eq "paused: the lock leaves the pause running" "$(spi_active)" 0

tray_menu_choose x
expect_true "E&xit ends the program" gui_wait_exit 15
expect_eq "E&xit during the pause: the screensaver is on again" "$(spi_active)" 1
