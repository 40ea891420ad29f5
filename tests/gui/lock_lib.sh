# shellcheck shell=bash
# Helpers of the scenarios on Lock, the pause's end, messages from outside, settings changes and
# policy (lock_click.sh, pause_comes_back.sh, stray_messages.sh, settings_change.sh,
# policy.sh), on the shipped program. Sourced after lib.sh.

# Whether Windows says the screensaver is active: 1 or 0.
spi_active() { probe spi get-active; }
spi_active_is() { [[ "$(spi_active)" == "$1" ]]; }


# pause_30: "&Pause screensaver" > "For &30 minutes" from the tray menu; true once Windows says
# the screensaver is off.
pause_30() {
  pause_submenu_open || return 1
  menu_key 3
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
