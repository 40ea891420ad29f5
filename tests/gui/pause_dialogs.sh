#!/bin/bash
# The pause's two dialogs on the shipped program. "&Until…" from the tray menu opens a dialog
# titled "Dormil" with the focus in its field, which the prompt names; a text that is no length is
# refused in the dialog (the error line, the whole text selected: what is typed next replaces it,
# the focus in the field, the screensaver still on); a length then starts the pause (the
# screensaver off, the tip with the minutes left). "&While a program runs…" lists the programs
# that show a window (Wine's tray, explorer.exe; not Dormil), the first selected and the focus in
# the list, which the prompt names; Esc closes it and nothing is paused; Enter picks the selected
# row and the pause waits for that program (the tip names it). A screenshot of each.
# usage: pause_dialogs.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 200

until_prompt='Pause the screensaver for how many minutes (1 to 1440), or until what time (for example 17:30)?'
until_invalid='Type a number of minutes from 1 to 1440, or a time of day such as 17:30.'
while_prompt='Pause the screensaver while this program runs:'
# What the window shows and what Windows says: "Screensaver is: ON/1" (state_in, lib.sh).
state() { state_in && printf '%s\n' "$GUI_STATE"; }
state_is() { state_in && [[ "$GUI_STATE" == "$1" ]]; }
# pause_dialog: the pause's dialog shown now, within 10 s.
pause_dialog() { probe find --class "#32770" --text Dormil --visible --pid "$GUI_PID" --timeout 10000; }
# focus_of DIALOG: the control with the focus in the dialog's thread, printed; the probe's status
# (tri-state: nothing printed unless it is 0).
focus_of() {
  probe_in gui "$1" || return $?
  field_value focus "$GUI_ANSWER"
  printf '%s\n' "$FIELD"
}
focus_is() {
  local focus
  focus=$(focus_of "$1") || return $?
  [[ "$focus" == "$2" ]]
}
text_is() {
  probe_in text "$1" || return $?
  [[ "$GUI_TEXT" == "$2" ]]
}
# dialog_child DIALOG ID WHAT: the dialog's control ID, into CHILD; the scenario cannot go on
# without it (absent, or could not tell).
dialog_child() {
  probe_in child "$1" "$2" || die "no $3 (control $2) in the dialog $1: '$GUI_TEXT'"
  CHILD=$GUI_TEXT
}

# A screensaver chosen: the tip is the plain on/off one.
: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe spi set-active 1
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
gui_idle

# ---- "&Until…"
pause_submenu_open || die "no pause submenu"
menu_key u || fail "the menu did not close after u"
dialog=$(pause_dialog) || die "no dialog after \"&Until…\""
dialog_child "$dialog" 101 "field"
edit=$CHILD
dialog_child "$dialog" 102 "error line"
error=$CHILD
screenshot pause_until
# The dialog is found once shown; it sets its focus right after: waited for, not read at once.
expect_true "Until: the focus is in the field" wait_until 10 focus_is "$dialog" "$edit"
expect_eq "Until: the field is named by the prompt" "$(probe accname "$edit" | field name)" \
  "$until_prompt"
expect_true "Until: no error line at first (control $error reads empty)" text_is "$error" ""

# The tray menu again while the dialog is open: "&While a program runs…" opens no second dialog
# (the open one comes to the front). Once the menu has closed, a posted round trip is handled
# after the command ran: a second dialog would be shown by then.
pause_submenu_open || die "no pause submenu while the dialog is open"
menu_key w || fail "the menu did not close after w"
sync_queue
expect_eq "Until: one dialog of the pause after choosing another" \
  "$(probe_count windows --class "#32770" --visible --pid "$GUI_PID")" 1
expect_true "Until: it is still the Until dialog" probe exists "$edit"
expect_true "Until: the focus is in its field again" focus_is "$dialog" "$edit"

xdotool type --delay 50 "abc"
expect_true "Until: 'abc' typed" wait_until 5 text_is "$edit" abc
xdotool key Return
# The error line is what the Return did: it has been handled once it shows.
expect_true "Until: 'abc' is refused with the error line" wait_until 5 text_is "$error" \
  "$until_invalid"
screenshot pause_until_refused
expect_true "Until: the dialog stays open" probe exists "$dialog"
expect_true "Until: the focus is back in the field" focus_is "$dialog" "$edit"
expect_eq "Until: nothing paused for 'abc'" "$(state)" "Screensaver is: ON/1"

# The text was selected whole: what is typed now replaces it.
xdotool type --delay 50 "20"
expect_true "Until: '20' replaced the refused text" wait_until 5 text_is "$edit" 20
xdotool key Return
expect_true "Until: the dialog closes on a length" probe gone "$dialog" --timeout 10000
settle_tray
expect_true "Until 20: the screensaver is off" wait_until 10 state_is "Screensaver is: OFF/0"
tip=$(tray_tip)
expect_true "Until 20: the tip '$tip' names the end and the minutes left" \
  grep -Eq '^Screensaver paused until [0-9]{1,2}[:.][0-9]{2}( ?[AaPp]\.? ?[Mm]\.?)? \((20|19) min left\); the screen stays on$' \
  <<<"$tip"
tray_menu_choose u # "Res&ume screensaver"
expect_true "resumed: reads on" wait_until 10 state_is "Screensaver is: ON/1"

# ---- "&While a program runs…"
pause_submenu_open || die "no pause submenu"
menu_key w || fail "the menu did not close after w"
dialog=$(pause_dialog) || die "no dialog after \"&While a program runs…\""
dialog_child "$dialog" 101 "list"
list=$CHILD
screenshot pause_while
probe_in lv "$list"
rows_rc=$?
rows=$GUI_TEXT
((rows_rc == 0)) || fail "While: the list could not be read (status $rows_rc): $rows"
note "the list: $(tr '\n' '|' <<<"$rows")"
expect_true "While: Wine's tray (explorer.exe) is listed" grep -Eq $'^[0-9]+\t[01]\texplorer\\.exe$' \
  <<<"$rows"
# Only a list that was read can show that no row is Dormil's.
expect_true "While: no row of Dormil's" eval '((rows_rc == 0)) && not_ grep -qi dormil <<<"$rows"'
expect_eq "While: the first row is selected" "$(head -n1 <<<"$rows" | cut -f2)" 1
expect_true "While: the focus is in the list" wait_until 10 focus_is "$dialog" "$list"
expect_eq "While: the list is named by the prompt" "$(probe accname "$list" | field name)" \
  "$while_prompt"
xdotool key Escape
expect_true "While: Esc closes the dialog" probe gone "$dialog" --timeout 10000
sync_queue
expect_eq "While: nothing paused after Esc" "$(state)" "Screensaver is: ON/1"

# Enter picks the selected row: the pause while explorer.exe runs.
pause_submenu_open || die "no pause submenu"
menu_key w || fail "the menu did not close after w"
dialog=$(pause_dialog) || die "no dialog after \"&While a program runs…\" again"
dialog_child "$dialog" 101 "list"
list=$CHILD
# The key goes where the focus is: once the list has it (the dialog is shown before it sets it).
wait_until 10 focus_is "$dialog" "$list" ||
  fail "While, again: the focus did not reach the list"
xdotool key Return
expect_true "While: Enter closes the dialog" probe gone "$dialog" --timeout 10000
settle_tray
expect_true "While explorer.exe: the screensaver is off" wait_until 10 state_is "Screensaver is: OFF/0"
expect_eq "While explorer.exe: the tip names the program" "$(tray_tip)" \
  "Screensaver paused while explorer.exe runs; the screen stays on"
tray_menu_choose u # "Res&ume screensaver"
expect_true "resumed: reads on" wait_until 10 state_is "Screensaver is: ON/1"

tray_menu_choose x
expect_exit "E&xit" 15
