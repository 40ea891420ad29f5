#!/bin/bash
# The tray icon and its menu, driven with real mouse input on Wine's tray: the start with the
# screensaver disabled and enabled (tip, picture, state text, nothing else shown), a click
# (Lock Screen), the menu (opens, Escape closes it), a double click (Lock Screen, then opens the
# window), closing the window (hides it), minimising the application (to the tray), and "E&xit"
# (ends the program, the icon goes away). The menu's items and captions and the handlers that
# run are read from the test build's log in tray_log.sh.
# usage: tray.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 170

gui_prepare_windir

# ---- start with the screensaver disabled
tray_start disabled
expect_eq "disabled: nothing shown but the icon" "$(visible_windows | cut -f2 | tr '\n' ' ')" ""
expect_eq "disabled: StaticText2" "$(ctl_text StaticText2)" "Screensaver is: OFF"
expect_eq "disabled: tip" "$(tray_tip)" "Right click to enable screensaver"
red_disabled=$(tray_icon_red_percent)
screenshot tray-disabled
tray_menu_open || fail "disabled: right click opened no menu"
expect_true "disabled: Escape closes the menu" tray_menu_escape
tray_menu_choose x
expect_exit "disabled: E&xit" 15

# ---- start with the screensaver enabled, and one chosen (where none would start, a click
# locks the computer instead: lock_click.sh)
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
tray_start enabled
expect_eq "enabled: nothing shown but the icon" "$(visible_windows | cut -f2 | tr '\n' ' ')" ""
expect_eq "enabled: application window hidden" "$(info "$GUI_APP" visible)" 0
expect_eq "enabled: StaticText2" "$(ctl_text StaticText2)" "Screensaver is: ON"
expect_eq "enabled: tip" "$(tray_tip)" "Click to turn screensaver on"
red_enabled=$(tray_icon_red_percent)
note "red pixels in the icon: disabled ${red_disabled}%, enabled ${red_enabled}%"
expect_true "picture 0 (disabled) is crossed out in red, the enabled one is not" \
  test "$red_disabled" -ge $((red_enabled + 5))

# right press: the menu; a screenshot of it
tray_menu_open || fail "enabled: right click opened no menu"
menu_rect=$(info "$(menu_window)" rect)
IFS=, read -r _ _ mr mb <<<"$menu_rect"
import -window root -crop "$((mr + 12))x$((mb + 12))+0+0" +repage "$GUI_SHOTS/tray-menu.png"
expect_true "enabled: Escape closes the menu" tray_menu_escape

# left click: Lock Screen, the window stays hidden
expect_true "click runs Lock Screen (ScreenSaverIsSecure 0 -> 1)" \
  tray_left_click 1 5 eval 'probe_in reg get ScreenSaverIsSecure; [[ "$GUI_TEXT" == "REG_SZ	1" ]]'
# Ordering point: the click's handler has run (Lock Screen shows); a posted round trip after it
# comes after whatever it posted (the icon's click runs no timer).
sync_queue
expect_eq "window still hidden after the click" "$(info "$GUI_FORM" visible)" 0

# double click: Lock Screen on the first release, then Open
probe reg set-sz ScreenSaverIsSecure 0
expect_true "double click shows the window" tray_left_click 2 10 visible "$GUI_FORM"
expect_true "double click: Lock Screen on the first release (ScreenSaverIsSecure 0 -> 1)" \
  wait_until 5 eval 'probe_in reg get ScreenSaverIsSecure; [[ "$GUI_TEXT" == "REG_SZ	1" ]]'
expect_eq "window shown: application window visible" "$(info "$GUI_APP" visible)" 1
screenshot double-click

# closing the window hides it; the program keeps running
focus_form
xdotool key alt+F4
expect_true "Alt+F4 hides the window (FormClose)" wait_until 10 hidden "$GUI_FORM"
# An end that a close would start (a timer, a message posted later) shows within 5 s.
expect_true "program still running 5 s after closing the window" runs_on 5
expect_true "icon still there after closing the window" tray_present

# "&Open" shows it again; a second close by message
tray_menu_choose o
expect_true "&Open shows the window again" wait_until 10 visible "$GUI_FORM"

# minimising the application from outside sends it to the tray (MinimizeToTray): the window and
# the application window (the taskbar button) hidden, the icon kept; "&Open" brings both back.
# how | what it is
while IFS='|' read -r how what; do
  # shellcheck disable=SC2086
  probe $how
  expect_true "$what: window hidden" wait_until 10 hidden "$GUI_FORM"
  expect_eq "$what: application window hidden" "$(info "$GUI_APP" visible)" 0
  expect_true "$what: program still running 2 s later" runs_on 2
  expect_true "$what: icon stays" tray_present
  tray_menu_choose o
  expect_true "$what: &Open shows the window again" wait_until 10 visible "$GUI_FORM"
  expect_eq "$what: application window shown, not minimised" \
    "$(info "$GUI_APP" visible),$(info "$GUI_APP" iconic)" "1,0"
  expect_eq "$what: window not minimised" "$(info "$GUI_FORM" iconic)" 0
done <<CASES
show $GUI_APP 6|ShowWindow(SW_MINIMIZE) on the application window
post $GUI_APP 0x112 0xF020 0|SC_MINIMIZE to the application window
post $GUI_FORM 0x112 0xF020 0|SC_MINIMIZE to the main window
CASES
probe post "$GUI_FORM" 0x10 0 0
expect_true "WM_CLOSE hides the window" wait_until 10 hidden "$GUI_FORM"

# "E&xit" with the window hidden ends the program and removes the icon
tray_menu_choose x
expect_exit "E&xit" 15
