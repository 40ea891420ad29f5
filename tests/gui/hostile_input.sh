#!/bin/bash
# Hostile input in the window: 100,000 characters, non-digits and mixed text pasted into the
# timeout field (with Ctrl+V and with WM_PASTE, as its context menu does); very long in-place
# edits of a list caption followed by Change (the list's own edit box takes at most 259
# characters from the keyboard or a paste; a longer text set into it is kept whole). The field's
# rule holds (empty or a signed 32-bit
# integer, digits only from the keyboard), nothing crashes, and what Change stores is exactly
# the caption when it names a file (one longer than any path is refused, nothing stored).
# usage: hostile_input.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 230

gui_prepare_windir
probe spi set-active 1
probe spi set-timeout 120
gui_start
gui_attach
wait_until 20 tray_present || die "no tray icon"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "&Open did not show the window"
edit=$(ctl Edit1)

# The field's rule: empty, or a text the framework's conversion takes as a signed 32-bit integer.
field_rule_holds() {
  local t=$1
  [[ -z "$t" ]] && return 0
  ((${#t} <= 20)) || return 1
  [[ "$t" =~ ^\ *[-+]?([0-9]+|\$[0-9A-Fa-f]+|0[xX][0-9A-Fa-f]+)$ ]] || return 1
  return 0
}

# Texts, made once: 100,000 digits; 100,000 characters of every printable kind; mixed.
gen() { # NAME COUNT CHARS
  LC_ALL=C tr -dc "$3" </dev/urandom | head -c "$2" >"$GUI_WORK/$1.txt"
}
gen digits100k 100000 '0-9'
gen mixed100k 100000 '[:print:]'
gen letters 12 'a-zA-Z'
printf '12abc34' >"$GUI_WORK/digits-letters.txt"
printf '%s' '-  7' >"$GUI_WORK/sign-blank.txt"
printf '%s' '99999999999999999999' >"$GUI_WORK/too-big.txt"

# ---- WM_PASTE (the context menu's paste) over the whole text: the text stays as it was
# file | what
while IFS='|' read -r file what; do
  probe paste "$edit" 0 -1 5 >/dev/null  # a known accepted text first
  before=$(probe text "$edit")
  probe pastefile "$edit" 0 -1 "$(winpath "$GUI_WORK/$file.txt")" || fail "cannot paste $what"
  after=$(probe text "$edit")
  expect_same "WM_PASTE of $what: text kept" "$after" "$before"
  expect_true "WM_PASTE of $what: the field's rule holds ('${after:0:30}')" field_rule_holds "$after"
done <<'CASES'
digits100k|100,000 digits
mixed100k|100,000 mixed characters
letters|letters
digits-letters|digits and letters
sign-blank|a sign, blanks and a digit with blanks between
too-big|20 digits
CASES
# ... and inserted into the middle of an accepted text
probe paste "$edit" 0 -1 12 >/dev/null
probe pastefile "$edit" 1 1 "$(winpath "$GUI_WORK/mixed100k.txt")"
expect_eq "WM_PASTE of 100,000 mixed characters inside '12'" "$(probe text "$edit")" 12

# ---- Ctrl+V with real keys: the field takes no Ctrl+V (it arrives as a character)
# file | what
while IFS='|' read -r file what; do
  probe clipfile "$(winpath "$GUI_WORK/$file.txt")" || fail "cannot put $what on the clipboard"
  set_edit 34
  xdotool key ctrl+v
  sync_keys
  after=$(probe text "$edit")
  expect_eq "Ctrl+V of $what: nothing changes" "$after" 34
done <<'CASES'
digits100k|100,000 digits
mixed100k|100,000 mixed characters
digits-letters|digits and letters
CASES
# Typing over it: only digits get in, and the field stays within 32 bits.
set_edit ''
xdotool type --delay 20 'a1b2-c3 4x5y6z7890123'
sync_keys
typed=$(probe text "$edit")
expect_true "typed mixed text: digits only, a 32-bit value ('$typed')" \
  eval '[[ "$typed" =~ ^[0-9]{1,10}$ ]] && ((10#$typed <= 2147483647))'
no_unexpected_box "after the pastes"
set_edit 7
click_ctl Button1
sync_keys
expect_eq "Set still works after the pastes" "$(probe spi get-timeout)" 420

# ---- very long in-place edits of a caption, then Change: exactly the caption is stored
lv=$(ctl ListView1)
label_edit() { probe children "$lv" | awk -F'\t' '$2 == "Edit" { print $1 }' | head -n1; }
# The in-place edit has ended (tri-state).
label_edit_gone() {
  local kids
  kids=$(probe children "$lv") || return $?
  ! awk -F'\t' '$2 == "Edit"' <<<"$kids" | grep -q .
}
# how the caption is replaced | length | what
while IFS='|' read -r how length what; do
  printf 'C:\\long\\%s.scr' "$(head -c "$length" /dev/zero | tr '\0' 'n')" >"$GUI_WORK/caption.txt"
  lv_select_for_keys "$lv" 0 || continue
  xdotool key F2
  wait_until 10 eval '[[ -n "$(label_edit)" ]]' || {
    fail "$what: F2 starts no in-place edit"
    continue
  }
  case $how in
    paste)
      probe clipfile "$(winpath "$GUI_WORK/caption.txt")"
      xdotool key ctrl+a ctrl+v
      ;;
    settext) probe settextfile "$(label_edit)" "$(winpath "$GUI_WORK/caption.txt")" ;;
  esac
  xdotool key Return
  wait_until 10 label_edit_gone || fail "$what: Return did not end the in-place edit"
  caption=$(probe lv "$lv" | awk -F'\t' '$1 == 0 { print $3 }')
  note "$what: caption of ${#caption} characters"
  expect_true "$what: the caption is the edit's text or its beginning" \
    eval '[[ -n "$caption" && "$(cat "$GUI_WORK/caption.txt")" == "$caption"* ]]'
  # Change stores only a path that names a file. A caption the list's edit box cut to its 259
  # characters can: its file is made first, and Change stores exactly the caption. One longer
  # than any path names nothing: Change refuses it, as a refused write, and stores nothing.
  before=$(probe reg get SCRNSAVE.EXE)
  if ((${#caption} <= 259)); then
    mkdir -p "$WINEPREFIX/drive_c/long" && : >"$WINEPREFIX/drive_c/long/${caption#'C:\long\'}" ||
      fail "$what: cannot make the file the caption names"
    click_ctl Button4
    sync_keys
    no_unexpected_box "$what: Change"
    stored=$(probe reg get SCRNSAVE.EXE)
    expect_true "$what: Change stores exactly the caption (${#stored} characters with the type)" \
      test "$stored" == "REG_SZ	$caption"
    label7=$(ctl_text Label7)
    expect_true "$what: Label7 shows its file name (${#label7} characters)" \
      test "$label7" == "${caption##*\\}"
  else
    click_ctl Button4
    msgbox_expect "$what: Change on a caption longer than any path" "Tavren 2" \
      "Failed to set data for 'SCRNSAVE.EXE'" 1
    expect_same "$what: nothing stored" "$(probe reg get SCRNSAVE.EXE)" "$before"
  fi
done <<'CASES'
paste|3000|pasted caption of 3000 characters
settext|8000|caption of 8000 characters set in the edit
CASES
screenshot_window long-caption "$GUI_FORM"
expect_true "program still running" gui_running
tray_menu_choose x
expect_true "E&xit ends the program" gui_wait_exit 15
