#!/bin/bash
# "Shut Down &Windows" from the tray menu, as the test build logs it: after the start Shut1Click
# runs, and then, since Windows asks every program to end rather than forcing it, the program's
# own end (OnProgramEnd, on WM_ENDSESSION) and no close or exit handler. What the shut-down
# does is checked from outside on the shipped program in shutdown.sh.
# usage: shutdown_log.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# The wineserver must end by itself here, as in shutdown.sh: not a persistent one.
GUI_SERVER_STAYS=0 gui_init "$1" "$2" "$3" 90

probe spi set-active 1
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
gui_idle
tray_menu_open || die "tray menu did not open"
xdotool key w
# The program's end is the ordering point: its log is complete.
gui_wait_exit 30 || die "the program did not end after Shut Down Windows"
expect_eq "handlers that ran" "$(log_lines handler | sed 's/^handler //' | tr '\n' ' ')" \
  "FormCreate OnTrayMenuOpening Shut1Click OnProgramEnd "
