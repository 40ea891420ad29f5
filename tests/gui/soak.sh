#!/bin/bash
# Soak: 500 cycles of the program's commands (open and close the window, Change, Set,
# Enable/Disable, Lock Screen, Run Screensaver, open and close the tray menu), driven fast by the
# probe with the messages Windows delivers for them, and a few cycles with real input. After a
# warm-up the process's handles and its GDI and USER objects must not grow and its committed
# private pages stay within 2 %; no message box appears and the program still answers.
#
# The test build reports its figures on the registered message "DormilTestReport" (see
# test_hooks.h): what GetProcessHandleCount and GetGuiResources say (Wine 8 says 0 to both, so
# under Wine they show nothing) and the same counted by trying every handle value and from
# Wine's GDI handle table, which do show growth under Wine.
# usage: soak.sh PROGRAM PROBE WORKDIR     (DORMIL_SOAK_CYCLES: other than 500, for a trial)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 292

cycles=${DORMIL_SOAK_CYCLES:-500}
every=50
warmup=50
counters=(handles gdi user handles_scan gdi_table user_scan private_commit_bytes)

# Without a window manager, Wine waits 2 s for one to withdraw each hidden window that it takes
# for managed (every window with a caption): 4 s for each close. The program's windows are made
# unmanaged (they then hide at once); Wine's tray stays as in the other scenarios.
wine reg add 'HKCU\Software\Wine\AppDefaults\'"$(basename "$GUI_EXE")"'\X11 Driver' /v Managed \
  /d N /f >>"$GUI_WORK/wineboot.log" 2>&1 || fail "cannot make the program's windows unmanaged"
# One screensaver for Change to pick (the walk covers the whole prefix's Windows directory).
: >"$(gui_windir)/Soak.scr"
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
wait_until 20 eval 'log_lines timing | grep -q .' || die "message loop not reached"
tray_window=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || die "no window DormilTrayIcon"

# ---- the fast cycles
note "driving $cycles cycles, figures every $every"
wine "$GUI_PROBE" soak "$GUI_FORM" "$tray_window" "$cycles" "$every" >"$GUI_WORK/soak.out" \
  2>>"$GUI_WORK/probe.err"
soak_rc=$?
tr -d '\r' <"$GUI_WORK/soak.out" | tail -n 2 | while read -r line; do note "probe: $line"; done
expect_eq "all $cycles cycles driven" "$soak_rc/$(tr -d '\r' <"$GUI_WORK/soak.out" | tail -n1)" "0/done"

# ---- a few cycles with real input
real_cycle() {
  tray_menu_choose o
  wait_until 10 visible "$GUI_FORM" || fail "real cycle $1: &Open did not show the window"
  click_ctl Button1
  click_ctl Button2
  click_ctl Button3
  click_ctl runbtn
  local lv rect l t b
  lv=$(ctl ListView1)
  IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" 0)"
  click_at $((l + 10)) $(((t + b) / 2))
  click_ctl Button4
  focus_form
  xdotool key alt+F4
  wait_until 10 hidden "$GUI_FORM" || fail "real cycle $1: Alt+F4 did not hide the window"
  tray_menu_open || fail "real cycle $1: no tray menu"
  tray_menu_escape || fail "real cycle $1: Escape did not close the tray menu"
}
real_cycle 1
no_unexpected_box "after the real cycles"
probe post-named "$GUI_FORM" DormilTestReport 0 0
wait_until 10 eval "(( \$(log_lines resources | grep -c .) >= $((cycles / every + 2)) ))" ||
  fail "no figures after the real cycles"

# ---- the figures: before the first cycle, then every $every cycles, then after the real cycles
mapfile -t reports < <(log_lines resources)
note "${#reports[@]} reports"
value() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<"${reports[$1]}"; }
base=$((warmup / every))
last=$((${#reports[@]} - 1))
((last > base)) || die "too few reports to compare (${#reports[@]})"
for c in "${counters[@]}"; do
  first=$(value "$base" "$c")
  final=$(value "$last" "$c")
  max=$first
  for ((i = base; i <= last; i++)); do
    v=$(value "$i" "$c")
    ((v > max)) && max=$v
  done
  note "$c: at start $(value 0 "$c"), after warm-up (cycle $warmup) $first, last $final, max $max"
  if [[ "$c" == private_commit_bytes ]]; then
    expect_true "$c within 2 % after the warm-up ($first -> $final)" \
      test $((final * 100)) -le $((first * 102)) -a $((final * 100)) -ge $((first * 98))
  else
    expect_true "$c does not grow after the warm-up ($first -> $final, max $max)" \
      test "$final" -le "$first"
  fi
done
expect_true "the counts show something (handles and GDI table found)" \
  test "$(value "$last" handles_scan)" -gt 0 -a "$(value "$last" gdi_table)" -gt 0 \
  -a "$(value "$last" user_scan)" -gt 0

# ---- still answering
no_unexpected_box "end"
expect_true "the main window answers" eval '[[ "$(probe text "$GUI_FORM")" == Dormil ]]'
expect_true "the tray menu still opens" tray_menu_open
tray_menu_choose_x() {
  xdotool key x
  wait_until 5 menu_closed
}
tray_menu_choose_x
expect_true "E&xit ends the program" gui_wait_exit 15
