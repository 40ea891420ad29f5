#!/bin/bash
# The tray picture at the small-icon size of the display's DPI. For 96, 120, 144 and 192 DPI
# (HKCU\Control Panel\Desktop LogPixels, which Wine 8 reads when a process starts) the program,
# started with the screensaver switched off, loads the configured picture TRAYICON and then
# TRAYOFF at 16, 20, 24 and 32 px (the test build logs each picture it loads, with its size),
# and hands it to the tray: a screenshot of Wine's tray per DPI (Wine 8 draws tray icons in
# slots of its own, mostly 16, 16, 20 and 24 px at these DPIs, scaling the picture it gets; Windows'
# slot is the small-icon size). At 96 DPI, a WM_DPICHANGED to the icon's window to 192 and back
# takes the picture again at 32 and 16 px. "dormil.exe /exit" ends each run.
# usage: tray_dpi.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 190

# Both pictures logged: the configured one, then the one of the switched-off state.
two_pictures() { [[ $(log_lines "tray picture" | grep -c .) -ge 2 ]]; }

for entry in 96:16 120:20 144:24 192:32; do
  dpi=${entry%:*}
  size=${entry#*:}
  # Wine's tray (explorer.exe) takes the DPI when it starts too: a new session for each DPI.
  # The screensaver is switched off in it: Wine keeps that state in the X server (which keeps
  # it between clients: -noreset) and in the session's wineserver (one throughout the run).
  gui_new_session
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  probe spi set-active 0 || fail "$dpi DPI: cannot switch the screensaver off"
  expect_eq "$dpi DPI: the screensaver reads off before the start" "$(probe spi get-active)" 0
  : >"$GUI_LOG"
  # shellcheck disable=SC2119 # no extra environment
  gui_start
  if ! wait_until 30 tray_present; then
    fail "$dpi DPI: no tray icon"
    continue
  fi
  wait_until 10 two_pictures
  expect_eq "$dpi DPI: tray pictures loaded" "$(log_lines "tray picture" | tr '\n' '|')" \
    "tray picture TRAYICON $size|tray picture TRAYOFF $size|"
  id=$(tray_xwin) && eval "$(xdotool getwindowgeometry --shell "$id")"
  # shellcheck disable=SC2153 # X, Y, WIDTH and HEIGHT come from xdotool
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$GUI_SHOTS/tray-$dpi.png" \
    2>>"$GUI_WORK/import.err"
  note "screenshot $GUI_SHOTS/tray-$dpi.png (${WIDTH}x${HEIGHT})"
  if ((dpi == 96)); then
    # The monitor of the icon's window changes its scale: WM_DPICHANGED (as Windows sends it,
    # the suggested rectangle in the program's memory) to 192 and back; the picture in use is
    # taken again at the small-icon size of each.
    tray=$(probe find --class DormilTrayIcon --pid "$(info "$(gui_form)" pid)")
    for change in 192:32 96:16; do
      : >"$GUI_LOG"
      probe dpichanged "$tray" "${change%:*}" 0 0 0 0 || fail "WM_DPICHANGED ${change%:*}: not answered"
      expect_eq "WM_DPICHANGED ${change%:*} to the icon's window: its picture again" \
        "$(log_lines "tray picture" | tr '\n' '|')" "tray picture TRAYOFF ${change#*:}|"
    done
  fi
  (cd "$GUI_WORK" && wine "$GUI_EXE" /exit) >"$GUI_WORK/exit.out" 2>&1
  expect_eq "$dpi DPI: /exit status" "$?" 0
  expect_true "$dpi DPI: the program ended on /exit" gui_wait_exit 20
  expect_true "$dpi DPI: NIM_DELETE while it ran, then no icon in the tray" icon_deleted
done
