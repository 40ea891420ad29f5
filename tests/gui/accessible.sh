#!/bin/bash
# What a screen reader says, and the tray icon by the keyboard.
# - Each control's accessible name (its client object's, from AccessibleObjectFromWindow, as a
#   screen reader asks) against the table below: a button's caption without "&", a label's and
#   a static text's own text, the edit and the list named by the label directly before them.
#   The tray icon's name is its tip (Windows' notification area names an icon so; Wine's tray
#   window for the icon carries no name of its own): read as the tip shown on hovering.
# - The icon reached by the keyboard (Win+B and the arrows on Windows): the shell reports Enter
#   or Space as NIN_KEYSELECT and the context-menu key as WM_CONTEXTMENU, on the icon's callback
#   message, to the icon's window. Posted here as the shell posts them: NIN_KEYSELECT runs Lock
#   Screen as a click does (ScreenSaverIsSecure 0 -> 1), WM_CONTEXTMENU opens the menu as a right
#   click does; the WM_CONTEXTMENU that follows a right release opens none (the right press had
#   opened the menu).
# usage: accessible.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 150

probe spi set-timeout 300
# A screensaver chosen: the tip promises it (with none, a click locks the computer and the tip
# says so: lock_click.sh).
: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
tray_start enabled
probe show "$GUI_FORM" 5 >/dev/null
wait_until 10 visible "$GUI_FORM" || fail "the window is not shown"
gui_idle

# ---- accessible names: control | name | role (ROLE_SYSTEM_*: 10 client, 42 text)
while IFS='|' read -r name want role; do
  out=$(probe accname "$(ctl "$name")")
  expect_eq "$name: accessible name" "$(field name <<<"$out")" "$want"
  expect_eq "$name: role" "$(field role <<<"$out")" "$role"
done <<'TABLE'
Edit1|New screensaver timeout|42
ListView1|Select screensaver:|10
Button1|Set|10
Button2|Enable/Disable Screensaver|10
Button3|Lock Screen|10
Button4|Change!|10
runbtn|Run Screensaver|10
StaticText1|5|10
StaticText2|Screensaver is: ON|10
Label2|Current screensaver timeout:|10
LabelEffect1|dormil 1.0.3|10
TABLE
expect_eq "the window: accessible name" "$(probe accname "$GUI_FORM" | field name)" "Dormil"
expect_eq "the edit's value" "$(probe accname "$(ctl Edit1)" | field value)" "1"
probe show "$GUI_FORM" 0 >/dev/null
wait_until 10 hidden "$GUI_FORM" || fail "the window is not hidden"
expect_eq "the tray icon: its tip" "$(tray_tip)" "Click to turn screensaver on"

# ---- the icon by the keyboard, posted to the icon's window as the shell posts it
tray=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || die "no tray icon window"
callback=0x8001 # WM_APP + 1, the icon's callback message; wParam: the icon's id, 1
menu_shown() { menu_window >/dev/null; }
secure() {
  probe_in reg get ScreenSaverIsSecure
  [[ "$GUI_TEXT" == "REG_SZ	1" ]]
}

probe reg set-sz ScreenSaverIsSecure 0
probe post "$tray" "$callback" 1 0x401 # NIN_KEYSELECT
expect_true "NIN_KEYSELECT runs Lock Screen (ScreenSaverIsSecure 0 -> 1)" wait_until 10 secure
sync_queue # after the handler that locked, and whatever it posted
expect_eq "NIN_KEYSELECT: the window stays hidden" "$(info "$GUI_FORM" visible)" 0

probe post "$tray" "$callback" 1 0x7B # WM_CONTEXTMENU
expect_true "WM_CONTEXTMENU opens the tray menu" wait_until 10 menu_shown
expect_true "Escape closes it" tray_menu_escape

# A right release, then its WM_CONTEXTMENU: no menu. The NIN_KEYSELECT posted after them is the
# ordering point: once it has run Lock Screen, the two before it have been handled.
probe reg set-sz ScreenSaverIsSecure 0
probe post "$tray" "$callback" 1 0x205 # WM_RBUTTONUP
probe post "$tray" "$callback" 1 0x7B
probe post "$tray" "$callback" 1 0x401
expect_true "ordering point: NIN_KEYSELECT after them ran Lock Screen" wait_until 10 secure
expect_true "the WM_CONTEXTMENU of a right release opens no menu" not_ menu_shown

# The context-menu key again, then "E&xit" from that menu.
probe post "$tray" "$callback" 1 0x7B
if wait_until 10 menu_shown; then
  xdotool key x
  expect_true "E&xit from the menu opened by the keyboard ends the program" gui_wait_exit 15
else
  fail "WM_CONTEXTMENU after the right release did not open the menu"
fi
