#!/bin/bash
# Pausing the screensaver on the shipped program, as far as a pause of its real length shows from
# outside: "For 1&5 minutes" from the tray menu switches the screensaver off and the tip names the
# end (its minute 15 minutes on); a wake-up (both kinds) and a clock change before the end keep the
# pause; "Res&ume screensaver" switches it on again with the tip restored; a toggle during a pause
# stays as the user chose; "E&xit" during a pause leaves the screensaver on. The end of a pause, the
# menus and the pause timer are checked on the test build, whose pauses are short, in
# pause_log.sh.
# usage: pause.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 200

tip_on='Click to turn screensaver on'
# What the window shows and what Windows says: "Screensaver is: ON/1" (state_in, lib.sh).
state() { state_in && printf '%s\n' "$GUI_STATE"; }
state_is() { state_in && [[ "$GUI_STATE" == "$1" ]]; }

# pause_15: "&Pause screensaver", "For 1&5 minutes"; the Unix time before and after in
# PAUSED_FROM and PAUSED_TO.
pause_15() {
  PAUSED_FROM=$(date +%s)
  pause_submenu_open || return 1
  menu_key 5 || fail "the menu did not close"
  settle_tray
  wait_until 10 state_is "Screensaver is: OFF/0"
  PAUSED_TO=$(date +%s)
}

# paused_tip_names_end WHAT: the tip reads "Screensaver paused until H:MM (N min left); the
# screen stays on" (in the time format) with the minute of the pause's end.
paused_tip_names_end() {
  local tip minute
  tip=$(tray_tip)
  expect_true "$1: tip '$tip' names the end in the time format" \
    grep -Eq '^Screensaver paused until [0-9]{1,2}[:.][0-9]{2}( ?[AaPp]\.? ?[Mm]\.?)? \(([0-9]+ h )?[0-9]+ min left\); the screen stays on$' <<<"$tip"
  minute=$(sed -E 's/^Screensaver paused until [0-9]{1,2}[:.]([0-9]{2}).*/\1/' <<<"$tip")
  expect_true "$1: the tip's minute $minute is the end's" \
    test "$minute" = "$(date +%M -d "@$((PAUSED_FROM + 900))")" -o \
    "$minute" = "$(date +%M -d "@$((PAUSED_TO + 900))")"
}

# A screensaver chosen: the tips are the plain on/off ones (with none, a click locks the computer
# and the tip says so: lock_click.sh).
: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe spi set-active 1
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
gui_idle

# ---- a pause of 15 minutes
pause_15
expect_eq "paused: the screensaver reads off" "$(state)" "Screensaver is: OFF/0"
paused_tip_names_end "paused"

# ---- a wake-up and a clock change before the end keep the pause: each posted, then a posted
# round trip (the message has been handled), then the state read
# message | what it is
while IFS='|' read -r message what; do
  # shellcheck disable=SC2086 # the message and its parameters
  probe post "$GUI_FORM" $message
  sync_queue
  expect_eq "$what before the end keeps the pause" "$(state)" "Screensaver is: OFF/0"
done <<'CASES'
0x218 0x12 0|the wake-up (PBT_APMRESUMEAUTOMATIC)
0x218 0x7 0|the wake-up by the user (PBT_APMRESUMESUSPEND)
0x1E 0 0|the clock change
CASES
paused_tip_names_end "after the wake-ups and the clock change"

# ---- resume early
tray_menu_choose u # "Res&ume screensaver"
expect_true "resumed: reads on" wait_until 10 state_is "Screensaver is: ON/1"
expect_eq "resumed: tip restored" "$(tray_tip)" "$tip_on"

# ---- a toggle during a pause: the user's choice stays
pause_15
tray_menu_choose e # "&Enable screensaver"
expect_true "toggled on during the pause" wait_until 10 state_is "Screensaver is: ON/1"
tray_menu_choose d # "&Disable screensaver"
expect_true "toggled off again" wait_until 10 state_is "Screensaver is: OFF/0"
# A wake-up would end a pause still under way only past its end; the toggle ended the pause, so
# nothing switches the screensaver on.
probe post "$GUI_FORM" 0x218 0x12 0
sync_queue
expect_eq "after the toggle the user's choice stays" "$(state)" "Screensaver is: OFF/0"

# ---- E&xit during a pause leaves the screensaver on
tray_menu_choose e
expect_true "on again" wait_until 10 state_is "Screensaver is: ON/1"
pause_15
expect_eq "paused again: reads off" "$(state)" "Screensaver is: OFF/0"
tray_menu_choose x
expect_exit "E&xit during a pause" 15
expect_eq "after E&xit during a pause the screensaver is on" "$(probe spi get-active)" 1
