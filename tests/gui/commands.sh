#!/bin/bash
# The user commands driven as a user would: typing and clicks for Set; Enable/Disable by button,
# Alt+E and the tray menu; Lock Screen by button, Alt+S, tray click and tray menu; Run
# Screensaver by button and tray menu; Change with a selected entry and with an entry edited
# (refused while the edited path names no file)
# in place; the icon brought back after the notification area is recreated. Effects are
# checked from outside: system parameters, registry, captions, boxes.
# usage: commands.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 280

gui_prepare_windir
probe spi set-active 1
probe spi set-timeout 120
probe reg set-sz ScreenSaverIsSecure 0
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
gui_idle
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "&Open did not show the window"

# ---- Set (Button1Click): text typed -> Windows' timeout, StaticText1, message
# text | timeout (s) after | StaticText1 after | message box text ("" none) | icon
while IFS='|' read -r text secs shown message icon; do
  set_edit "$text"
  ctl_text_in Edit1
  expect_eq "Set '$text': field holds it" "$CTL_TEXT" "$text"
  click_ctl Button1
  if [[ -n "$message" ]]; then
    msgbox_expect "Set '$text'" "Tavren 2" "$message" "$icon" "set-box-${text:-empty}"
  else
    sync_keys
    no_unexpected_box "Set '$text'"
  fi
  probe_in spi get-timeout
  expect_eq "Set '$text': timeout" "$GUI_TEXT" "$secs"
  ctl_text_in StaticText1
  expect_eq "Set '$text': StaticText1" "$CTL_TEXT" "$shown"
done <<'CASES'
5|300|5||
05|300|05||
60|3600|60||
0|3600|60|Tavren cannot set timeout!|0
61|3600|60|Tavren cannot set timeout!|0
|3600|60|'' is not a valid integer value.|1
1|60|1||
CASES
expect_true "program still running 2 s after the Set errors" runs_on 2

# ---- Enable/Disable: the button, Alt+E (exactly one toggle), modifiers that must not toggle
# state_in (lib.sh): "Screensaver is: ON/1", what the window shows and what Windows says.
state_in
expect_eq "state before toggling" "$GUI_STATE" "Screensaver is: ON/1"
# A click is handled after xdotool returns: each state is waited for (both are changes).
click_ctl Button2
expect_soon_in "button toggles off" "Screensaver is: OFF/0" GUI_STATE state_in
click_ctl Button2
expect_soon_in "button toggles on" "Screensaver is: ON/1" GUI_STATE state_in
# Keys go to Edit1, which takes none of these letters: a button with the focus would take a bare
# letter as its accelerator.
click_ctl Edit1
chord alt e
sync_keys
state_in
expect_eq "Alt+E toggles off" "$GUI_STATE" "Screensaver is: OFF/0"
no_unexpected_box "Alt+E"
# keys as xdotool gets them | what they are
while IFS='|' read -r keys what; do
  state_in
  was=$GUI_STATE
  # shellcheck disable=SC2086
  case $keys in
    key:*) xdotool key ${keys#key:} ;;
    *) chord $keys ;;
  esac
  sync_keys
  state_in
  expect_eq "$what does not toggle" "$GUI_STATE" "$was"
  no_unexpected_box "$what"
done <<'CASES'
e|E alone
shift alt e|Shift+Alt+E
ctrl alt e|Ctrl+Alt+E
key:alt+e|Alt+E with Alt released before E
CASES
chord alt e
sync_keys
state_in
expect_eq "Alt+E toggles on" "$GUI_STATE" "Screensaver is: ON/1"
# Windows decides, not the caption: switched off elsewhere (no broadcast, so the caption still
# says ON), the toggle turns it on.
probe spi set-active 0
click_ctl Button2
expect_soon_in "toggle reads Windows, not the caption" "Screensaver is: ON/1" GUI_STATE state_in

# ---- Lock Screen and Run Screensaver from the window. Wine takes no session password flag and
# starts no screensaver: every Lock locks the workstation, which Wine refuses with the box.
# trigger | secure before | secure after | locks (1: the refusal's box)
lock_box() {
  msgbox_expect "$1: Wine refuses the lock" "Tavren 2" "Windows did not lock the computer (error 120)" 1
}
while IFS='|' read -r trigger before after locks; do
  probe reg set-sz ScreenSaverIsSecure "$before"
  case $trigger in
    Button3 | runbtn) click_ctl "$trigger" ;;
    alt+s | shift+alt+s | ctrl+alt+s)
      click_ctl Edit1
      # shellcheck disable=SC2046
      chord $(tr + ' ' <<<"$trigger")
      ;;
  esac
  # The handler writes the value, then locks and shows the refusal: once the box is up, the
  # value is written.
  ((locks)) && lock_box "$trigger with '$before'"
  if [[ "$before" != "$after" ]]; then
    # The value's change is itself the ordering point: it is written by the click's handler,
    # before any box it shows, and the posted round trip after it covers such a box. Keys are
    # no ordering point here: once in a loaded run, the Tab pressed after "Run Screensaver"
    # left the focus on the button for 10 s, while the value had changed.
    expect_soon_in "$trigger with '$before'" "REG_SZ $after" GUI_SECURE secure_in
    sync_queue
  else
    sync_keys
    secure_in
    expect_eq "$trigger with '$before'" "$GUI_SECURE" "REG_SZ $after"
  fi
  no_unexpected_box "$trigger"
done <<'CASES'
Button3|0|1|1
Button3|1|1|1
Button3| 0| 0|1
Button3|00|00|1
alt+s|0|1|1
shift+alt+s|0|0|0
ctrl+alt+s|0|0|0
runbtn|1|0|0
runbtn|abc|0|0
CASES
probe reg del ScreenSaverIsSecure
click_ctl Button3
lock_box "Lock Screen with the value missing"
secure_in
expect_eq "Lock Screen with the value missing leaves it missing" "$GUI_SECURE" "missing"
probe reg set-dword ScreenSaverIsSecure 0
click_ctl Button3
# The flag cannot be written: Lock locks the workstation at once rather than start a screensaver
# without the password. Wine refuses the lock, and the box says so (on Windows the lock takes
# and the box names the registry's error).
msgbox_expect "Lock Screen with a REG_DWORD" "Tavren 2" \
  "Windows did not lock the computer (error 120)" 1 lock-dword
secure_in
expect_eq "REG_DWORD left as it was" "$GUI_SECURE" "REG_DWORD 0"
click_ctl runbtn
expect_soon_in "Run Screensaver replaces a REG_DWORD by text" "REG_SZ 0" GUI_SECURE secure_in
sync_queue
no_unexpected_box "Run Screensaver after a REG_DWORD"

# ---- Change: the selected entry's caption to SCRNSAVE.EXE, Label7 read back
lv=$(ctl ListView1)
select_entry() {
  local i rect l t r b
  i=$(probe lv "$lv" | awk -F'\t' -v c="$1" '$3 == c { print $1 }')
  [[ -n "$i" ]] || {
    fail "no list entry $1"
    return 1
  }
  rect=$(probe lvrect "$lv" "$i")
  IFS=, read -r l t r b <<<"$rect"
  click_at $((l + 10)) $(((t + b) / 2))
  expect_soon "entry '$1' selected" "$1" eval "probe lv $lv | awk -F'\t' '\$2 == 1 { print \$3 }'"
}
select_entry 'C:\windows\savers\Deep Space.scr'
click_ctl Button4
sync_keys
expect_eq "Change stores the full path" "$(probe reg get SCRNSAVE.EXE)" \
  "REG_SZ	C:\\windows\\savers\\Deep Space.scr"
expect_eq "Change shows the file name" "$(ctl_text Label7)" "Deep Space.scr"
# edited in place: F2, a new caption, Enter
select_entry 'C:\windows\x.scr\within.scr'
label_edit() { probe children "$lv" | awk -F'\t' '$2 == "Edit"' | grep -q .; }
xdotool key F2
if ! wait_until 5 label_edit; then
  fail "F2 starts no in-place edit of the selected entry"
  # A second, slow click on the selected entry starts the edit too.
  i=$(probe lv "$lv" | awk -F'\t' '$2 == 1 { print $1 }')
  IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" "${i:-0}")"
  sleep 1.2 # longer than the double-click time, or the click would be a double click
  click_at $((l + 10)) $(((t + b) / 2))
  wait_until 3 label_edit || fail "no in-place edit after a slow second click either"
fi
# An edit to a path that names no file: Change refuses it with the error of a refused write and
# stores nothing; the same caption once the file exists (outside the Windows directory, so that
# no walk lists it) is stored.
xdotool type --delay 30 'C:\My Savers\edited.scr'
xdotool key Return
expect_true "the edited caption is in the list" \
  wait_until 10 eval "probe lv $lv | cut -f3 | grep -qxF 'C:\\My Savers\\edited.scr'"
click_ctl Button4
msgbox_expect "Change on a caption that names no file" "Tavren 2" \
  "Failed to set data for 'SCRNSAVE.EXE'" 1
expect_eq "nothing stored for a caption that names no file" "$(probe reg get SCRNSAVE.EXE)" \
  "REG_SZ	C:\\windows\\savers\\Deep Space.scr"
expect_eq "Label7 unchanged" "$(ctl_text Label7)" "Deep Space.scr"
mkdir -p "$WINEPREFIX/drive_c/My Savers" && : >"$WINEPREFIX/drive_c/My Savers/edited.scr" ||
  die "cannot make the edited caption's file"
click_ctl Button4
sync_keys
expect_eq "Change stores the edited caption" "$(probe reg get SCRNSAVE.EXE)" \
  "REG_SZ	C:\\My Savers\\edited.scr"
expect_eq "Label7 shows the edited file name" "$(ctl_text Label7)" "edited.scr"
screenshot_window window-after-change "$GUI_FORM"

# ---- the tray side of the commands, with the window hidden
probe post "$GUI_FORM" 0x10 0 0
wait_until 10 hidden "$GUI_FORM" || fail "window not hidden by WM_CLOSE"
# reopening keeps the list as the user left it while its entries still exist: the selection and
# the edited caption stay through the fresh walk, and Change stores the edited caption again
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
# A file added while hidden: a complete list takes a walk's result all at once, at its end, so
# the file in the list shows that the fresh walk has ended.
: >"$(gui_windir)/Reopened.scr"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || fail "&Open did not show the window"
wait_until 30 eval "probe lv $lv | cut -f3 | grep -qxF 'C:\\windows\\Reopened.scr'" ||
  fail "the walk of the reopened window did not end"
expect_eq "selection kept after reopening" "$(probe lv "$lv" | awk -F'\t' '$2 == 1' | grep -c .)" 1
expect_eq "edited caption kept after reopening" "$(probe lv "$lv" | cut -f3 | grep -c 'edited')" 1
click_ctl Button4
sync_keys
expect_eq "Change after reopening stores the kept caption" "$(probe reg get SCRNSAVE.EXE)" \
  "REG_SZ	C:\\My Savers\\edited.scr"
probe post "$GUI_FORM" 0x10 0 0
wait_until 10 hidden "$GUI_FORM" || fail "window not hidden by WM_CLOSE"

# A screensaver file that exists again: the tray's Run starts it, and its Lock sets the password
# flag and locks (Wine: refused, with the box) (with the edited path, which names no file, Run
# would say there is nothing to run).
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe reg set-sz ScreenSaverIsSecure 0
expect_true "tray click runs Lock Screen" \
  tray_left_click 1 5 eval 'secure_in; [[ "$GUI_SECURE" == "REG_SZ 1" ]]'
lock_box "tray click"
tray_menu_choose r
expect_true "menu &Run Screensaver stores 0" wait_until 5 eval 'secure_in; [[ "$GUI_SECURE" == "REG_SZ 0" ]]'
tray_menu_choose l
expect_true "menu &Lock Screen stores 1" wait_until 5 eval 'secure_in; [[ "$GUI_SECURE" == "REG_SZ 1" ]]'
lock_box "menu &Lock Screen"
probe reg set-dword ScreenSaverIsSecure 7
# The box is the click's effect: a click that never reached the program is given again.
tray_left_click 1 10 eval 'probe_in msgbox --pid "$GUI_PID"' || fail "tray click with a REG_DWORD: no box"
msgbox_expect "tray click with a REG_DWORD (Wine refuses the lock that follows)" "Tavren 2" \
  "Windows did not lock the computer (error 120)" 1
expect_true "program still running 2 s after an error from the tray click" runs_on 2

state_in
expect_eq "state before the menu toggle" "$GUI_STATE" "Screensaver is: ON/1"
tray_menu_choose d
expect_soon_in "menu &Disable screensaver" "Screensaver is: OFF/0" GUI_STATE state_in
expect_eq "window stays hidden" "$(info "$GUI_FORM" visible)" 0
expect_eq "tip after disabling" "$(tray_tip)" "Right click to enable screensaver"
# The notification area recreated, as when Explorer restarts: the icon taken away from outside,
# then "TaskbarCreated" broadcast; the icon comes back with its current picture and tip.
red_before=$(tray_icon_red_percent)
tray_window=$(probe find --class DormilTrayIcon --pid "$GUI_PID") || fail "no window DormilTrayIcon"
expect_true "icon deleted from outside" probe tray-delete "$tray_window" 1
expect_true "icon gone from the tray" wait_until 10 tray_gone
expect_true "TaskbarCreated broadcast" probe broadcast TaskbarCreated
expect_true "icon back after TaskbarCreated" wait_until 10 tray_present
expect_eq "tip of the icon that came back" "$(tray_tip)" "Right click to enable screensaver"
red_after=$(tray_icon_red_percent)
note "red pixels in the icon: ${red_before}% before, ${red_after}% after"
expect_true "picture of the icon that came back: crossed out in red as before" \
  test "$red_before" -ge 5 -a "$red_after" -ge $((red_before - 2)) -a "$red_after" -le $((red_before + 2))
# (The menu's caption after disabling is read from the test build's log in tray_log.sh.)
tray_menu_choose e
expect_soon_in "menu &Enable screensaver" "Screensaver is: ON/1" GUI_STATE state_in
expect_eq "tip after enabling" "$(tray_tip)" "Click to turn screensaver on"

tray_menu_choose x
expect_exit "E&xit" 15
