#!/bin/bash
# The screensaver list while walks take seconds (a tree of 600 directories, each read slowed
# down by the test build as on a slow disk): the window
# and the tray answer while it runs; a click on the icon locks during the walk; hiding and
# showing the window during a walk; the list equals the reference walk, item for item, before
# and after a file is added; the icon comes back after "TaskbarCreated" during a walk; "E&xit"
# during a walk cancels it at once and ends the program; "E&xit" while a read stays blocked ends
# the program after the walks' bounded wait. It reads the test build's log ("list complete",
# "walk cancel_us") and slows its reads; what the shipped program shows of a walk over a large
# tree is checked in discovery.sh.
# usage: discovery_log.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 190

gui_prepare_windir
# A bulk tree: 600 directories with a few files each, two *.scr in every 20.
bulk="$(gui_windir)/bulk"
mkdir -p "$bulk"
(
  cd "$bulk" || exit 1
  mkdir -p c{00..29}/component_{000..019}
  printf '%s\n' c{00..29}/component_{000..019}/{manifest.xml,payload.dll} | xargs touch
  printf '%s\n' c{00..29}/component_000/saver.scr c{00..29}/component_010/"Mid Tree.scr" |
    xargs -d '\n' touch
) || die "cannot build the bulk tree"
note "bulk tree: $(find "$bulk" -type d | wc -l) directories, $(find "$bulk" -type f | wc -l) files"
probe spi set-active 1
probe reg set-sz ScreenSaverIsSecure 0
# A screensaver chosen. Wine starts no screensaver and takes no session password flag, so Lock
# locks the workstation, which Wine refuses with an error box (lock_click.sh): answered here.
: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'

# The reference walk over the same directory, one path a line, in its order.
reference() { probe walk 'C:\windows\*.scr'; }
# The list as the window shows it.
shown_list() { probe lv "$(ctl ListView1)" | cut -f3; }
list_complete_count() { log_lines "list complete" | wc -l; }
answers() { probe ping "$1" "${2:-1000}" >/dev/null; }

# Each directory read waits 30 ms: a walk takes about ten seconds.
gui_start DORMIL_TEST_READ_DELAY_MS=30
gui_attach
tray_hwnd=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || fail "no tray window"

# ---- while the first walk runs: the window and the tray answer, a click on the icon locks
if (($(list_complete_count) == 0)); then
  expect_true "main window answers during the walk" answers "$GUI_FORM"
  expect_true "tray window answers during the walk" answers "$tray_hwnd"
  wait_until 10 tray_present || fail "tray icon not shown"
  tray_click 1
  wait_until 5 eval '(($(handler_count Button3Click) >= 1))' || fail "tray click ran no Lock Screen"
  expect_eq "Lock Screen during the walk set the password flag" "$(probe reg get ScreenSaverIsSecure)" \
    "$(printf 'REG_SZ\t1')"
  expect_eq "the click was handled before the walk ended" "$(list_complete_count)" 0
  msgbox_expect "the click during the walk locks: Wine refuses" "Tavren 2" \
    "Windows did not lock the computer (error 120)" 1
else
  fail "the first walk ended before the scenario could act during it"
fi

# ---- hide and show during a walk: each showing supersedes the walk under way
probe post "$tray_hwnd" 0x8001 1 0x203 # the icon's double click: the tray menu's default, &Open
wait_until 5 visible "$GUI_FORM" || fail "window not shown during the walk"
walks_before=$(list_complete_count)
expect_true "shown window answers during the walk" answers "$GUI_FORM"
screenshot during-walk
# The notification area recreated (Explorer restarted) while the list fills: the icon is back
# after "TaskbarCreated" while the walk still runs, with its tip.
probe tray-delete "$tray_hwnd" 1
wait_until 10 tray_gone || fail "icon not taken away"
probe broadcast TaskbarCreated
expect_true "icon back after TaskbarCreated during the walk" wait_until 20 tray_present
expect_eq "TaskbarCreated came during the walk" "$(list_complete_count)" "$walks_before"
probe post "$GUI_FORM" 0x0010 0 0 # WM_CLOSE hides it
wait_until 5 hidden "$GUI_FORM" || fail "window not hidden during the walk"
probe post "$tray_hwnd" 0x8001 1 0x203
wait_until 5 visible "$GUI_FORM" || fail "window not shown again"
expect_eq "tip of the icon that came back" "$(tray_tip)" "Click to turn screensaver on"

mapfile -t want < <(reference)
note "reference walk: ${#want[@]} screensavers"
wait_until 90 eval '(($(list_complete_count) >= 1))' || fail "the list never became complete"
mapfile -t got < <(shown_list)
expect_eq "list equals the reference walk, item for item" "$(printf '%s|' "${got[@]}")" \
  "$(printf '%s|' "${want[@]}")"
no_unexpected_box "complete list"
screenshot complete

# ---- a new file: listed at the next opening, in its place; what stays keeps its selection
probe post "$GUI_FORM" 0x0010 0 0
wait_until 5 hidden "$GUI_FORM" || fail "window not hidden"
: >"$bulk/c17/component_013/Fresh.scr"
mapfile -t want < <(reference)
before=$(list_complete_count)
probe post "$tray_hwnd" 0x8001 1 0x203
wait_until 5 visible "$GUI_FORM" || fail "window not shown"
mapfile -t got < <(shown_list)
expect_eq "reopening shows the last list at once" "${#got[@]}" "$((${#want[@]} - 1))"
wait_until 90 eval '(($(list_complete_count) > before))' || fail "the new walk never ended"
mapfile -t got < <(shown_list)
expect_eq "after the change the list equals the reference walk" "$(printf '%s|' "${got[@]}")" \
  "$(printf '%s|' "${want[@]}")"

# ---- Exit during a walk: the walk is cancelled at once and the program ends
probe post "$GUI_FORM" 0x0010 0 0
wait_until 5 hidden "$GUI_FORM"
before=$(list_complete_count)
probe post "$tray_hwnd" 0x8001 1 0x203 # shows the window: a new walk starts
wait_until 5 visible "$GUI_FORM"
tray_menu_choose x
expect_exit "E&xit during a walk" 20
expect_eq "the walk was still under way at the exit" "$(list_complete_count)" "$before"
cancel_us=$(log_lines "walk cancel_us=" | tail -n1 | sed 's/.*=//')
note "cancelling the walk took ${cancel_us:-?} us"
expect_true "the exit cancelled the walk (a figure logged: ${cancel_us:-none} us)" \
  test -n "$cancel_us"

# ---- Exit while a read stays blocked: every directory read takes a minute. The program waits
# for its walks a bounded time (200 ms), then ends without them: the process is gone long before
# the read would return, and the wait logged is the bound, not the read.
: >"$GUI_LOG"
gui_start DORMIL_TEST_READ_DELAY_MS=60000
gui_attach
gui_idle
tray_hwnd=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || fail "no tray window"
probe post "$tray_hwnd" 0x8001 1 0x203 # shows the window: a walk starts and blocks in its read
wait_until 10 visible "$GUI_FORM" || fail "window not shown"
tray_menu_choose x
expect_exit "E&xit while a read is blocked for a minute" 30
blocked_us=$(log_lines "walk cancel_us=" | tail -n1 | sed 's/.*=//')
expect_eq "the walk never completed" "$(list_complete_count)" 0
expect_true "the program stopped waiting for the blocked walk after its bound (${blocked_us:-none} us)" \
  test "${blocked_us:-0}" -ge 200000 -a "${blocked_us:-0}" -lt 30000000
