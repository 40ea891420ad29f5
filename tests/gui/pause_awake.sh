#!/bin/bash
# A pause holds the display and the computer awake, on the shipped program, seen from outside in
# Wine's relay trace of the program's power calls alone (RelayInclude), with no hook of its own.
# Wine's PowerCreateRequest answers INVALID_HANDLE_VALUE, so the program holds both through the
# window thread's execution state: SetThreadExecutionState(80000003) as a pause starts, 80000000
# as it ends, 80000001 while the session is locked. Dormil's own Lock (a click on the icon during
# the pause) lets the display go before it calls LockWorkStation, and takes it again when Wine
# refuses the lock. Nothing is held before the first pause or
# between pauses (a wake-up and a lock then call nothing), and nothing after the end. A pause from
# the tray menu ends with "Res&ume screensaver"; one from "/pause 20" ends with "/exit". The tip
# says "; the screen stays on" while the hold is taken (screenshot: shots/tip-stays-on.png).
# usage: pause_awake.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lock_lib.sh
source "$(dirname "$0")/lock_lib.sh"
gui_init "$1" "$2" "$3" 180

: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe spi set-active 1
# The tray's calls stay traced (icon_deleted), and the power calls join them.
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /f /d \
  'shell32.Shell_NotifyIconA;shell32.Shell_NotifyIconW;user32.LockWorkStation;PowerCreateRequest;PowerSetRequest;PowerClearRequest;SetThreadExecutionState' \
  >"$GUI_WORK/reg-add.out" 2>&1 || die "cannot add the power calls to the relay trace"
gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
gui_idle

# The trace's calls of one function, one line each: its arguments ("80000003").
calls_of() {
  tr -d '\r' <"$GUI_WORK/program.out" | sed -nE "s/^[0-9a-f]+:Call [A-Za-z0-9_]+\.$1\((.*)\) ret=.*/\1/p"
}
states() { calls_of SetThreadExecutionState | paste -sd' ' -; }
states_are() { [[ "$(states)" == "$1" ]]; }
creates() { calls_of PowerCreateRequest | wc -l; }
# The execution states and the locks, in the order called: "80000001 lock 80000003".
states_and_locks() {
  tr -d '\r' <"$GUI_WORK/program.out" |
    sed -nE 's/^[0-9a-f]+:Call [A-Za-z0-9_]+\.(SetThreadExecutionState\((.*)\)|LockWorkStation\(\)) ret=.*/\2 \1/p' |
    sed -E 's/^ LockWorkStation.*/lock/; s/ SetThreadExecutionState.*//' | paste -sd' ' -
}

# The tip while paused: "Screensaver paused until H:MM (N min left); the screen stays on".
paused_tip='^Screensaver paused until [0-9]{1,2}[:.][0-9]{2}( ?[AaPp]\.? ?[Mm]\.?)? \(([0-9]+ h )?[0-9]+ min left\)'

# ---- the window, opened once, reads the plan into its power line (Wine: no plan), and is closed
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "&Open did not show the window"
plan_line='Plugged in: the power plan could not be read'
expect_eq "the window's power line: the plan" "$(ctl_text PowerLine)" "$plan_line"
probe post "$GUI_FORM" 0x10 0 0 # WM_CLOSE hides it
wait_until 10 hidden "$GUI_FORM" || fail "the window not hidden by WM_CLOSE"
power_line_is_pause() { ctl_text_in PowerLine && grep -Eq "$paused_tip; the screen stays on\$" <<<"$GUI_ANSWER"; }

# ---- nothing is held before a pause: the start, a wake-up and a lock call nothing
probe post "$GUI_FORM" 0x218 0x12 0 # WM_POWERBROADCAST PBT_APMRESUMEAUTOMATIC
probe post "$GUI_FORM" 0x2B1 0x7 0  # WM_WTSSESSION_CHANGE WTS_SESSION_LOCK
probe post "$GUI_FORM" 0x2B1 0x8 0  # WTS_SESSION_UNLOCK
sync_queue
expect_eq "before any pause: no execution state set" "$(states)" ""
expect_eq "before any pause: no power request asked for" "$(creates)" 0

# ---- a pause from the tray menu holds both, "Res&ume screensaver" lets go
pause_30 || fail "the pause from the menu did not switch the screensaver off"
expect_true "the menu's pause: PowerCreateRequest tried first" wait_until 10 eval '(($(creates) >= 1))'
expect_true "the menu's pause holds the display and the system" \
  wait_until 10 states_are 80000003
tip=$(GUI_TIP_SHOT=tip-stays-on tray_tip)
expect_true "the menu's pause: the tip '$tip' says the screen stays on" \
  grep -Eq "$paused_tip; the screen stays on\$" <<<"$tip"
expect_true "the menu's pause: the window's power line says the screen stays on" power_line_is_pause
tray_menu_choose u # "Res&ume screensaver"
expect_true "Resume: the screensaver is on again" wait_until 10 spi_active_is 1
expect_true "Resume lets go (ES_CONTINUOUS alone)" wait_until 10 states_are "80000003 80000000"
expect_eq "Resume: the window's power line says the plan again" "$(ctl_text PowerLine)" "$plan_line"

# ---- between pauses a wake-up and a lock hold nothing
probe post "$GUI_FORM" 0x218 0x7 0 # PBT_APMRESUMESUSPEND
probe post "$GUI_FORM" 0x2B1 0x7 0
probe post "$GUI_FORM" 0x2B1 0x8 0
sync_queue
expect_eq "no pause: the wake-up and the lock set nothing" "$(states)" "80000003 80000000"

# ---- "/pause 20" holds both; the lock lets the display go, the unlock takes it again
verb /pause 20
expect_eq "/pause 20: status" "$VERB_RC" 0
expect_true "/pause 20 holds the display and the system" \
  wait_until 10 states_are "80000003 80000000 80000003"
expect_true "/pause 20: the window's power line says the screen stays on" power_line_is_pause
# The window opened during the pause reads the plan again, and still says the pause (looked at:
# shots/window-paused.png).
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || fail "&Open during the pause did not show the window"
expect_true "/pause 20, the window opened: its power line says the screen stays on" power_line_is_pause
screenshot_window window-paused "$GUI_FORM"
probe post "$GUI_FORM" 0x10 0 0
wait_until 10 hidden "$GUI_FORM" || fail "the window not hidden by WM_CLOSE"
probe post "$GUI_FORM" 0x2B1 0x7 0
sync_queue
expect_eq "locked: only the system is held" "$(states)" "80000003 80000000 80000003 80000001"
expect_eq "locked: the window's power line says the plan again" "$(ctl_text PowerLine)" "$plan_line"
probe post "$GUI_FORM" 0x2B1 0x8 0
probe post "$GUI_FORM" 0x218 0x12 0
sync_queue
expect_true "unlocked: the window's power line says the screen stays on" power_line_is_pause
expect_eq "unlocked: both again; a wake-up keeps them" "$(states)" \
  "80000003 80000000 80000003 80000001 80000003"
tip=$(tray_tip)
expect_true "/pause 20: the tip '$tip' says the screen stays on" \
  grep -Eq "$paused_tip; the screen stays on\$" <<<"$tip"

# ---- Dormil's own Lock during the pause: the display goes first; Wine refuses the lock (its box
# is dismissed), and the display is held again
settle_tray
tray_click 1
if out=$(probe msgbox --pid "$GUI_PID" --timeout 10000); then
  probe press "$(field hwnd <<<"$out")" OK
  wait_until 5 not_ probe msgbox --pid "$GUI_PID" >/dev/null || fail "Lock: box not dismissed"
else
  fail "Lock during the pause: no box for the refused lock"
fi
expect_eq "Lock during the pause: the display goes before LockWorkStation, and comes back" \
  "$(states_and_locks)" "80000003 80000000 80000003 80000001 80000003 80000001 lock 80000003"

# ---- "/exit" during the pause lets go, and nothing comes after the end
exit_command
expect_eq "/exit: status" "$EXIT_RC" 0
expect_exit "/exit during the pause" 15
expect_eq "/exit during the pause: the screensaver is on" "$(spi_active)" 1
expect_eq "the end lets go, and nothing is set after it" "$(states)" \
  "80000003 80000000 80000003 80000001 80000003 80000001 80000003 80000000"
expect_eq "no request was made, so none was set" "$(calls_of PowerSetRequest | wc -l)" 0
