#!/bin/bash
# A second start, as the test build logs it: while the window is hidden it runs Open1Click, then
# FormShow, as "&Open" does; while the window is shown it runs Open1Click again and FormShow
# does not run. What a second start does is checked from outside on the shipped program in
# single_instance.sh.
# usage: single_instance_log.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 90

probe spi set-active 1
gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
second_start() { (cd "$GUI_WORK" && exec wine "$GUI_EXE") >>"$GUI_WORK/second.out" 2>&1; }

second_start
wait_until 10 visible "$GUI_FORM" || fail "second start did not show the window"
expect_eq "shown as &Open does: Open1Click, then FormShow" \
  "$(log_lines handler | grep -E 'Open1Click|FormShow' | tr '\n' ' ')" \
  "handler Open1Click handler FormShow "

second_start
# Open1Click running again shows that the request was handled; FormShow would run within the
# same turn, which is over once the program answers a sent message.
wait_until 10 eval '(($(handler_count Open1Click) >= 2))' || fail "the second request was not handled"
gui_idle
expect_eq "Open1Click ran again, FormShow did not" \
  "$(handler_count Open1Click) $(handler_count FormShow)" "2 1"
gui_quit
