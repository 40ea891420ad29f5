#!/bin/bash
# "Shut Down &Windows" from the tray menu, in a prefix of its own: the program asks Windows to
# shut down (forced); under Wine that ends every process of the prefix (the program, another
# program of the session, the desktop with its tray) and then the prefix's wineserver. Which
# handlers ran is read from the test build's log in shutdown_log.sh.
# usage: shutdown.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# The wineserver must end by itself here: not a persistent one.
GUI_SERVER_STAYS=0 gui_init "$1" "$2" "$3" 120

probe spi set-active 1
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
gui_idle

# another program of the session, which a forced shut-down ends without asking
(cd "$GUI_WORK" && exec wine notepad) >"$GUI_WORK/notepad.out" 2>&1 &
other=$!
notepad=$(probe find --class Notepad --visible --timeout 20000) || die "notepad did not start"
# away from the tray in the top-left corner
xdotool search --name "Notepad" windowmove 400 300 2>/dev/null
away() {
  local l t
  IFS=, read -r l t _ <<<"$(info "$notepad" rect)"
  ((l >= 300 && t >= 200))
}
wait_until 5 away || fail "notepad not moved away from the tray ($(info "$notepad" rect))"
note "notepad started, pid $other"

# The menu item by its accelerator. From here on nothing more is started in the prefix: all
# checks look from the Unix side.
tray_menu_open || die "tray menu did not open"
xdotool key w
expect_true "the program ends" gui_wait_exit 30
note "program exit status ${GUI_PROG_RC:-none}"
other_gone() { ! kill -0 "$other" 2>/dev/null; } # a Unix process: no could-not-tell here
# Only a shut-down of the session ends another program: the item chosen was Shut Down Windows.
expect_true "Shut Down Windows ran: the other program of the session ends" wait_until 20 other_gone
wait "$other" 2>/dev/null
expect_true "the desktop's tray is gone" \
  wait_until 10 eval '[[ -z "$(xdotool search --name "^Wine System Tray$" 2>/dev/null)" ]]'
expect_true "the prefix's wineserver ends" timeout 20 wineserver -w
