#!/bin/bash
# Another program switches the screensaver and tells every window so (SPI_SETSCREENSAVEACTIVE with
# SPIF_SENDCHANGE, which broadcasts WM_SETTINGCHANGE): the window's state text, the tip and the
# tray picture follow. The probe that switches it times how long the window takes to say so,
# from the switch to the text; the check waits for the text with a generous deadline and the
# figures are only logged (a loaded machine must not fail it). On the shipped program.
# usage: settings_change.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lock_lib.sh
source "$(dirname "$0")/lock_lib.sh"
gui_init "$1" "$2" "$3" 150

: >"$(gui_windir)/Top.scr" # a screensaver that would start: the tips are the plain on/off ones
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe spi set-active 1
gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "&Open did not show the window"
state=$(ctl StaticText2)
expect_eq "at start: the window says on" "$(probe text "$state")" "Screensaver is: ON"
expect_eq "at start: the tip" "$(tray_tip)" "Click to turn screensaver on"
red_on=$(tray_icon_red_percent)

# switched_outside VALUE TEXT: another program switches to VALUE; the window says TEXT within
# 10 s; the time it took is logged.
figures=()
switched_outside() {
  if probe_once spi-send set-active "$1" "$state" "$2" 10000; then
    figures+=("$(field ms <<<"$GUI_ANSWER")")
    pass "switched to $1 from outside: the window says '$2' (after $(field ms <<<"$GUI_ANSWER") ms)"
  else
    fail "switched to $1 from outside: the window does not say '$2' within 10 s ($(probe text "$state"))"
  fi
  gui_idle
  # The program reads Windows again 500 ms after the change (a settle timer, which no posted round
  # trip covers): Windows must still say so through a stated time after that.
  expect_true "switched to $1 from outside: Windows says so, still $((2 * GUI_SCALE)) s later" \
    holds_for $((2 * GUI_SCALE)) spi_active_is "$1"
}

switched_outside 0 "Screensaver is: OFF"
expect_eq "off from outside: the tip" "$(tray_tip)" "Right click to enable screensaver"
red_off=$(tray_icon_red_percent)
note "red pixels in the icon: on ${red_on}%, off ${red_off}%"
expect_true "off from outside: the picture is the crossed-out one" test "$red_off" -ge $((red_on + 5))
screenshot settings-change-off

switched_outside 1 "Screensaver is: ON"
expect_eq "on from outside: the tip" "$(tray_tip)" "Click to turn screensaver on"
expect_true "on from outside: the plain picture" test "$(tray_icon_red_percent)" -lt $((red_off - 4))

switched_outside 0 "Screensaver is: OFF"
note "from the switch to the window's text, in ms: ${figures[*]}"
gui_quit
expect_eq "the change from outside stays after the end" "$(spi_active)" 0
