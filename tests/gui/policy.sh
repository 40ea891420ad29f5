#!/bin/bash
# An organisation's policy (HKCU\Software\Policies\Microsoft\Windows\Control Panel\Desktop), each
# of its four values in turn, as REG_SZ or REG_DWORD, then all four: the matching controls are
# greyed (and only they), the window shows the policy's value and a note of what the
# organisation sets, and nothing the user does writes over it: the greyed control typed into and
# clicked, its tray menu item chosen, its click posted from outside (the program says that the
# organisation sets it). A value changed behind the program's back is still shown as the
# policy's when the window opens again. A policy "screensaver off" that arrives during a pause
# stays off after "/resume", and after the pause's time. With all four set, the window is
# screenshot and the note overlaps nothing. On the shipped program.
# usage: policy.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=lock_lib.sh
source "$(dirname "$0")/lock_lib.sh"
gui_init "$1" "$2" "$3" 240

readonly TITLE="Tavren 2"
readonly COMMANDS=(Edit1 Button1 Button2 runbtn Button4)
gui_prepare_windir

start_and_open() {
  gui_start
  gui_attach
  wait_until 30 tray_present || die "$1: no tray icon"
  tray_menu_choose o
  wait_until 10 visible "$GUI_FORM" || die "$1: &Open did not show the window"
}

# greyed_are WHAT NAME...: exactly these of the command controls are greyed.
greyed_are() {
  local what=$1 name want
  shift
  for name in "${COMMANDS[@]}"; do
    want=1
    [[ " $* " == *" $name "* ]] && want=0
    expect_eq "$what: $name enabled" "$(info "$(ctl "$name")" enabled)" "$want"
  done
}

# note_says WHAT TEXT: the policy note is shown with that text.
note_says() {
  local note
  note=$(ctl PolicyNote)
  expect_eq "$1: the note" "$(probe text "$note")" "$2"
  expect_eq "$1: the note is shown" "$(info "$note" visible)" 1
}

# posted_click_refused WHAT CONTROL TEXT: the control's click posted from outside (as a greyed
# control cannot be clicked) is answered by the box that says the organisation sets it.
posted_click_refused() {
  local h
  h=$(ctl "$2")
  probe post "$GUI_FORM" 0x111 "$(awk -F'\t' -v n="$2" '$1 == n { print $2 }' "$GUI_SRC/controls.tsv")" \
    "$h" >/dev/null
  msgbox_expect "$1: its click posted from outside" "$TITLE" "$3" 0
}

# reopen: the window closed and opened again (FormShow reads Windows and the policy again).
reopen() {
  probe post "$GUI_FORM" 0x10 0 0
  wait_until 10 hidden "$GUI_FORM" || fail "the window did not close"
  tray_menu_choose o
  wait_until 10 visible "$GUI_FORM" || fail "&Open did not show the window again"
}

ended() {
  gui_quit
  for name in ScreenSaveTimeOut ScreenSaveActive ScreenSaverIsSecure SCRNSAVE.EXE; do
    probe policy del "$name"
  done
}

# ---- ScreenSaveTimeOut (REG_DWORD, seconds)
probe spi set-timeout 600
probe policy set-dword ScreenSaveTimeOut 600
start_and_open "timeout"
greyed_are "timeout" Edit1 Button1
note_says "timeout" "Set by your organisation: timeout"
expect_eq "timeout: shown" "$(ctl_text StaticText1)" "10"
click_ctl Edit1
xdotool key End BackSpace BackSpace 5
click_ctl Button1
# Ordering point for real input (posted messages are handled before it, so a posted round trip
# is none): Tab and Shift+Tab seen to move the focus come after the clicks and keys above.
sync_keys
no_unexpected_box "timeout: the greyed field and Set"
expect_eq "timeout: typing and Set leave the running value the policy's" "$(probe spi get-timeout)" 600
printf '5' >"$GUI_WORK/five.txt"
probe settextfile "$(ctl Edit1)" "$(winpath "$GUI_WORK/five.txt")"
posted_click_refused "timeout" Button1 "Your organisation sets the screensaver timeout."
expect_eq "timeout: the posted Set leaves the running value the policy's" "$(probe spi get-timeout)" 600
probe spi set-timeout 120 # behind the program's back
reopen
expect_eq "timeout: shown again as the policy's" "$(ctl_text StaticText1)" "10"
ended

# ---- ScreenSaveActive (REG_SZ "1")
probe spi set-active 1
probe policy set-sz ScreenSaveActive 1
start_and_open "on/off"
greyed_are "on/off" Button2
note_says "on/off" "Set by your organisation: on/off"
expect_eq "on/off: shown" "$(ctl_text StaticText2)" "Screensaver is: ON"
tray_menu_choose d # "&Disable screensaver", greyed
# The menu's key was handled once the menu is seen closed (menu_key); a command it chose runs as
# the menu returns, in the handler that opened it, before the posted round trips handled after.
gui_idle
expect_eq "on/off: the greyed menu item leaves the running value the policy's" "$(spi_active)" 1
posted_click_refused "on/off" Button2 "Your organisation sets whether the screensaver is on."
expect_eq "on/off: the posted toggle leaves the running value the policy's" "$(spi_active)" 1
probe spi set-active 0 # behind the program's back
reopen
expect_eq "on/off: shown again as the policy's" "$(ctl_text StaticText2)" "Screensaver is: ON"
ended

# ---- a policy "off" (REG_SZ "0") that arrives during a pause: nothing writes over it, neither
# "/resume" nor the pause's end (a pause until the minute after next, under 2 minutes away)
probe spi set-active 1
start_and_open "off during a pause"
verb /quiet /pause 30
expect_eq "off during a pause: /pause 30 status" "$VERB_RC" 0
expect_true "off during a pause: paused" wait_until 10 spi_active_is 0
probe policy set-sz ScreenSaveActive 0
verb /quiet /resume
expect_eq "off during a pause: /resume status" "$VERB_RC" 0
expect_eq "off during a pause: /resume leaves the policy's off" "$(spi_active)" 0
expect_eq "off during a pause: shown after /resume" "$(ctl_text StaticText2)" "Screensaver is: OFF"
probe policy del ScreenSaveActive
probe spi set-active 1 # behind the program's back: on, so that a pause can start
# Until a time of day: the end comes in the next two minutes, more than 15 s from now.
until_minute=$(date -d "+$((($(date +%S | sed 's/^0//') > 45) + 1)) min" +%H:%M)
verb /quiet /pause "$until_minute"
expect_eq "off during a pause until $until_minute: status" "$VERB_RC" 0
expect_true "off during a pause until $until_minute: paused" wait_until 10 spi_active_is 0
probe policy set-sz ScreenSaveActive 0
not_paused() { [[ "$(tray_tip)" != "Screensaver paused"* ]]; }
expect_true "off during a pause until $until_minute: the pause ends" wait_until 150 not_paused
expect_eq "off during a pause until $until_minute: its end leaves the policy's off" \
  "$(spi_active)" 0
expect_eq "off during a pause: shown after its end" "$(ctl_text StaticText2)" "Screensaver is: OFF"
screenshot policy-off-after-pause
ended

# ---- ScreenSaverIsSecure (REG_SZ "1"): Run Screensaver would store "0"
probe spi set-active 1
probe reg set-sz ScreenSaverIsSecure 1
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe policy set-sz ScreenSaverIsSecure 1
start_and_open "password"
greyed_are "password" runbtn
note_says "password" "Set by your organisation: password"
posted_click_refused "password" runbtn "Your organisation has the screensaver ask for the password."
expect_eq "password: the flag is not written over" "$(probe reg get ScreenSaverIsSecure | tr '\t' ' ')" \
  "REG_SZ 1"
ended

# ---- SCRNSAVE.EXE (REG_SZ, a path)
probe reg set-sz SCRNSAVE.EXE 'C:\windows\System.scr'
probe policy set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
start_and_open "screensaver"
greyed_are "screensaver" Button4
note_says "screensaver" "Set by your organisation: screensaver"
expect_eq "screensaver: shown" "$(ctl_text Label7)" "Top.scr"
posted_click_refused "screensaver" Button4 "Your organisation sets the screensaver."
expect_eq "screensaver: the user's choice is not written over" \
  "$(probe reg get SCRNSAVE.EXE | tr '\t' ' ')" 'REG_SZ C:\windows\System.scr'
ended

# ---- all four (timeout as REG_SZ, on/off as REG_DWORD): the window as the user sees it
probe policy set-sz ScreenSaveTimeOut 900
probe policy set-dword ScreenSaveActive 1
probe policy set-sz ScreenSaverIsSecure 1
probe policy set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
start_and_open "all four"
greyed_are "all four" "${COMMANDS[@]}"
note_says "all four" "Set by your organisation: timeout, on/off, password, screensaver"
expect_eq "all four: timeout shown" "$(ctl_text StaticText1)" "15"
# The note lies inside the window, below Label4 and above Button3.
IFS=, read -r nl nt nr nb <<<"$(info "$(ctl PolicyNote)" rect)"
IFS=, read -r _ _ _ label4_bottom <<<"$(info "$(ctl Label4)" rect)"
IFS=, read -r _ button3_top _ _ <<<"$(info "$(ctl Button3)" rect)"
IFS=, read -r _ _ form_right _ <<<"$(info "$GUI_FORM" rect)"
expect_true "all four: the note ($nl,$nt,$nr,$nb) is below Label4 (bottom $label4_bottom)" \
  test "$nt" -ge "$label4_bottom"
expect_true "all four: the note ends above Button3 (top $button3_top)" test "$nb" -le "$button3_top"
expect_true "all four: the note ends inside the window (right $form_right)" test "$nr" -le "$form_right"
screenshot_window policy-all-four "$GUI_FORM"
ended
