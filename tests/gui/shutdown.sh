#!/bin/bash
# "Shut Down &Windows" from the tray menu, in a prefix of its own: the program asks Windows to
# shut down, asking the other programs rather than forcing them (ExitWindowsEx with
# EWX_SHUTDOWN | EWX_FORCEIFHUNG, never EWX_FORCE: seen in Wine's relay trace of that function);
# under Wine every program is then asked to end (WM_QUERYENDSESSION): the program agrees and ends;
# another program of the session with unsaved work (Notepad with typed text) asks to save it, and
# when the user cancels it keeps running with its text. A forced shut-down ended it without asking.
# Which handlers ran is read from the test build's log in shutdown_log.sh.
# usage: shutdown.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# The wineserver must end by itself here: not a persistent one.
GUI_SERVER_STAYS=0 gui_init "$1" "$2" "$3" 120

probe spi set-active 1
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'shell32.Shell_NotifyIconA;shell32.Shell_NotifyIconW;user32.ExitWindowsEx' /f \
  >"$GUI_WORK/reg-add.out" 2>&1 || die "cannot add ExitWindowsEx to the relay trace"
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
gui_idle

# another program of the session, with unsaved work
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
edit=$(probe children "$notepad" | awk 'tolower($2) == "edit" { print $1; exit }')
[[ -n "$edit" ]] || die "notepad has no edit control"
probe paste "$edit" 0 0 "unsaved work" || die "cannot type into notepad"
expect_eq "notepad holds the unsaved text" "$(probe text "$edit")" "unsaved work"

# The menu item by its accelerator.
tray_menu_open || die "tray menu did not open"
xdotool key w
expect_true "the program ends" gui_wait_exit 30
note "program exit status ${GUI_PROG_RC:-none}"
# ExitWindowsEx(flags, reason): 0x11 = EWX_SHUTDOWN | EWX_FORCEIFHUNG; EWX_FORCE (4) would end the
# other programs without asking.
mapfile -t requests < <(grep -ao 'Call user32.ExitWindowsEx([0-9a-f]*,[0-9a-f]*)' "$GUI_WORK/program.out")
expect_eq "Shut Down asks Windows once" "${#requests[@]}" 1
expect_eq "Shut Down: EWX_SHUTDOWN | EWX_FORCEIFHUNG, no EWX_FORCE" "${requests[0]:-none}" \
  "Call user32.ExitWindowsEx(00000011,00000000)"
other_runs() { kill -0 "$other" 2>/dev/null; } # a Unix process: no could-not-tell here
# Only a shut-down of the session asks another program to end: the item chosen was Shut Down
# Windows. Notepad asks whether to save its text; cancelled, it stays with the text.
if box=$(probe msgbox --timeout 20000); then
  note "notepad asks: $(field text <<<"$box")"
  screenshot notepad-asks
  expect_true "asked to end, notepad still runs while it asks" other_runs
  probe press "$(field hwnd <<<"$box")" Cancel || fail "cannot cancel notepad's question"
  # Ordering point: notepad has answered the question (its thread handles a message posted after
  # the Cancel), so its WM_QUERYENDSESSION has returned. A forced end would not have asked at all
  # (the box above); it is still watched for, at every poll, for 3 s after that.
  probe roundtrip "$edit" 15000 >/dev/null || fail "notepad handles no message after the Cancel"
  expect_true "notepad, cancelled, keeps running (3 s from its answer)" holds_for 3 other_runs
  expect_eq "notepad keeps the unsaved text" "$(probe text "$edit")" "unsaved work"
else
  fail "notepad was not asked to save its work (ended: $(other_runs && echo no || echo yes))"
fi
