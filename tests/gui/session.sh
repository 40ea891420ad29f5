#!/bin/bash
# One user's whole session with the real program (no test hooks), from start to "E&xit":
# start with the screensaver off, read the tip, switch it on from the tray menu, open the
# window with a double click, set a timeout, pick a screensaver, run it without the lock, lock
# from the keyboard, close the window, and leave through the tray menu.
# usage: session.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 170

gui_prepare_windir
probe spi set-active 0
probe spi set-timeout 900
probe reg set-sz ScreenSaverIsSecure 0
# One chosen already. Wine starts no screensaver and takes no session password flag, so a click
# (Lock) locks the computer, which Wine refuses with the error box (lock_click.sh).
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
# ScreenSaverIsSecure as "REG_SZ 1" (secure_in, lib.sh), printed; the probe's status.
secure() {
  secure_in
  local rc=$?
  printf '%s\n' "$GUI_SECURE"
  return "$rc"
}

gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
gui_idle
expect_eq "nothing shown at start" "$(visible_windows | cut -f2 | tr '\n' ' ')" ""
expect_eq "tip while off" "$(tray_tip)" "Right click to enable screensaver"

tray_menu_choose e
expect_true "tray menu switches the screensaver on" \
  wait_until 5 eval 'probe_in spi get-active; [[ "$GUI_TEXT" == 1 ]]'
expect_eq "tip while on" "$(tray_tip)" "Click to turn screensaver on"

expect_true "double click opens the window" tray_left_click 2 10 visible "$GUI_FORM"
msgbox_expect "the click of the double click locks: Wine refuses" "Tavren 2" \
  "Windows did not lock the computer (error 120)" 1
expect_eq "the click of the double click locked (secure 0 -> 1)" "$(secure)" "REG_SZ 1"
expect_eq "timeout shown" "$(ctl_text StaticText1)" "15"
expect_eq "state shown" "$(ctl_text StaticText2)" "Screensaver is: ON"
expect_eq "the current screensaver" "$(ctl_text Label7)" "Top.scr"

set_edit 10
click_ctl Button1
sync_keys
expect_eq "timeout set to 10 minutes" "$(probe spi get-timeout)" 600
expect_eq "timeout shown after Set" "$(ctl_text StaticText1)" "10"

lv=$(ctl ListView1)
i=$(lv_index "$lv" 'inner\.SCR$') || fail "no list item inner.SCR"
IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" "$i")"
click_at $((l + 10)) $(((t + b) / 2))
click_ctl Button4
sync_keys
expect_eq "screensaver changed" "$(probe reg get SCRNSAVE.EXE)" \
  "REG_SZ	C:\\windows\\savers\\nested\\inner.SCR"
expect_eq "its name shown" "$(ctl_text Label7)" "inner.SCR"

click_ctl runbtn
sync_keys
expect_eq "Run Screensaver unlocks (secure 0)" "$(secure)" "REG_SZ 0"
click_ctl Edit1
chord alt s
msgbox_expect "Alt+S locks: Wine refuses" "Tavren 2" "Windows did not lock the computer (error 120)" 1
expect_eq "Alt+S locks (secure 1)" "$(secure)" "REG_SZ 1"
screenshot session-window

focus_form
xdotool key alt+F4
expect_true "closing hides the window" wait_until 10 hidden "$GUI_FORM"
expect_true "still running 5 s after the window was closed" runs_on 5

tray_menu_choose x
expect_exit "E&xit" 15
expect_eq "settings kept after the end: timeout" "$(probe spi get-timeout)" 600
expect_eq "settings kept after the end: active" "$(probe spi get-active)" 1
