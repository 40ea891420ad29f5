#!/bin/bash
# The screensaver list on the shipped program over a large tree made on the Unix side (12,000
# directories): while the first walk runs, the window and the tray answer and a click on the icon
# locks; the list is complete when it equals the probe's own walk of the same tree, item for item
# and in its order; a file added while the window is hidden is listed after the next opening, in
# its place; "E&xit" during a walk ends the program in time. How long the walks take and what
# they log is checked on the test build, with reads slowed down, in discovery_log.sh.
# usage: discovery.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 280

gui_prepare_windir
bulk="$(gui_windir)/bulk"
mkdir -p "$bulk"
(
  cd "$bulk" || exit 1
  mkdir -p c{00..59}/d{000..199}
  printf '%s\n' c{00..59}/d{000..199}/payload.dll | xargs touch
  printf '%s\n' c{00..59}/d{000..199..40}/saver.scr c{00..59}/d150/"Mid Tree.scr" |
    xargs -d '\n' touch
) || die "cannot build the bulk tree"
note "bulk tree: $(find "$bulk" -type d | wc -l) directories, $(find "$bulk" -type f | wc -l) files"
probe spi set-active 1
probe reg set-sz ScreenSaverIsSecure 0
# A screensaver chosen. Wine starts no screensaver and takes no session password flag, so Lock
# locks the workstation, which Wine refuses with an error box (lock_click.sh): answered here.
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'

# The probe's own walk of the same directory, one path a line, in its order.
reference() { probe walk 'C:\windows\*.scr'; }
# The list as the window shows it; status 3 when it could not be read.
shown_list() {
  local items
  items=$(probe lv "$(ctl ListView1)") || return 3
  cut -f3 <<<"$items"
}
answers() { probe ping "$1" 10000 >/dev/null; }

mapfile -t want < <(reference)
note "reference walk: ${#want[@]} screensavers"
((${#want[@]} > 300)) || die "the reference walk found ${#want[@]} screensavers"

gui_start
gui_attach
gui_idle
tray_hwnd=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || fail "no tray window"
wait_until 20 tray_present || die "tray icon not shown"

# ---- the first walk: under way while the list holds fewer items than the probe's walk
probe post "$tray_hwnd" 0x8001 1 0x203 # the icon's double click: the tray menu's default, &Open
wait_until 10 visible "$GUI_FORM" || die "window not shown"
under_way() {
  local items
  items=$(shown_list) || return 3
  (($(grep -c . <<<"$items") < ${#want[@]}))
}
if under_way; then
  expect_true "main window answers during the walk" answers "$GUI_FORM"
  expect_true "tray window answers during the walk" answers "$tray_hwnd"
  expect_true "a click on the icon during the walk locks" \
    tray_left_click 1 10 eval 'probe_in reg get ScreenSaverIsSecure; [[ "$GUI_TEXT" == "REG_SZ	1" ]]'
  note "list at the lock: $(shown_list | grep -c .) of ${#want[@]} items"
  screenshot during-walk
  msgbox_expect "the click during the walk locks: Wine refuses" "Tavren 2" \
    "Windows did not lock the computer (error 120)" 1
else
  fail "the first walk ended before the scenario could act during it"
fi

# ---- complete: the list equals the probe's walk, item for item (compared as a count and a
# digest of the lines in order; the last list read is kept in shown.txt, the walk in want.txt)
digest() { printf '%s items, md5 %s' "$(grep -c . <<<"$1")" "$(md5sum <<<"$1" | cut -c1-12)"; }
list_digest() {
  local items
  items=$(shown_list) || {
    echo "<could not tell: the list>"
    return
  }
  printf '%s\n' "$items" >"$GUI_WORK/shown.txt"
  digest "$items"
}
want_digest() {
  printf '%s\n' "${want[@]}" >"$GUI_WORK/want.txt"
  digest "$(printf '%s\n' "${want[@]}")"
}
GUI_WAIT_S=120 expect_soon "the list equals the probe's walk, item for item" "$(want_digest)" \
  list_digest
no_unexpected_box "complete list"
screenshot complete

# ---- a new file: listed after the next opening, in its place
probe post "$GUI_FORM" 0x0010 0 0
wait_until 10 hidden "$GUI_FORM" || fail "window not hidden"
: >"$bulk/c17/d013/Fresh.scr"
mapfile -t want < <(reference)
probe post "$tray_hwnd" 0x8001 1 0x203
wait_until 10 visible "$GUI_FORM" || fail "window not shown"
GUI_WAIT_S=120 expect_soon "after the change the list equals the probe's walk" "$(want_digest)" \
  list_digest

# ---- E&xit during a walk: another file added while hidden, and E&xit given before it is listed
probe post "$GUI_FORM" 0x0010 0 0
wait_until 10 hidden "$GUI_FORM" || fail "window not hidden"
: >"$bulk/c42/d077/Later.scr"
probe post "$tray_hwnd" 0x8001 1 0x203 # shows the window: a new walk starts
wait_until 10 visible "$GUI_FORM" || fail "window not shown"
later_listed() {
  local items
  items=$(shown_list) || return 3
  grep -qxF 'C:\windows\bulk\c42\d077\Later.scr' <<<"$items"
}
expect_true "the new walk is under way (its new file not listed yet)" not_ later_listed
tray_menu_choose x
expect_exit "E&xit during a walk" 20
