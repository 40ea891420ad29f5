#!/bin/bash
# The tray menu and the handlers behind the icon, as the test build logs them (a menu cannot be
# read from another process under Wine): the menu's items at a start with the screensaver
# disabled and with it enabled, and after "&Disable screensaver"; a click runs Button3Click
# once and opening and closing the menu runs only OnTrayMenuOpening; a double click runs Button3Click once
# more, then Open1Click. What the user sees of all this is checked on the shipped program in
# tray.sh.
# usage: tray_log.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 120

pause_lengths='For 1&5 minutes|For &30 minutes|For &1 hour|For &2 hours|For &4 hours|[sep]|&Until…|&While a program runs…'
menu_disabled="Shut Down &Windows|[sep]|E&xit|[sep]|&Open[default]|&Enable screensaver|&Pause screensaver[grey]{$pause_lengths}|&Run Screensaver|&Lock Screen"
menu_enabled="Shut Down &Windows|[sep]|E&xit|[sep]|&Open[default]|&Disable screensaver|&Pause screensaver{$pause_lengths}|&Run Screensaver|&Lock Screen"

# ---- start with the screensaver disabled
tray_start disabled
tray_menu_open || fail "disabled: right click opened no menu"
expect_eq "disabled: menu items" "$(last_menu)" "$menu_disabled"
tray_menu_escape || fail "disabled: Escape did not close the menu"
gui_quit

# ---- start with the screensaver enabled, and one chosen (the click starts it: no lock, no box)
: >"$GUI_LOG"
: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
tray_start enabled
handlers_before=$(log_lines handler | grep -c .)
tray_menu_open || fail "enabled: right click opened no menu"
expect_eq "enabled: menu items" "$(last_menu)" "$menu_enabled"
tray_menu_escape || fail "enabled: Escape did not close the menu"

# left click: its effect (Lock Screen stores 1) is the point from which the log is complete
tray_left_click 1 5 eval 'probe_in reg get ScreenSaverIsSecure; [[ "$GUI_TEXT" == "REG_SZ	1" ]]' ||
  fail "the click ran no Lock Screen"
expect_eq "Button3Click ran once" "$(handler_count Button3Click)" 1
# The click is handled after the menu's input: its handler is the first one after the menu.
expect_eq "opening and closing the menu ran only its reading of Windows' state" \
  "$(log_lines handler | tail -n +$((handlers_before + 1)) | tr '\n' ' ')" \
  "handler OnTrayMenuOpening handler Button3Click "

# double click: Lock Screen on the first release, then Open
# shellcheck disable=SC2034 # read by the eval below
left_ups=$(grep -ac "^tray mouse 0x0202" "$GUI_LOG")
tray_left_click 2 10 visible "$GUI_FORM" || fail "double click did not show the window"
# Ordering point: both button-ups of the double click have reached the icon (the test build logs
# each mouse message of the icon as it arrives), and a posted round trip after that: whatever the
# last button-up runs has run.
expect_true "double click: both button-ups arrived" \
  wait_until 10 eval '(($(grep -ac "^tray mouse 0x0202" "$GUI_LOG") >= left_ups + 2))'
sync_queue
expect_eq "double click: Button3Click once more" "$(handler_count Button3Click)" 2
expect_eq "double click: Open1Click" "$(handler_count Open1Click)" 1
probe post "$GUI_FORM" 0x10 0 0
wait_until 10 hidden "$GUI_FORM" || fail "window not hidden by WM_CLOSE"

# "&Disable screensaver" from the menu: the item reads "&Enable screensaver" the next time
tray_menu_choose d
wait_until 5 eval 'probe_in spi get-active; [[ "$GUI_TEXT" == 0 ]]' || fail "&Disable screensaver did not disable it"
if tray_menu_open; then
  expect_eq "menu caption after disabling" "$(last_menu | cut -d'|' -f6)" "&Enable screensaver"
  tray_menu_escape || fail "Escape did not close the menu"
else
  fail "the menu did not open after disabling"
fi
gui_quit
