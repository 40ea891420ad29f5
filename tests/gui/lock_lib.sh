# shellcheck shell=bash
# Helpers of the scenarios on Lock, the pause's end, messages from outside, settings changes and
# policy (lock_click.sh, pause_comes_back.sh, stray_messages.sh, settings_change.sh,
# policy.sh), on the shipped program. Sourced after lib.sh.

# Whether Windows says the screensaver is active: 1 or 0.
spi_active() { probe spi get-active; }
spi_active_is() { [[ "$(spi_active)" == "$1" ]]; }

# The program's open menus (the tray menu and its submenu), one line each.
open_menus() { probe windows --class "#32768" --visible --pid "$GUI_PID"; }
submenu_open() { (($(open_menus | grep -c .) >= 2)); }

# pause_30: "&Pause screensaver" > "For &30 minutes" from the tray menu; true once Windows says
# the screensaver is off.
pause_30() {
  tray_menu_open || {
    fail "tray menu did not open for the pause"
    return 1
  }
  xdotool key p
  wait_until 5 submenu_open || {
    fail "the pause submenu did not open"
    xdotool key Escape Escape
    return 1
  }
  xdotool key 3
  wait_until 5 menu_closed
  settle_tray
  wait_until 10 spi_active_is 0
}

# The program's instance window (the one a later start and "/exit" talk to).
instance_window() {
  probe find --class "Dormil.Instance.84f586f8-968e-40ad-b66d-239d2f641ff5" --pid "$GUI_PID"
}

# exit_command: "dormil.exe /exit", as the installer runs it; its status in EXIT_RC.
exit_command() {
  (cd "$GUI_WORK" && exec wine "$GUI_EXE" /exit) >"$GUI_WORK/exit-command.out" 2>&1
  # shellcheck disable=SC2034 # read by the scenarios
  EXIT_RC=$?
}
