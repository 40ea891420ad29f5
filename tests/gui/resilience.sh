#!/bin/bash
# What must hold when things go wrong around the program, shown by posting the messages Windows
# would deliver: a creation that fails after the main window exists; keys reaching the hidden
# window after the tray menu; the tray icon lost (a failed add, a refused modify) and brought
# back; WM_CLOSE to the tray icon's window (taskkill without /F); a change of the system colours.
# usage: resilience.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 330

gui_prepare_windir
probe spi set-active 1
probe reg set-sz ScreenSaverIsSecure 0
# A screensaver chosen. Wine starts no screensaver and takes no session password flag, so Lock
# locks the workstation, which Wine refuses with an error box (lock_click.sh): answered here.
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'

# ---- a creation that fails after the window exists: the error box, no message reaches the
# destroyed window object, and the program ends
gui_start DORMIL_TEST_FAIL_AT=MainForm.loaded
if out=$(probe msgbox --timeout 30000); then
  expect_eq "failed creation: box text" "$(field text <<<"$out")" "test failure at MainForm.loaded."
  expect_eq "failed creation: no main window left while the box shows" \
    "$(probe find --class TForm1 >/dev/null && echo present || echo none)" none
  probe press "$(field hwnd <<<"$out")" OK
else
  fail "failed creation: no error box"
fi
expect_true "failed creation: the program ends" gui_wait_exit 15
expect_eq "failed creation: exit status" "${GUI_PROG_RC:-none}" 1
expect_eq "failed creation: messages to the destroyed window object" \
  "$(log_lines fault | head -n3)" ""

# ---- the first adds of the icon fail (Explorer busy at logon): retried on a timer that runs
# only while the icon is missing
: >"$GUI_LOG"
gui_start DORMIL_TEST_TRAY_ADD_FAILS=2
gui_attach
expect_true "failed adds: the icon comes within 15 s" wait_until 15 tray_present
expect_eq "failed adds: retry timer started once and stopped once" \
  "$(log_lines 'tray retry' | tr '\n' ',')" "tray retry on,tray retry off,"
gui_quit
wait_until 10 tray_gone

# ---- a normal start
: >"$GUI_LOG"
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
wait_until 20 eval 'log_lines timing | grep -q .' || fail "message loop not reached"
expect_eq "normal start: the retry timer never ran" "$(log_lines 'tray retry' | grep -c .)" 0
tray_window=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || die "no window DormilTrayIcon"
# ScreenSaverIsSecure as "REG_SZ 1" (secure_in, lib.sh), printed; the probe's status.
secure() {
  secure_in
  local rc=$?
  printf '%s\n' "$GUI_SECURE"
  return "$rc"
}
# The screensaver's active flag ("could not tell" is asked again by probe).
spi_active() { probe spi get-active; }

# Whether HWND is one of the main window's controls (tri-state).
is_child_of_form() {
  local kids
  kids=$(probe children "$GUI_FORM") || return $?
  cut -f1 <<<"$kids" | grep -qx "$1"
}

snapshot() {
  local shown
  ctl_text_in StaticText2
  shown=$CTL_TEXT/
  probe_in spi get-active
  shown+=$GUI_TEXT/
  secure_in
  shown+=$GUI_SECURE/
  ctl_text_in Edit1
  shown+=$CTL_TEXT
  printf '%s\n' "$shown"
}

# ---- keys after the tray menu while the window is hidden: the menu makes the hidden window the
# foreground window; no key may reach a handler or a control then. The keys are posted to the
# window that has the focus, as Windows routes them, and to the control that last had it.
# WM_KEYDOWN/WM_CHAR/WM_KEYUP of Enter, Space, "5"; Alt+E and Alt+S as system keys.
keys=(
  "0x100 0x0D 0x001C0001" "0x101 0x0D 0xC01C0001"
  "0x100 0x20 0x00390001" "0x102 0x20 0x00390001" "0x101 0x20 0xC0390001"
  "0x104 0x45 0x20120001" "0x106 0x65 0x20120001" "0x105 0x45 0xE0120001"
  "0x104 0x53 0x201F0001" "0x106 0x73 0x201F0001" "0x105 0x53 0xE01F0001"
  "0x100 0x35 0x00060001" "0x102 0x35 0x00060001" "0x101 0x35 0xC0060001"
)
# control that last had the focus | how the menu closes (Escape, or an item's key)
while IFS='|' read -r control leave; do
  what="$control, menu left with $leave"
  tray_menu_choose o
  wait_until 10 visible "$GUI_FORM" || fail "$what: &Open did not show the window"
  click_ctl "$control"
  [[ "$control" == Button2 ]] && click_ctl Button2 # toggled back
  if [[ "$control" == Button3 ]]; then
    msgbox_expect "$what: the click locks, Wine refuses" "Tavren 2" \
      "Windows did not lock the computer (error 120)" 1
  fi
  sync_keys
  remembered=$(ctl "$control")
  expect_eq "$what: focus on the control" "$(probe gui "$GUI_FORM" | field focus)" "$remembered"
  probe post "$GUI_FORM" 0x10 0 0
  wait_until 10 hidden "$GUI_FORM" || fail "$what: WM_CLOSE did not hide the window"
  probe reg set-sz ScreenSaverIsSecure 0
  tray_menu_open || {
    fail "$what: no tray menu"
    continue
  }
  xdotool key "$leave"
  wait_until 5 menu_closed || fail "$what: menu not closed by $leave"
  settle_tray
  sync_posted # the item chosen has run
  before=$(snapshot)
  handlers=$(log_lines handler | grep -c .)
  gui_out=$(probe gui "$GUI_FORM") || {
    fail "$what: could not tell the focus: $gui_out"
    continue
  }
  focus=$(field focus <<<"$gui_out")
  [[ "$focus" == 0x0 ]] && focus=$(field active <<<"$gui_out")
  note "$what: focus $focus, active $(field active <<<"$gui_out"), control $remembered"
  expect_true "$what: the focus is on no control of the hidden window" \
    not_ is_child_of_form "$focus"
  for target in $(printf '%s\n' "$focus" "$remembered" | grep -v '^0x0$' | sort -u); do
    for k in "${keys[@]}"; do
      # shellcheck disable=SC2086
      probe post "$target" $k
    done
  done
  sync_posted # posted after the keys, so handled after them
  expect_eq "$what: no handler ran" "$(log_lines handler | tail -n +$((handlers + 1)) | tr '\n' ' ')" ""
  expect_same "$what: nothing changed" "$(snapshot)" "$before"
  no_unexpected_box "$what"
  # Shown again, the window gives the focus back to the control.
  tray_menu_choose o
  wait_until 10 visible "$GUI_FORM" || fail "$what: &Open did not show the window again"
  expect_soon_in "$what: focus back on the control after &Open" "$remembered" GUI_FOCUS gui_focus_in
  probe post "$GUI_FORM" 0x10 0 0
  wait_until 10 hidden "$GUI_FORM"
done <<'CASES'
Button3|Escape
Button2|r
Edit1|Escape
CASES

# ---- the icon lost from outside, then the state changes: the refused modify adds it again,
# with the new tip
expect_true "icon deleted from outside" probe tray-delete "$tray_window" 1
expect_true "icon gone" wait_until 10 tray_gone
probe post "$GUI_FORM" 0x111 114 "$(ctl Button2)" # the click of Enable/Disable
expect_true "state changed to OFF" \
  wait_until 5 eval 'ctl_text_in StaticText2; [[ "$CTL_TEXT" == "Screensaver is: OFF" ]]'
expect_true "icon back after the state changed" wait_until 10 tray_present
expect_eq "tip of the icon that came back" "$(tray_tip)" "Right click to enable screensaver"
tray_menu_choose e
expect_soon "state back to ON from the menu of the icon that came back" "Screensaver is: ON" \
  ctl_text StaticText2

# ---- WM_CLOSE to the tray icon's window (what taskkill without /F sends): nothing ends
probe post "$tray_window" 0x10 0 0
sync_posted # the same thread's queue: handled after the WM_CLOSE
expect_true "tray window still exists after WM_CLOSE" probe exists "$tray_window"
expect_true "icon still there after WM_CLOSE" tray_present
expect_true "program still running after WM_CLOSE to the tray window" runs_on 2
expect_true "the icon still answers: its menu opens" tray_menu_open
tray_menu_escape

# ---- the system colours change (high contrast, another theme): the list takes the new menu
# text colour. (The message is passed on to the controls too; Wine's list view then refreshes
# only comctl32's shared colour table, which its tip windows refresh anyway, so that part shows
# nothing here.) Wine keeps the
# system colours per process, so the test build makes the change itself (SetSysColors, which
# broadcasts WM_SYSCOLORCHANGE), asked by a registered message.
set_sys_color() { # INDEX RRGGBB
  probe post-named "$GUI_FORM" DormilTestSetSysColor "$1" "0x${2:4:2}${2:2:2}${2:0:2}"
}
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || fail "&Open did not show the window"
lv=$(ctl ListView1)
old_menutext=$(probe syscolor get 7)
old_window=$(probe syscolor get 5)
expect_eq "list text colour at start: the menu text colour" \
  "$(probe lvcolors "$lv" | field text)" "$old_menutext"
set_sys_color 7 C00000
set_sys_color 5 E0F0C0
expect_soon "list text colour after the change" C00000 eval "probe lvcolors $lv | field text"
screenshot_window colours-changed "$GUI_FORM"
set_sys_color 7 "$old_menutext"
set_sys_color 5 "$old_window"
expect_soon "list text colour restored" "$old_menutext" eval "probe lvcolors $lv | field text"

no_unexpected_box "end"
expect_eq "no message reached a destroyed window object" "$(log_lines fault | grep -c .)" 0
tray_menu_choose x
expect_true "E&xit ends the program" gui_wait_exit 15
