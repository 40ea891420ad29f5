#!/bin/bash
# A pause while a program runs, on the shipped program, driven from a script: a program of the
# probe's own with a window runs; "dormil.exe /pause-while <its pid>" switches the screensaver off
# (status 0), the tip names the program; when the program's window is closed and its process
# ends, the screensaver is on again, the tip is restored and the tray shows the notice. The time
# from the process's end to the first read of "on" is measured from outside (the probe waits on
# the process and reads the setting every 5 ms) and printed: a figure, not a verdict. A pid that
# does not run is refused with status 1 and changes nothing: before the pause, and during it (the
# pause still waits for its program, whose end still switches the screensaver on).
# usage: pause_while.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 170

active() { probe spi get-active; }

: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe spi set-active 1
tray_start enabled
tip_on=$(tray_tip)
expect_eq "on: the tip" "$tip_on" "Click to turn screensaver on"
yellow_on=$(tray_icon_yellow_percent)

# ---- a pid that does not run: refused, nothing changes
verb /quiet /pause-while 4000000
expect_eq "/pause-while a pid that does not run: status" "$VERB_RC" 1
expect_eq "/pause-while a pid that does not run: the screensaver stays on" "$(active)" 1

# ---- the program runs; the pause waits for it
(cd "$GUI_WORK" && exec wine "$GUI_PROBE" program 120) >"$GUI_WORK/program.pid" \
  2>>"$GUI_WORK/probe.err" &
unix_program=$!
wait_until 30 eval '[[ -s "$GUI_WORK/program.pid" ]]' || die "the probe's program did not start"
program_pid=$(tr -d '\r' <"$GUI_WORK/program.pid" | head -n1)
program_window=$(probe find --class DormilProbeProgram --timeout 10000) || die "no program window"
note "the program: Windows pid $program_pid, window $program_window"

verb /quiet /pause-while "$program_pid"
expect_eq "/pause-while the program: status" "$VERB_RC" 0
expect_true "paused: the screensaver reads off" wait_until 10 eval '[[ "$(active)" == 0 ]]'
expect_eq "paused: the tip names the program" "$(tray_tip)" \
  "Screensaver paused while dormil_probe.exe runs; the screen stays on"
yellow_paused=$(tray_icon_yellow_percent)
note "yellow pixels in the icon: on ${yellow_on}%, paused ${yellow_paused}%"
expect_true "paused: the tray shows the paused picture (its yellow bars)" \
  test "$yellow_paused" -ge $((yellow_on + 5))
screenshot pause-while

# ---- a refused request during the pause changes nothing of it
verb /quiet /pause-while 4000000
expect_eq "/pause-while a pid that does not run, during the pause: status" "$VERB_RC" 1
expect_eq "the refused request: the screensaver stays off" "$(active)" 0
expect_eq "the refused request: the tip still names the program" "$(tray_tip)" \
  "Screensaver paused while dormil_probe.exe runs; the screen stays on"

# ---- the program ends: closed by its window, as a user would
(cd "$GUI_WORK" && exec wine "$GUI_PROBE" await-back-on "$program_pid" 30000) \
  >"$GUI_WORK/await.out" 2>>"$GUI_WORK/probe.err" &
await=$!
wait_until 30 eval 'grep -qa waiting "$GUI_WORK/await.out"' || die "the probe does not wait on the program"
probe post "$program_window" 0x0010 0 0 # WM_CLOSE
wait_until 40 eval '! kill -0 "$await" 2>/dev/null' || fail "the probe's wait did not end"
wait "$await"
await_rc=$?
back_on=$(tr -d '\r' <"$GUI_WORK/await.out" | tail -n1)
expect_eq "the program ended: the screensaver is on again (status, probe's answer)" \
  "$await_rc/${back_on%%=*}" "0/back_on_ms"
note "figure: the screensaver on again ${back_on#back_on_ms=} ms after the program's end"
wait "$unix_program" 2>/dev/null
expect_soon "the program ended: the tray shows the notice" \
  "The pause is over: the screensaver is back on." tray_notice
expect_true "the notice goes by itself" wait_until 40 not_ tray_notice
expect_eq "the program ended: the tip is restored" "$(tray_tip)" "$tip_on"
expect_true "the program ended: the plain picture again" \
  test "$(tray_icon_yellow_percent)" -lt $((yellow_paused - 4))
gui_quit
