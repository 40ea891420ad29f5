#!/bin/bash
# Pausing the screensaver from the tray menu, with every pause shortened to PAUSE_S seconds by
# the test build (DORMIL_TEST_PAUSE_SECONDS): the menu offers the lengths below "&Disable
# screensaver"; a pause switches the screensaver off, the tip shows its end and the menu offers
# "Res&ume screensaver"; at the end it is on again with the tip restored. Then: resume early; a
# wake-up and a clock change before the end keep the pause; a toggle during a pause leaves what
# the user chose; "E&xit" during a pause leaves the screensaver on. The menus and the pause timer
# (armed for the time left) are read from the test build's log. What the shipped program shows of
# a pause of its own length is checked in pause.sh.
# usage: pause_log.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 300

PAUSE_S=30
lengths='{For 1&5 minutes|For &30 minutes|For &1 hour|For &2 hours|For &4 hours|[sep]|&Until…|&While a program runs…}'
head='Shut Down &Windows|[sep]|E&xit|[sep]|&Open[default]'
tail='&Run Screensaver|&Lock Screen'
menu_offer="$head|&Disable screensaver|&Pause screensaver$lengths|$tail"
menu_resume="$head|&Enable screensaver|Res&ume screensaver|$tail"
menu_greyed="$head|&Enable screensaver|&Pause screensaver[grey]$lengths|$tail"
tip_on='Click to turn screensaver on'
tip_off='Right click to enable screensaver'

# What the window shows and what Windows says: "Screensaver is: ON/1" (state_in, lib.sh).
state() { state_in && printf '%s\n' "$GUI_STATE"; }
state_is() { state_in && [[ "$GUI_STATE" == "$1" ]]; }


# pause_for KEY [SHOT]: "&Pause screensaver" and the length with that accelerator key; SHOT
# names a screenshot of both menus, taken while the submenu is open.
pause_for() {
  pause_submenu_open || return 1
  if [[ -n "${2:-}" ]]; then
    local r right=0 bottom=0
    while IFS=, read -r _ _ r b; do
      ((r > right)) && right=$r
      ((b > bottom)) && bottom=$b
    done < <(open_menus | cut -f4)
    import -window root -crop "$((right + 12))x$((bottom + 12))+0+0" +repage \
      "$GUI_SHOTS/$2.png" 2>>"$GUI_WORK/import.err"
    note "screenshot $GUI_SHOTS/$2.png"
  fi
  xdotool key "$1"
  wait_until 5 menu_closed
  settle_tray
}

# tip_shot NAME: hovers over the icon until its tip shows, and takes a screenshot of the corner
# with the icon and the tip.
tip_shot() {
  local x y
  read -r x y < <(tray_icon_point) || return 1
  hover "$x" "$((y + 1))"
  if wait_until "${GUI_TIP_S:-6}" visible_tip >/dev/null; then
    import -window root -crop 420x90+0+0 +repage "$GUI_SHOTS/$1.png" 2>>"$GUI_WORK/import.err"
    note "screenshot $GUI_SHOTS/$1.png"
  else
    note "no tip shown: no screenshot $1"
  fi
  tip_away
}

last_pause_timer() { log_lines "pause timer" | tail -n1; }
# ran NAME N: the test build logged the handler N times.
ran() { [[ "$(handler_count "$1")" == "$2" ]]; }
# past SECONDS: the Unix clock is past that time.
past() { ((EPOCHSECONDS > $1)); }

# A screensaver chosen: the tips are the plain on/off ones (with none, a click locks the computer
# and the tip says so: lock_click.sh).
: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe spi set-active 1
gui_start DORMIL_TEST_PAUSE_SECONDS=$PAUSE_S
gui_attach
wait_until 20 tray_present || die "no tray icon"
wait_until 20 eval 'log_lines timing | grep -q .' || fail "message loop not reached"

# ---- the menu offers the pause; no timer runs before one
tray_menu_open || die "tray menu did not open"
expect_eq "menu before a pause" "$(last_menu)" "$menu_offer"
tray_menu_escape || fail "Escape did not close the menu"
expect_eq "no pause timer before a pause" "$(log_lines "pause timer" | grep -c .)" 0

# ---- pause, and let it run out
before=$(date +%s)
pause_for 3 pause-menu
expect_true "PauseClick ran" wait_until 10 ran PauseClick 1
after=$(date +%s)
expect_true "paused: the screensaver reads off" wait_until 10 state_is "Screensaver is: OFF/0"
expect_eq "paused: the timer runs until the end" "$(last_pause_timer)" "pause timer on $((PAUSE_S * 1000))"
tip=$(tray_tip)
expect_true "paused: tip '$tip' names the end in the time format" \
  grep -Eq '^Screensaver paused until [0-9]{1,2}[:.][0-9]{2}( ?[AaPp]\.? ?[Mm]\.?)? \(([0-9]+ h )?[0-9]+ min left\); the screen stays on$' <<<"$tip"
end_minute=${tip#Screensaver paused until }
end_minute=${end_minute:0:5}
end_minute=$(sed -E 's/^[0-9]{1,2}[:.]([0-9]{2}).*/\1/' <<<"$end_minute")
expect_true "paused: the tip's minute $end_minute is the end's" \
  test "$end_minute" = "$(date +%M -d "@$((before + PAUSE_S))")" -o \
  "$end_minute" = "$(date +%M -d "@$((after + PAUSE_S))")"
tip_shot pause-tip
tray_menu_open || fail "tray menu did not open while paused"
expect_eq "paused: menu" "$(last_menu)" "$menu_resume"
screenshot pause-menu-resume
tray_menu_escape || fail "Escape did not close the menu"
expect_true "at the end: the screensaver reads on" \
  wait_until $((PAUSE_S + 20)) state_is "Screensaver is: ON/1"
expect_true "at the end: OnPauseTimer ran" test "$(handler_count OnPauseTimer)" -ge 1
expect_true "at the end: the program asked for the notice" \
  wait_until 10 eval 'log_lines tray | grep -qx "tray notice 1 The pause is over: the screensaver is back on."'
expect_soon "at the end: the tray shows the notice" \
  "The pause is over: the screensaver is back on." tray_notice
expect_eq "at the end: the timer is stopped" "$(last_pause_timer)" "pause timer off"
# Wine's tray shows a notification for 10 to 30 s, and no tip over it meanwhile.
expect_true "at the end: the notice goes by itself" wait_until 40 not_ tray_notice
expect_eq "at the end: tip restored" "$(tray_tip)" "$tip_on"
tray_menu_open || fail "tray menu did not open after the pause"
expect_eq "after the pause: menu" "$(last_menu)" "$menu_offer"
tray_menu_escape || fail "Escape did not close the menu"

# ---- a wake-up and a clock change before the end keep the pause; resume early
# The clock is not moved (Wine takes the host's): each message comes before the end, and the
# timer must then be armed for the time left, never for the whole length again.
ms_now() { local t=${EPOCHREALTIME/[.,]/}; echo "${t%???}"; }
pause_for 5
paused_by=$(ms_now) # the pause started before this
expect_true "second pause: reads off" wait_until 10 state_is "Screensaver is: OFF/0"
# Two seconds into the pause, so that the time left is clearly less than the whole length.
wait_until 10 past $((paused_by / 1000 + 2))
# message | its handler | how often it has run then | its name
while IFS='|' read -r message handler count what; do
  before_post=$(ms_now)
  # shellcheck disable=SC2086 # the message and its parameters
  probe post "$GUI_FORM" $message
  expect_true "$what is handled" wait_until 10 ran "$handler" "$count"
  sync_queue # the handler has returned: its timer line is written
  expect_eq "$what before the end keeps the pause" "$(state)" "Screensaver is: OFF/0"
  armed=$(last_pause_timer)
  left_at_most=$((paused_by + PAUSE_S * 1000 - before_post + 1))
  expect_true "$what: the timer is armed for the time left ('$armed', at most ${left_at_most} ms)" \
    eval '[[ "$armed" =~ ^"pause timer on "([0-9]+)$ ]] && ((BASH_REMATCH[1] <= left_at_most))'
done <<'CASES'
0x218 0x12 0|OnPowerResumed|1|the wake-up (PBT_APMRESUMEAUTOMATIC)
0x218 0x7 0|OnPowerResumed|2|the wake-up by the user (PBT_APMRESUMESUSPEND)
0x1E 0 0|OnClockChanged|1|the clock change
CASES
tray_menu_choose u
expect_true "ResumeClick ran" wait_until 10 ran ResumeClick 1
expect_true "resumed early: reads on" wait_until 10 state_is "Screensaver is: ON/1"
expect_eq "resumed early: the timer is stopped" "$(last_pause_timer)" "pause timer off"
expect_eq "resumed early: tip restored" "$(tray_tip)" "$tip_on"
# ResumeClick has run (above), and a notice is asked for inside the handler that ends a pause.
expect_eq "resumed early: no notice (only the first pause's)" "$(log_lines 'tray notice' | grep -c .)" "1"

# ---- a toggle during a pause: the user's choice stays after the end
pause_for 1
paused_at=$(date +%s)
expect_true "third pause: reads off" wait_until 10 state_is "Screensaver is: OFF/0"
tray_menu_choose e # "&Enable screensaver"
expect_true "toggled on during the pause" wait_until 10 state_is "Screensaver is: ON/1"
expect_eq "the toggle ends the pause and its timer" "$(last_pause_timer)" "pause timer off"
tray_menu_choose d # "&Disable screensaver": the user chooses off
expect_true "toggled off again" wait_until 10 state_is "Screensaver is: OFF/0"
timer_fires=$(handler_count OnPauseTimer)
# Past the pause's end, by the clock: nothing switches the screensaver back on.
wait_until $((PAUSE_S + 20)) past $((paused_at + PAUSE_S + 2))
expect_eq "after the end the user's choice stays" "$(state)" "Screensaver is: OFF/0"
expect_eq "no pause timer fired after the toggle" "$(handler_count OnPauseTimer)" "$timer_fires"
expect_eq "user's choice: tip" "$(tray_tip)" "$tip_off"
tray_menu_open || fail "tray menu did not open"
expect_eq "off and no pause: the pause item is greyed" "$(last_menu)" "$menu_greyed"
screenshot pause-menu-greyed
tray_menu_escape || fail "Escape did not close the menu"

# ---- Exit during a pause leaves the screensaver on
tray_menu_choose e
expect_true "on again" wait_until 10 state_is "Screensaver is: ON/1"
pause_for 2
expect_true "fourth pause: reads off" wait_until 10 state_is "Screensaver is: OFF/0"
tray_menu_choose x
expect_true "E&xit ends the program" gui_wait_exit 15
expect_eq "exit status" "${GUI_PROG_RC:-none}" 0
expect_eq "after E&xit during a pause the screensaver is on" "$(probe spi get-active)" 1
