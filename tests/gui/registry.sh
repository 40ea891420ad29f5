#!/bin/bash
# Registry discipline: HKEY_CURRENT_USER exported before and after a whole session that uses the
# commands (Open, Set, Enable/Disable from the window and the tray menu, Lock Screen from the
# button, the tray click and the menu, Run Screensaver from the button and the menu, Change,
# closing the window, Exit). Only "SCRNSAVE.EXE", "ScreenSaverIsSecure" and the screensaver
# system parameters changed may differ, and only as the commands set them; nothing is created,
# nothing else touched. ("Shut Down Windows" ends Wine's session: shutdown.sh covers it.)
#
# What Wine changes by itself is learnt first, from a run without the program in which the
# probe shows a window that gets real mouse and key input: what differs there is Wine's own and
# is left out of the comparison. In Wine 8 that is one empty volatile key, "Software\Wine\
# Temporary System Parameters\Control Panel\Mouse", which Wine creates when a window first gets
# mouse input (it reads the mouse settings), and "...\Control Panel\Sound", which a message box
# creates (it reads the sound settings for its beep): the refused lock's box does that here.
# One wineserver runs throughout (the system parameters live in a volatile key).
# usage: registry.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 230

gui_new_session
gui_prepare_windir
probe spi set-active 1
probe spi set-timeout 900
probe reg set-sz ScreenSaverIsSecure 0
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
# The stored values of the system parameters, as a Windows profile has them: one the program
# deletes shows as a removed line.
probe reg set-sz ScreenSaveActive 1
probe reg set-sz ScreenSaveTimeOut 900

# export NAME: HKEY_CURRENT_USER as "key<TAB>name=data" lines (one per value, "key<TAB>" for a
# key), sorted, in $GUI_WORK/NAME.txt.
export_hkcu() {
  local reg=$GUI_WORK/$1.reg
  rm -f "$reg"
  wine regedit /E "$(winpath "$reg")" HKEY_CURRENT_USER >>"$GUI_WORK/regedit.log" 2>&1
  # regedit has ended: the file is complete
  test -s "$reg" || die "regedit wrote no $1.reg"
  iconv -f UTF-16 -t UTF-8 "$reg" | tr -d '\r' |
    awk '/^\[/ { key = $0; print key "\t"; next }
         /^$/ { next }
         /^Windows Registry Editor/ { next }
         { line = $0
           while (line ~ /\\$/ && (getline more) > 0) { sub(/\\$/, "", line); sub(/^ +/, "", more); line = line more }
           print key "\t" line }' | LC_ALL=C sort >"$GUI_WORK/$1.txt"
}
# changed A B: the lines of B not in A ("+ ...") and of A not in B ("- ...").
# The identity of a diff line: its key, and its value's name when it is a value.
ident_awk='function ident(line) { sub(/^. /, "", line)
  if (match(line, /^[^\t]*\t("([^"\\]|\\.)*"|@)/)) return substr(line, 1, RLENGTH)
  return line }'
changed() {
  LC_ALL=C comm -13 "$GUI_WORK/$1.txt" "$GUI_WORK/$2.txt" | sed 's/^/+ /'
  LC_ALL=C comm -23 "$GUI_WORK/$1.txt" "$GUI_WORK/$2.txt" | sed 's/^/- /'
}

# ---- what Wine changes by itself: a run without the program, in which the probe shows a plain
# window that gets real clicks, a double click and keys, as the program's windows do
export_hkcu wine-before
probe spi get-active >/dev/null
wine "$GUI_PROBE" window 14 >/dev/null 2>&1 &
window_pid=$!
wait_until 20 probe find --class DormilProbeWindow --visible >/dev/null ||
  fail "the probe's window did not show"
for b in 1 3 1; do
  click_at 200 200 "$b"
  sleep 0.6 # Wine's double-click time (500 ms): each click is one of its own
done
xdotool click --repeat 2 --delay 80 1
xdotool key a Escape alt+F4
move_to 600 700
wait "$window_pid"
wine "$GUI_PROBE" box "Wine's own" >/dev/null 2>&1 &
box_pid=$!
if box=$(probe msgbox --timeout 20000); then
  probe press "$(field hwnd <<<"$box")" OK
else
  fail "the probe's message box did not show"
fi
wait "$box_pid"
export_hkcu wine-after
changed wine-before wine-after >"$GUI_WORK/wine-own.diff"
awk "$ident_awk"' { print ident($0) }' "$GUI_WORK/wine-own.diff" | sort -u >"$GUI_WORK/wine-own.ids"
note "what Wine changes by itself: $(tr '\n\t' '  ' <"$GUI_WORK/wine-own.ids")"

# ---- the session
export_hkcu before
# ScreenSaverIsSecure as "REG_SZ 1" (secure_in, lib.sh), printed; the probe's status.
secure() {
  secure_in
  local rc=$?
  printf '%s\n' "$GUI_SECURE"
  return "$rc"
}
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "&Open did not show the window"
set_edit 10
click_ctl Button1
sync_keys
expect_eq "Set 10" "$(probe spi get-timeout)" 600
# Lock Screen and Run Screensaver while the screensaver is on: with it off, Run says there is
# nothing to run. Lock locks the workstation either way here (Wine starts no screensaver and
# takes no session password flag), which Wine refuses with an error box.
click_ctl Button3
msgbox_expect "Lock Screen: Wine refuses the lock" "Tavren 2" \
  "Windows did not lock the computer (error 120)" 1
expect_eq "Lock Screen" "$(secure)" "REG_SZ 1"
click_ctl runbtn
sync_keys
expect_eq "Run Screensaver" "$(secure)" "REG_SZ 0"
lv=$(ctl ListView1)
i=$(lv_index "$lv" 'Deep Space\.scr$') || fail "no list item Deep Space.scr"
IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" "$i")"
click_at $((l + 10)) $(((t + b) / 2))
click_ctl Button4
sync_keys
expect_eq "Change" "$(probe reg get SCRNSAVE.EXE)" "REG_SZ	C:\\windows\\savers\\Deep Space.scr"
click_ctl Button2
sync_keys
expect_eq "Enable/Disable: off" "$(probe spi get-active)" 0
focus_form
xdotool key alt+F4
wait_until 10 hidden "$GUI_FORM" || fail "Alt+F4 did not hide the window"
tray_menu_choose e
expect_soon "menu: Enable screensaver" 1 probe spi get-active
expect_true "tray click: Lock Screen" tray_left_click 1 5 eval 'secure_in; [[ "$GUI_SECURE" == "REG_SZ 1" ]]'
msgbox_expect "tray click: Wine refuses the lock" "Tavren 2" \
  "Windows did not lock the computer (error 120)" 1
tray_menu_choose r
expect_true "menu: Run Screensaver" wait_until 5 eval 'secure_in; [[ "$GUI_SECURE" == "REG_SZ 0" ]]'
tray_menu_choose l
expect_true "menu: Lock Screen" wait_until 5 eval 'secure_in; [[ "$GUI_SECURE" == "REG_SZ 1" ]]'
msgbox_expect "menu: Lock Screen: Wine refuses the lock" "Tavren 2" \
  "Windows did not lock the computer (error 120)" 1
tray_menu_choose d
expect_soon "menu: Disable screensaver" 0 probe spi get-active
no_unexpected_box "session"
tray_menu_choose x
expect_true "E&xit ends the program" gui_wait_exit 15
export_hkcu after

# ---- the comparison
changed before after >"$GUI_WORK/session.diff"
awk "$ident_awk"' FILENAME == ARGV[1] { own[$0] = 1; next } !(ident($0) in own)' \
  "$GUI_WORK/wine-own.ids" "$GUI_WORK/session.diff" | LC_ALL=C sort >"$GUI_WORK/program.diff"
while read -r line; do note "differs: $line"; done <"$GUI_WORK/program.diff"
desktop='[HKEY_CURRENT_USER\Control Panel\Desktop]'
# Every line that may differ, exactly as the commands leave it ("+") or as it stood ("-").
{
  printf '+ %s\t%s\n' "$desktop" '"SCRNSAVE.EXE"="C:\\windows\\savers\\Deep Space.scr"'
  printf '+ %s\t%s\n' "$desktop" '"ScreenSaverIsSecure"="1"'
  printf '%s\n' "- $desktop	\"SCRNSAVE.EXE\"=\"C:\\\\windows\\\\Top.scr\""
  printf '%s\n' "- $desktop	\"ScreenSaverIsSecure\"=\"0\""
} | LC_ALL=C sort >"$GUI_WORK/allowed.diff"
# The system parameters, wherever Wine keeps them: only ScreenSaveActive and ScreenSaveTimeOut,
# with the values the commands set (active off, 600 s).
grep -v -i 'ScreenSaveActive\|ScreenSaveTimeOut' "$GUI_WORK/program.diff" >"$GUI_WORK/program-no-spi.diff"
expect_eq "registry lines changed besides the system parameters" \
  "$(LC_ALL=C comm -3 "$GUI_WORK/allowed.diff" "$GUI_WORK/program-no-spi.diff" | tr '\n' ' ')" ""
spi_lines=$(grep '^+' "$GUI_WORK/program.diff" | grep -i 'ScreenSaveActive\|ScreenSaveTimeOut' || true)
while read -r line; do
  [[ -z "$line" ]] && continue
  case $line in
    *'"ScreenSaveActive"="0"' | *'"ScreenSaveTimeOut"="600"') pass "system parameter as set: $line" ;;
    *) fail "system parameter not as the commands set it: $line" ;;
  esac
done <<<"$spi_lines"
# A system parameter's value that was there before is there after: a "-" line of one of them
# must be a change, with its "+" line under the same key and name. A program that deletes a
# value leaves a "-" line alone (the "+" lines above are then all it would be judged by).
grep -i 'ScreenSaveActive\|ScreenSaveTimeOut' "$GUI_WORK/program.diff" |
  awk "$ident_awk"' { print substr($0, 1, 1) "\t" ident($0) }' >"$GUI_WORK/spi-idents.txt"
spi_removed=$(awk -F'\t' '$1 == "+" { added[$2 "\t" $3] = 1 } $1 == "-" { gone[$2 "\t" $3] = 1 }
  END { for (k in gone) if (!(k in added)) print k }' "$GUI_WORK/spi-idents.txt" | tr '\n\t' '  ')
expect_eq "no system parameter's value deleted (a '-' line without its '+')" "$spi_removed" ""
note "system parameter lines: $(tr '\n\t' '  ' <"$GUI_WORK/spi-idents.txt")"
expect_eq "keys created" "$(grep -c $'^+ [^\t]*\t$' "$GUI_WORK/program.diff")" 0
expect_eq "keys removed" "$(grep -c $'^- [^\t]*\t$' "$GUI_WORK/program.diff")" 0
wineserver -k
