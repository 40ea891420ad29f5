#!/bin/bash
# Messages the program did not post itself: WM_APP + 20 and WM_APP + 21 (the numbers its own
# wake-ups use), broadcast to every top-level window and posted to each of its windows, with
# zero and random wParam/lParam, leave it running with its list as the walk found it. The tray
# menus' commands as WM_COMMAND (a menu's id, lParam 0), broadcast and posted to each window of
# the program, run nothing: the hidden window stays hidden, the screensaver on,
# ScreenSaverIsSecure as it was, no dialog opens, the program runs on. Its instance window
# survives WM_CLOSE (taskkill without /F), and "/exit" ends the program after that. On the
# shipped program.
# usage: stray_messages.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lock_lib.sh
source "$(dirname "$0")/lock_lib.sh"
gui_init "$1" "$2" "$3" 150

gui_prepare_windir
mapfile -t want_list < <(gui_expected_list | sort)
probe spi set-active 1
gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "&Open did not show the window"
lv=$(ctl ListView1)
# The list, sorted (the walk's order within a directory is the file system's).
list_now() { probe lv "$lv" | cut -f3 | sort | tr '\n' '|'; }
want="$(printf '%s|' "${want_list[@]}")"
list_is_full() { [[ "$(list_now)" == "$want" ]]; }
expect_true "the walk fills the list" wait_until 20 list_is_full
instance=$(instance_window) || die "no instance window"
mapfile -t tops < <(probe windows --pid "$GUI_PID" | cut -f1)

# ---- WM_APP + 20 and + 21: broadcast, and posted to each window of the program
rnd() { printf '0x%04x%04x%04x%04x' $RANDOM $RANDOM $RANDOM $RANDOM; }
for message in 0x8014 0x8015; do
  for params in "0 0" "$(rnd) $(rnd)" "0 $(rnd)" "$(rnd) 0"; do
    read -r w l <<<"$params"
    probe post 0xffff "$message" "$w" "$l" || fail "cannot broadcast $message $w $l"
    for t in "${tops[@]}"; do probe post "$t" "$message" "$w" "$l" >/dev/null; done
  done
  gui_idle
  # Still running 2 s on, and still answering a message posted after them: a loop that had
  # ended would answer none.
  expect_true "after $message from outside: still running" runs_on 2
  expect_true "after $message from outside: still answering" sync_queue
  expect_eq "after $message from outside: the list is intact" "$(list_now)" "$want"
  expect_true "after $message from outside: the window is shown" visible "$GUI_FORM"
done
no_unexpected_box "the messages from outside"

# ---- the tray menus' commands from another program: "Shut Down", "E&xit", "&Open",
# "&Disable screensaver", "&Run screensaver" (it would store "0" in ScreenSaverIsSecure), the
# about item, "Res&ume", the five lengths, "Until...", "While..."
probe reg set-sz ScreenSaverIsSecure 1
probe post "$GUI_FORM" 0x10 0 0
wait_until 10 hidden "$GUI_FORM" || fail "the window did not close"
windows_before=$(visible_windows) || fail "cannot list the program's windows"
for id in 201 202 203 204 205 206 207 210 211 212 213 214 220 221; do
  probe post 0xffff 0x111 "$id" 0 || fail "cannot broadcast WM_COMMAND $id"
  for t in "${tops[@]}"; do probe post "$t" 0x111 "$id" 0 >/dev/null; done
done
gui_idle
expect_true "after the menu's commands from outside: still running" runs_on 2
expect_true "after the menu's commands from outside: still answering" sync_queue
expect_eq "after the menu's commands from outside: the screensaver is on" "$(spi_active)" 1
secure_in
expect_eq "after the menu's commands from outside: ScreenSaverIsSecure as it was" \
  "$GUI_SECURE" "REG_SZ 1"
expect_true "after the menu's commands from outside: the window stays hidden" hidden "$GUI_FORM"
windows_after=$(visible_windows) || fail "cannot list the program's windows again"
expect_eq "after the menu's commands from outside: no window opened" "$windows_after" \
  "$windows_before"
no_unexpected_box "the menu's commands from outside"

# ---- WM_CLOSE to the instance window; "/exit" still finds it
probe post "$instance" 0x10 0 0
gui_idle
expect_true "the instance window survives WM_CLOSE" probe exists "$instance"
exit_command
expect_eq "/exit after WM_CLOSE: its status" "$EXIT_RC" 0
expect_true "/exit after WM_CLOSE: the program ends" gui_wait_exit 20
