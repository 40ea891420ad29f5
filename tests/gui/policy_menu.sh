#!/bin/bash
# The tray menu under an organisation's policy, as the test build logs it (a menu cannot be read
# from another process under Wine): with ScreenSaveActive and ScreenSaverIsSecure set by policy,
# "&Disable screensaver", the pause item and "&Run Screensaver" are greyed, and choosing them
# changes nothing; without policy none is. What the window shows is checked on the shipped
# program in policy.sh.
# usage: policy_menu.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lock_lib.sh
source "$(dirname "$0")/lock_lib.sh"
gui_init "$1" "$2" "$3" 120

lengths='{For 1&5 minutes|For &30 minutes|For &1 hour|For &2 hours|For &4 hours|[sep]|&Until…|&While a program runs…}'
head='Shut Down &Windows|[sep]|E&xit|[sep]|&Open[default]'
menu_free="$head|&Disable screensaver|&Pause screensaver$lengths|&Run Screensaver|&Lock Screen"
menu_policy="$head|&Disable screensaver[grey]|&Pause screensaver[grey]$lengths|&Run Screensaver[grey]|&Lock Screen"

: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe reg set-sz ScreenSaverIsSecure 1
probe spi set-active 1
probe policy set-sz ScreenSaveActive 1
probe policy set-dword ScreenSaverIsSecure 1
gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
wait_until 20 eval 'log_lines timing | grep -q .' || fail "message loop not reached"

tray_menu_open || die "tray menu did not open"
expect_eq "policy: the menu" "$(last_menu)" "$menu_policy"
tray_menu_escape || fail "Escape did not close the menu"
runs_before=$(handler_count runbtnClick)
toggles_before=$(handler_count Button2Click)
tray_menu_choose d
tray_menu_choose r
sync_posted
expect_eq "policy: the greyed toggle ran nothing" "$(handler_count Button2Click)" "$toggles_before"
expect_eq "policy: the greyed Run ran nothing" "$(handler_count runbtnClick)" "$runs_before"
expect_eq "policy: the screensaver stays on" "$(spi_active)" 1
no_unexpected_box "policy: the greyed items"

# The policy goes (no broadcast): the next opening of the menu reads it again and offers every
# item.
probe policy del ScreenSaveActive
probe policy del ScreenSaverIsSecure
tray_menu_open || die "tray menu did not open without policy"
expect_eq "no policy: the menu" "$(last_menu)" "$menu_free"
tray_menu_escape || fail "Escape did not close the menu"
gui_quit
