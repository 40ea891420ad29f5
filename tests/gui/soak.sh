#!/bin/bash
# Soak: 500 cycles of the program's commands (open and close the window, Change, Set,
# Enable/Disable, Lock Screen, Run Screensaver, open and close the tray menu), driven fast by the
# probe with the messages Windows delivers for them, and a few cycles with real input. After a
# warm-up the process's handles and its GDI and USER objects must not grow and its committed
# private pages grow by 2 % at most; no message box appears and the program still answers.
# Every figure is taken once the walk started by the last opening has ended and its thread has
# been joined ("report-idle"): a running walk holds its thread's stack and its buffers, which
# would make the figures depend on where the walk was.
#
# The test build reports its figures on the registered message "DormilTestReport" (see
# test_hooks.h): what GetProcessHandleCount and GetGuiResources say (Wine 8 says 0 to both, so
# under Wine they show nothing) and the same counted by trying every handle value and from
# Wine's GDI handle table, which do show growth under Wine.
# The whole scenario must fit in 5 minutes: the cycles get the time left after the start and
# before the end's checks. The growth checks need the warm-up and at least two reports after it:
# fewer than 150 cycles in that time fail the scenario; fewer than all of them on a loaded
# machine are noted with the count (the figures are compared and printed either way).
# usage: soak.sh PROGRAM PROBE WORKDIR
#   DORMIL_SOAK_CYCLES: other than 500, and DORMIL_SOAK_LIMIT: other than 294 s, for trials)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
limit=${DORMIL_SOAK_LIMIT:-294}
gui_init "$1" "$2" "$3" "$limit"

cycles=${DORMIL_SOAK_CYCLES:-500}
every=50
warmup=50
counters=(handles gdi user handles_scan gdi_table user_scan private_commit_bytes)

# Without a window manager, Wine waits 2 s for one to withdraw each hidden window that it takes
# for managed (every window with a caption): 4 s for each close. The program's windows are made
# unmanaged (they then hide at once); Wine's tray stays as in the other scenarios.
wine reg add 'HKCU\Software\Wine\AppDefaults\'"$(basename "$GUI_EXE")"'\X11 Driver' /v Managed \
  /d N /f >>"$GUI_WORK/wineboot.log" 2>&1 || fail "cannot make the program's windows unmanaged"
# One screensaver for Change to pick (the walk covers the whole prefix's Windows directory), and
# the screensaver on (each cycle's Lock Screen locks, which Wine refuses with a box: answered).
: >"$(gui_windir)/Soak.scr"
probe spi set-active 1
gui_start
gui_attach
wait_until 20 eval 'log_lines timing | grep -q .' || die "message loop not reached"
tray_window=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || die "no window DormilTrayIcon"

# A cycle with real input: the window opened from the tray menu, Enable/Disable clicked twice,
# the window closed with Alt+F4, the tray menu opened and closed with Escape. One runs in the
# warm-up (the first real input makes Wine create an object or two once), one at the end.
real_cycle() {
  tray_menu_choose o
  wait_until 10 visible "$GUI_FORM" || fail "real cycle $1: &Open did not show the window"
  click_ctl Button2
  click_ctl Button2
  focus_form
  xdotool key alt+F4
  wait_until 10 hidden "$GUI_FORM" || fail "real cycle $1: Alt+F4 did not hide the window"
  tray_menu_open || fail "real cycle $1: no tray menu"
  tray_menu_escape || fail "real cycle $1: Escape did not close the tray menu"
  no_unexpected_box "after real cycle $1"
}
real_cycle 1

# ---- the fast cycles
budget=$((limit - (SECONDS - GUI_T0) - 60))
note "driving $cycles cycles, figures every $every, within ${budget}s"
soak_start=$SECONDS
wine "$GUI_PROBE" soak "$GUI_FORM" "$tray_window" "$cycles" "$every" "$budget" \
  >"$GUI_WORK/soak.out" 2>>"$GUI_WORK/probe.err"
soak_rc=$?
note "cycles took $((SECONDS - soak_start))s"
tr -d '\r' <"$GUI_WORK/soak.out" | tail -n 2 | while read -r line; do note "probe: $line"; done
soak_end=$(tr -d '\r' <"$GUI_WORK/soak.out" | tail -n1)
min_cycles=150
if [[ "$soak_rc/$soak_end" == "0/done" ]]; then
  pass "all $cycles cycles driven"
elif [[ "$soak_rc" == 1 && "$soak_end" =~ ^out\ of\ time\ after\ ([0-9]+)\ cycles$ ]] &&
  ((BASH_REMATCH[1] >= min_cycles)); then
  pass "${BASH_REMATCH[1]} of $cycles cycles driven in the time (at least $min_cycles needed)"
else
  fail "cycles driven: got '$soak_rc/$soak_end', want '0/done' or at least $min_cycles cycles"
fi

real_cycle 2
reports_before=$(log_lines resources | grep -c .)
probe report-idle "$GUI_FORM" 60 || fail "no figures after the real cycle (a walk still ran)"
wait_until 10 eval "(( \$(log_lines resources | grep -c .) > $reports_before ))" ||
  fail "no figures after the real cycle"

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
    expect_true "$c grows by 2 % at most after the warm-up ($first -> $final, max $max)" \
      test $((final * 100)) -le $((first * 102))
  else
    expect_true "$c does not grow after the warm-up ($first -> $final, max $max)" \
      test "$final" -le "$first"
  fi
done
expect_true "the counts show something (handles and GDI table found)" \
  test "$(value "$last" handles_scan)" -gt 0 -a "$(value "$last" gdi_table)" -gt 0 \
  -a "$(value "$last" user_scan)" -gt 0

# ---- still answering: the window's text, and "E&xit" from the tray menu with real input
no_unexpected_box "end"
expect_true "the main window answers" eval 'probe_in text "$GUI_FORM"; [[ "$GUI_TEXT" == Dormil ]]'
tray_menu_choose x
expect_true "E&xit from the tray menu ends the program" gui_wait_exit 15
