#!/bin/bash
# The screensaver list's context menu and tips with stand-in screensavers that record how they
# were started: Preview, Settings and Open file location from a right click, the context-menu
# key and Shift+F10, for a plain path, a path with spaces and a file in a subdirectory (command
# line, quoting, working directory, the main window's handle); refusals with a message box and
# nothing started for a file that is no program, a caption edited to a missing file and one
# with a quotation mark; a caption edited to another file runs that file; the tip shows the
# FileDescription, else string 1, else nothing.
# usage: saver_commands.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 280

savers=$(dirname "$GUI_PROBE")
w=$(gui_windir)
mkdir -p "$w/Saver Folder" "$w/savers"
cp "$savers/dormil_saver_plain.exe" "$w/Plain.scr" &&
  cp "$savers/dormil_saver_described.exe" "$w/Saver Folder/Described Saver.scr" &&
  cp "$savers/dormil_saver_string1.exe" "$w/savers/StringOne.scr" &&
  echo "not a program" >"$w/NotAProgram.scr" ||
  die "cannot place the stand-in screensavers"
# Explorer as Open file location starts it: C:\windows\explorer.exe. The prefix's copy is Wine's
# placeholder; a real program in its place is run as it is (the desktop runs system32's copy).
cp "$savers/dormil_saver_plain.exe" "$w/explorer.exe" || die "cannot place the stand-in Explorer"
record=$GUI_WORK/record.txt
: >"$record"

gui_start DORMIL_RECORD="$(winpath "$record")"
gui_attach
wait_until 30 tray_present || die "no tray icon"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "window not shown"
lv=$(ctl ListView1)
wait_until 10 eval '[[ $(probe lv "$lv" | wc -l) -eq 4 ]]' || fail "list not filled: $(probe lv "$lv")"
form_decimal=$(printf '%d' "$GUI_FORM")

# item NAME-PATTERN: the index of the list item whose caption matches.
item() { probe lv "$lv" | awk -F'\t' -v p="$1" '$3 ~ p { print $1; exit }'; }
# item_point INDEX: a point on the item's label.
item_point() {
  local l t b
  IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" "$1")"
  echo "$((l + 12)) $(((t + b) / 2))"
}
records() { wc -l <"$record"; }
# The last record, its fields joined by " | ".
last_record() { tail -n1 "$record" | tr -d '\r' | sed 's/\t/ | /g'; }

# open_menu HOW INDEX: opens the item's context menu by a right click, the context-menu key or
# Shift+F10 (the keys act on the selected item, selected by a click first: input is handled in
# order). Once more only when it is seen from outside that the right click never reached the list:
# a right click on an item selects it, so an item that was not selected before and is still not
# selected shows a lost click. Any other missing menu fails at once (the program's own log of its
# menus is no proof that input was lost).
open_menu() {
  local x y try rc was
  read -r x y < <(item_point "$2")
  for try in 1 2; do
    lv_selected "$lv" "$2"
    was=$?
    case "$1" in
      mouse) click_at "$x" "$y" 3 ;;
      menukey) click_at "$x" "$y" && xdotool key Menu ;;
      shiftf10) click_at "$x" "$y" && xdotool key shift+F10 ;;
    esac
    menu_window --timeout 4000 >/dev/null
    rc=$?
    ((rc == 0)) && return 0
    ((rc == 3)) && return 3
    if [[ "$1" == mouse ]] && ((was == 1)) && not_ lv_selected "$lv" "$2"; then
      gui_say "# retry: no context menu after right click $try, and item $2 is still not selected: the click did not reach the list; once more"
      continue
    fi
    note "no context menu after try $try ($1), though the input reached the list"
    return 1
  done
  return 1
}

# run_command WHAT HOW INDEX KEY EXPECTED: chooses the item KEY of the menu and checks the record
# the started program writes.
run_command() {
  local what=$1 n
  n=$(records)
  open_menu "$2" "$3" || {
    fail "$what: no context menu"
    return 1
  }
  xdotool key "$4"
  wait_until 5 menu_closed || fail "$what: menu still open"
  if wait_until 10 eval '[[ $(records) -gt $n ]]'; then
    expect_eq "$what" "$(last_record)" "$5"
  else
    fail "$what: nothing started"
  fi
}

# The menu itself, as the test build logged it, and a look at it.
i=$(item Described)
open_menu mouse "$i" || die "no context menu on a right click"
expect_eq "context menu items" "$(last_menu)" "&Preview|&Settings...|Open file &location"
screenshot saver-context-menu
xdotool key Escape
wait_until 5 menu_closed || fail "menu did not close with Escape"
sync_keys # the menu's end has been handled
expect_eq "Escape starts nothing" "$(records) $(probe_count procs 'Described Saver.scr')" "0 0"

# Each command for each stand-in: path with spaces, a subdirectory, the Windows directory.
while IFS='|' read -r pattern path dir; do
  i=$(item "$pattern")
  [[ -n "$i" ]] || {
    fail "no list item for $path"
    continue
  }
  run_command "Preview $path" mouse "$i" p "$path | \"$path\" /s | $dir"
  run_command "Settings $path" mouse "$i" s "$path | \"$path\" /c:$form_decimal | $dir"
  run_command "Open file location $path" mouse "$i" l \
    "C:\\windows\\explorer.exe | \"C:\\windows\\explorer.exe\" /select,\"$path\" | $dir"
done <<'TABLE'
Described|C:\windows\Saver Folder\Described Saver.scr|C:\windows\Saver Folder
StringOne|C:\windows\savers\StringOne.scr|C:\windows\savers
Plain|C:\windows\Plain.scr|C:\windows
TABLE

# The keys open the same menu on the selected item.
i=$(item Described)
run_command "Preview from the context-menu key" menukey "$i" p \
  'C:\windows\Saver Folder\Described Saver.scr | "C:\windows\Saver Folder\Described Saver.scr" /s | C:\windows\Saver Folder'
i=$(item StringOne)
run_command "Settings from Shift+F10" shiftf10 "$i" s \
  "C:\\windows\\savers\\StringOne.scr | \"C:\\windows\\savers\\StringOne.scr\" /c:$form_decimal | C:\\windows\\savers"

# refused WHAT INDEX KEY TEXT EXE [SHOT]: the command shows the error box and starts nothing:
# once the command's handler is over (ordering point), no record came and no more processes
# of EXE (what a wrong start would run) are running than before.
refused() {
  local n procs
  n=$(records)
  procs=$(probe_count procs "$5")
  open_menu mouse "$2" || {
    fail "$1: no context menu"
    return 1
  }
  xdotool key "$3"
  wait_until 5 menu_closed
  msgbox_expect "$1" "Tavren 2" "$4" 1 "${6:-}"
  sync_keys
  expect_eq "$1: nothing started" "$(records) $(probe_count procs "$5")" "$n $procs"
}

refused "Preview of a file that is no program" "$(item NotAProgram)" p \
  'The file "C:\windows\NotAProgram.scr" is not a Windows program. Nothing was started.' \
  NotAProgram.scr saver-not-a-program
refused "Settings of a file that is no program" "$(item NotAProgram)" s \
  'The file "C:\windows\NotAProgram.scr" is not a Windows program. Nothing was started.' \
  NotAProgram.scr

# edit_caption INDEX TEXT: edits the item's caption in place (F2), as the user can.
edit_caption() {
  local index=$1 text=$2
  lv_select_for_keys "$lv" "$index" || return 1
  xdotool key F2
  wait_until 5 eval "probe children $lv | cut -f2 | grep -qx Edit" || {
    fail "F2 starts no in-place edit"
    return 1
  }
  xdotool key ctrl+a
  xdotool type --delay 20 "$text"
  xdotool key Return
  wait_until 5 eval '[[ "$(caption_of "$index")" == "$text" ]]'
}
caption_of() { probe lv "$lv" | awk -F'\t' -v i="$1" '$1 == i { print $3 }'; }

i=$(item Plain)
edit_caption "$i" 'C:\windows\Gone.scr' || fail "caption not edited to the missing file"
refused "Preview of a missing file" "$i" p \
  'The file "C:\windows\Gone.scr" does not exist. Nothing was started.' Gone.scr \
  saver-missing-file
refused "Open file location of a missing file" "$i" l \
  'The file "C:\windows\Gone.scr" does not exist. Nothing was started.' explorer.exe
edit_caption "$i" 'C:\windows\Plain.scr" /c:1 "x' || fail "caption not edited to one with quotes"
refused "Settings of a caption with a quotation mark" "$i" s \
  'The path C:\windows\Plain.scr" /c:1 "x contains a quotation mark. Nothing was started.' \
  Plain.scr
# A caption edited to another program's path runs exactly that program.
edit_caption "$i" 'C:\windows\savers\StringOne.scr' || fail "caption not edited to another file"
run_command "Preview of an edited caption" mouse "$i" p \
  'C:\windows\savers\StringOne.scr | "C:\windows\savers\StringOne.scr" /s | C:\windows\savers'
edit_caption "$i" 'C:\windows\Plain.scr' || fail "caption not edited back"
# The tips below rest on the rows, so no in-place edit may cover one. Under Wine the edit box stays
# over its row after Return until the focus moves on: a click on another row ends it.
edit_gone() {
  local out rc
  out=$(probe children "$lv")
  rc=$?
  ((rc == 0 || rc == 1)) || return 3
  ! cut -f2 <<<"$out" | grep -qx Edit
}
read -r x y < <(item_point "$(item NotAProgram)")
click_at "$x" "$y"
wait_until 5 edit_gone || fail "the in-place edit is still open"

# Tips: the friendly name of the item under the pointer, read when the tip shows. An item with
# no name shows no tip: the ordering point is the test build's line for the tip's request
# (the tip control asks for the text when it is about to show the tip, and shows it, or not,
# in the same turn), then the program answering a sent message: that turn is over.
while IFS='|' read -r pattern name; do
  i=$(item "$pattern")
  read -r x y < <(item_point "$i")
  if [[ -n "$name" ]]; then
    shot=""
    [[ "$pattern" == Described ]] && shot=saver-tip
    expect_eq "tip over $pattern" "$(GUI_TIP_SHOT=$shot hover_tip "$x" "$y" "$GUI_PID")" "$name"
  else
    # shellcheck disable=SC2034 # read by the eval below
    asked=$(log_lines infotip | grep -c .)
    hover "$x" "$y"
    if wait_until 10 eval '(($(log_lines infotip | grep -c .) > asked))'; then
      gui_idle
      expect_true "no tip over $pattern, once its request was answered" not_ visible_tip "$GUI_PID"
    else
      fail "the tip's text was never asked for over $pattern"
    fi
    tip_away "$GUI_PID"
  fi
  expect_eq "tip name read when it was asked for ($pattern)" \
    "$(log_lines infotip | tail -n1)" "infotip $i $name"
done <<'TABLE'
Described|Described Test Saver
StringOne|String One Saver
Plain|
TABLE
expect_eq "captions stay the full paths" "$(probe lv "$lv" | cut -f3 | sort | tr '\n' '|')" \
  'C:\windows\NotAProgram.scr|C:\windows\Plain.scr|C:\windows\Saver Folder\Described Saver.scr|C:\windows\savers\StringOne.scr|'

gui_quit
expect_eq "exit status" "${GUI_PROG_RC:-none}" 0
