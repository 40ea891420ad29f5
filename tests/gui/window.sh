#!/bin/bash
# The main window: hidden at start, then opened and compared with the layout; the screensaver
# list from a prepared Windows directory; typing and pasting into the timeout field; the error
# box for a current screensaver stored as a number.
# usage: window.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 170

gui_prepare_windir
mapfile -t want_list < <(gui_expected_list | sort)
probe spi set-timeout 120
probe spi set-active 1
probe reg set-sz SCRNSAVE.EXE 'C:\windows\savers\Deep Space.scr'

# ---- start: nothing visible, the application window carries the title
gui_start
gui_attach
wait_until 30 tray_present || fail "tray icon not shown"
gui_idle # the start is over: the window's thread is in its message loop
expect_eq "no visible window at start" "$(visible_windows | cut -f2 | tr '\n' ' ')" ""
expect_eq "application window text" "$(probe text "$GUI_APP")" "Tavren 2"
expect_eq "main window hidden at start" "$(info "$GUI_FORM" visible)" 0

# ---- open it as a user does: tray menu, "&Open"
wait_until 10 tray_present || fail "tray icon not shown"
tray_menu_choose o
if ! wait_until 10 visible "$GUI_FORM"; then
  fail "&Open from the tray menu did not show the window"
  probe show "$GUI_FORM" 5
  wait_until 5 visible "$GUI_FORM" || die "window cannot be shown"
fi

# ---- the window's own settings
# The layout is made for a text height of 13 px; the framework scales it by the real height.
font_h=$(probe font "MS Sans Serif" -11 400 Hg | field height)
scale() { echo $((($1 * font_h * 2 + 13) / 26)); }
note "text height $font_h: layout scaled by $font_h/13"
# The prefix has Wine's own "MS Sans Serif" (tools/wine-fonts): it measures as on Windows, so
# the layout applies unscaled. That the program measured the same shows in the client size and
# in every control below: a layout scaled by another height differs in each.
expect_eq "text height of MS Sans Serif 8 pt" "$font_h" 13
info_out=$(probe info "$GUI_FORM")
expect_eq "caption" "$(field text <<<"$info_out")" "Dormil"
expect_eq "client size" "$(field client <<<"$info_out")" "$(scale 440)x$(scale 300)"
expect_eq "position" "$(field rect <<<"$info_out" | cut -d, -f1,2)" "384,185"
for f in caption=1 sysmenu=1 minbox=0 maxbox=0 sizing=0; do
  expect_eq "window style ${f%=*}" "$(field "${f%=*}" <<<"$info_out")" "${f#*=}"
done

# ---- every control against the layout
timeout_min=2
label7='Deep Space.scr'
state='Screensaver is: ON'
children=$(probe children "$GUI_FORM")
order=()
# Fields are split at \x1f: a tab separator would merge empty fields.
while IFS=$'\x1f' read -r name id cls left top width height text sizing tabstop; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  row=$(awk -F'\t' -v id="$id" '$3 == id' <<<"$children")
  if [[ -z "$row" ]]; then
    fail "$name (id $id) missing"
    continue
  fi
  order+=("$name")
  IFS=$'\x1f' read -r _ rcls _ rtext rrect rstyle _ rtab rvis <<<"${row//$'\t'/$'\x1f'}"
  IFS=, read -r x y w h <<<"$rrect"
  text=${text//\{timeout\}/$timeout_min}
  text=${text//\{label7\}/$label7}
  text=${text//\{state\}/$state}
  expect_eq "$name class" "$rcls" "$cls"
  if [[ "$text" == "*" ]]; then
    expect_true "$name has a caption ('$rtext')" test -n "$rtext"
  else
    expect_eq "$name text" "$rtext" "$text"
  fi
  expect_eq "$name tab stop" "$rtab" "$tabstop"
  if [[ "$sizing" == note ]]; then
    expect_eq "$name hidden while it has nothing to say" "$rvis" 0
  else
    expect_eq "$name visible" "$rvis" 1
  fi
  # Exact: the font measures as the layout expects, and MulDiv's rounding is reproduced.
  ok=1
  ((x == $(scale "$left"))) || ok=0
  ((y == $(scale "$top"))) || ok=0
  ((h == $(scale "$height"))) || ok=0
  if [[ "$sizing" == auto ]]; then
    # A label is as wide as its caption in the window's font.
    fit=$(probe font "MS Sans Serif" -11 400 "$rtext" | field width)
    ((w == fit)) || ok=0
    want="$(scale "$left"),$(scale "$top"),${fit}x$(scale "$height")"
  else
    ((w == $(scale "$width"))) || ok=0
    want="$(scale "$left"),$(scale "$top"),$(scale "$width")x$(scale "$height")"
  fi
  if ((ok)); then pass "$name at $x,$y,${w}x$h"; else fail "$name at $x,$y,${w}x$h, want $want"; fi
  if [[ "$name" == StaticText* ]]; then
    # Sunken border (SS_SUNKEN) and centred text (SS_CENTER).
    expect_eq "$name sunken and centred" "$(((rstyle & 0x1000) != 0)),$(((rstyle & 0x1f) == 1))" "1,1"
  fi
done < <(tr '\t' '\037' <"$GUI_SRC/controls.tsv")
expect_eq "control count" "$(grep -c . <<<"$children")" "${#order[@]}"

# ---- the screensaver list: every prepared file, nothing else
# The first walk may still stream the list in after the window opened: the list is waited for
# (30 s), then read for its order.
list_sorted() { probe lv "$(ctl ListView1)" | cut -f3 | sort | tr '\n' '|'; }
GUI_WAIT_S=30 expect_soon "screensaver list" "$(printf '%s|' "${want_list[@]}")" list_sorted
mapfile -t found < <(probe lv "$(ctl ListView1)" | cut -f3)
# Depth first: each directory's own files before those of its subdirectories, and each subtree
# whole before the next (the order of entries within one directory is the file system's).
inside() { [[ "$1" == "$2" || "$1" == "$2"\\* ]]; }
order_ok=1
closed=()
for ((i = 1; i < ${#found[@]}; i++)); do
  prev=${found[i - 1]%\\*}
  cur=${found[i]%\\*}
  # a file of a directory after a file of one of its subdirectories
  if [[ "$prev" == "$cur"\\* ]]; then order_ok=0; fi
  # a file in a subtree that the walk had already left
  for c in "${closed[@]}"; do
    if inside "$cur" "$c"; then order_ok=0; fi
  done
  a=$prev
  while [[ "$a" == *\\* ]]; do
    inside "$cur" "$a" || closed+=("$a")
    a=${a%\\*}
  done
done
expect_true "list in walk order (files of a directory before its subtrees): ${found[*]}" \
  test "$order_ok" = 1
screenshot_window window "$GUI_FORM"

# ---- the power line, read again on each power event and at each opening
# The machine's inactivity limit is a policy value under HKEY_LOCAL_MACHINE; setting it tells the
# program nothing, so the line stays as it was until an event has it read again.
policy_limit() {
  wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Policies\System' \
    /v InactivityTimeoutSecs /t REG_DWORD /d "$1" /f >"$GUI_WORK/reg-add.out" 2>&1 ||
    die "cannot set InactivityTimeoutSecs"
}
plain_line='Plugged in: the power plan could not be read'
policy_limit 900
expect_eq "power line before any event" "$(ctl_text PowerLine)" "$plain_line"
# WM_POWERBROADCAST (0x218): PBT_APMPOWERSTATUSCHANGE (0xA), as a change of the power source
# brings it, then PBT_POWERSETTINGCHANGE (0x8013), as a registered setting's change does.
probe post "$GUI_FORM" 0x218 0xA 0 || fail "cannot post PBT_APMPOWERSTATUSCHANGE"
expect_soon "power line after PBT_APMPOWERSTATUSCHANGE" \
  "$plain_line; policy locks at 15 min idle" ctl_text PowerLine
policy_limit 0
probe post "$GUI_FORM" 0x218 0x8013 0 || fail "cannot post PBT_POWERSETTINGCHANGE"
expect_soon "power line after PBT_POWERSETTINGCHANGE" "$plain_line" ctl_text PowerLine
# Hidden (WM_CLOSE hides it), changed, opened: the opening reads the line and the note again.
policy_limit 600
probe reg set-sz SCRNSAVE.EXE ''
probe post "$GUI_FORM" 0x10 0 0
wait_until 10 not_ visible "$GUI_FORM" || fail "the window did not hide on WM_CLOSE"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || fail "&Open did not show the window again"
expect_eq "power line at the opening" "$(ctl_text PowerLine)" "$plain_line; policy locks at 10 min idle"
expect_eq "note with no screensaver chosen" "$(ctl_text SaverNote)" \
  "No screensaver chosen: timeout starts nothing"
expect_eq "note shown" "$(info "$(ctl SaverNote)" visible)" 1
screenshot_window window-power-note "$GUI_FORM"
policy_limit 0
probe reg set-sz SCRNSAVE.EXE 'C:\windows\savers\Deep Space.scr'
probe post "$GUI_FORM" 0x10 0 0
wait_until 10 not_ visible "$GUI_FORM" || fail "the window did not hide on WM_CLOSE"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || fail "&Open did not show the window again"
expect_eq "no note with a screensaver chosen" "$(info "$(ctl SaverNote)" visible)" 0

# ---- tips on Button3 and runbtn only
# ctl_middle NAME: the middle of a control, "X Y".
ctl_middle() {
  local l t r b
  IFS=, read -r l t r b <<<"$(info "$(ctl "$1")" rect)"
  echo "$(((l + r) / 2)) $(((t + b) / 2))"
}
read -r x y < <(ctl_middle Button3)
expect_eq "tip of Button3" "$(hover_tip "$x" "$y" "$GUI_PID")" \
  "Run screensaver and lock with password"
read -r x y < <(ctl_middle runbtn)
expect_eq "tip of runbtn" "$(hover_tip "$x" "$y" "$GUI_PID")" \
  "Run screensaver without locking the screen"

# No tip on Button2: the program's tooltip controls have no tool for it. Read from the controls
# themselves, every one of the program's; the tools of Button3 and runbtn, whose tips showed
# above, show that the read sees the tools there are.
tools=""
tools_unsure=0
while IFS=$'\t' read -r tips _; do
  [[ "$tips" == 0x* ]] || continue
  if list=$(probe tooltools "$tips"); then tools+="$list"$'\n'; else tools_unsure=1; fi
done < <(probe windows --class tooltips_class32 --pid "$GUI_PID")
expect_eq "the program's tooltips could all be read" "$tools_unsure" 0
# has_tool NAME: whether the tools read above include control NAME (a control that cannot be
# found is never "no tool").
has_tool() {
  local h
  h=$(ctl "$1") || return 3
  grep -qix "$h" <<<"$tools"
}
expect_true "a tool for Button3" has_tool Button3
expect_true "a tool for runbtn" has_tool runbtn
expect_true "no tip on Button2: no tool for it" not_ has_tool Button2
# rect_tool_over NAME: a tool for a rectangle of a window ("rect HWND L,T,R,B", screen
# coordinates) covers part of control NAME: a tip would show over it as well.
rect_tool_over() {
  local out l t r b
  out=$(probe info "$(ctl "$1")") || return 3
  IFS=, read -r l t r b <<<"$(field rect <<<"$out")"
  awk -v l="$l" -v t="$t" -v r="$r" -v b="$b" '$1 == "rect" { split($3, a, ",")
      if (a[1] < r && a[3] > l && a[2] < b && a[4] > t) over = 1 }
    END { exit !over }' <<<"$tools"
}
expect_true "no tip on Button2: no rectangle tool over it" not_ rect_tool_over Button2
note "tools read: $(tr '\n' ' ' <<<"$tools")"

# ---- Tab passes over the static texts and labels
declare -A name_of_id
while IFS=$'\t' read -r name id _; do
  [[ "$name" == \#* ]] || name_of_id[$id]=$name
done <"$GUI_SRC/controls.tsv"
focus_name() {
  local f id
  f=$(probe gui "$GUI_FORM" | field focus)
  id=$(awk -F'\t' -v h="$f" '$1 == h { print $3 }' <<<"$children")
  echo "${name_of_id[${id:-0}]:-$f}"
}
click_ctl Edit1
wait_until 10 focus_on "$(ctl Edit1)" || fail "a click on Edit1 does not focus it"
tabs=$(focus_name)
for _ in 1 2 3 4 5 6 7; do
  was=$(gui_focus)
  xdotool key Tab
  wait_until 5 focus_not "$was" || fail "Tab did not move the focus from $was"
  tabs+=" $(focus_name)"
done
expect_eq "tab cycle" "$tabs" "Edit1 ListView1 Button1 Button2 Button3 Button4 runbtn Edit1"

# ---- typing into Edit1: digits and Backspace only, at most a signed 32-bit number
edit=$(ctl Edit1)
click_ctl Edit1
xdotool key End
# keys (xdotool names, space-separated) | text after them
while IFS='|' read -r keys want; do
  # shellcheck disable=SC2086
  xdotool key --delay 40 $keys
  # Keys are handled in order: a case whose keys must change nothing is confirmed by the next
  # case's change, the last one by the ordering point below.
  expect_soon "Edit1 after keys [$keys]" "$want" probe text "$edit"
done <<'CASES'
a|1
BackSpace|
x minus plus space period|
4 2|42
BackSpace BackSpace 0 0 7|007
shift+Home ctrl+x|007
ctrl+z|007
End Home Delete Delete|7
End BackSpace 2 1 4 7 4 8 3 6 4 7|2147483647
8|2147483647
BackSpace 6 9|2147483646
CASES
sync_keys
expect_eq "Edit1 after all the keys" "$(probe text "$edit")" 2147483646

# ---- pasting into Edit1 (as the edit's own menu does: selection, then WM_PASTE): what the
# conversion accepts stays, anything else is undone
# selection start | end (-1: to the end) | pasted text | text after
while IFS='|' read -r start end pasted want; do
  probe paste "$edit" "$start" "$end" "$pasted" || fail "cannot paste '$pasted'"
  expect_eq "Edit1 after pasting '$pasted' over $start..$end" "$(probe text "$edit")" "$want"
done <<'CASES'
0|-1| -5| -5
3|3|1| -51
0|-1|abc| -51
0|-1|$1F|$1F
1|1|-|$1F
0|-1|99999999999|$1F
0|-1|2147483647|2147483647
10|10|0|2147483647
0|-1|-2147483648|-2147483648
0|-1||
0|-1|4 2|
CASES
# The same through the edit's own context menu (the paste then comes while the menu's message
# is being handled): right click, "&Paste".
# clipboard text | text after
while IFS='|' read -r pasted want; do
  probe clip "$pasted" || fail "cannot put '$pasted' on the clipboard"
  IFS=, read -r l t r b <<<"$(info "$edit" rect)"
  click_at $(((l + r) / 2)) $(((t + b) / 2)) 3
  if probe find --class "#32768" --visible --pid "$GUI_PID" --timeout $((5000 * GUI_SCALE)) >/dev/null; then
    xdotool key p
    wait_until 5 not_ probe find --class "#32768" --visible >/dev/null
    sync_keys # the paste of the menu's command has been handled
    expect_eq "Edit1 after \"&Paste\" of '$pasted' from its menu" "$(probe text "$edit")" "$want"
  else
    fail "no context menu on Edit1"
  fi
done <<'CASES'
-12|-12
x|-12
CASES
no_unexpected_box "pasting into Edit1"

# ---- end this run through the message loop
gui_quit
expect_eq "exit status" "${GUI_PROG_RC:-none}" 0

# ---- the current screensaver stored as a number: error box at creation, window still made
probe reg set-dword SCRNSAVE.EXE 1
: >"$GUI_LOG"
gui_start
GUI_PID=""
out=$(probe msgbox --timeout 30000) || die "no error box at creation"
GUI_PID=$(field pid <<<"$out")
msgbox_expect "error box at creation" "Tavren 2" "Invalid data type for 'SCRNSAVE.EXE'" 1 error-box
gui_attach
wait_until 10 tray_present || fail "tray icon not shown after the error"
tray_menu_choose o
msgbox_expect "error box when opened" "Tavren 2" "Invalid data type for 'SCRNSAVE.EXE'" 1
wait_until 10 visible "$GUI_FORM" || fail "window not shown after the error at opening"
expect_eq "Label7 after the error" "$(ctl_text Label7)" "n/a"
GUI_WAIT_S=30 expect_soon "list filled all the same" "$(printf '%s|' "${want_list[@]}")" list_sorted
gui_quit
