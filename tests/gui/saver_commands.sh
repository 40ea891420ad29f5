#!/bin/bash
# The screensaver list's context menu and tips with stand-in screensavers that record how they
# were started: Preview, Settings and Open file location from a right click, the context-menu
# key and Shift+F10, for a plain path, a path with spaces and a file in a subdirectory (command
# line, quoting, working directory, the main window's handle); refusals with a message box and
# nothing started for a file that is no program, a caption edited to a missing file and one
# with a quotation mark; a caption edited to another file runs that file; the tip shows the
# FileDescription, else string 1. The menu's items and "no tip" for a file with neither are
# read from the test build's log in saver_commands_log.sh.
# usage: saver_commands.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 280

# shellcheck source=saver_list.sh
source "$(dirname "$0")/saver_list.sh"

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
  # A program's start takes a while under load: 30 s for its record.
  if wait_until 30 eval '[[ $(records) -gt $n ]]'; then
    expect_eq "$what" "$(last_record)" "$5"
  else
    fail "$what: nothing started"
  fi
  # The next command only once the started screensaver has ended: a process that starts or ends
  # while a menu is open may take the activation from it, and the menu closes before its key.
  local started=${5%% | *}
  started=${started##*\\}
  if [[ "$started" == *.scr ]]; then
    wait_until 30 eval '(($(probe_count procs "$started") == 0))' ||
      fail "$what: $started still runs 30 s after its start"
  fi
}

# The menu opens, and Escape closes it (its items are read from the test build's log in
# saver_commands_log.sh).
i=$(item Described)
open_menu mouse "$i" || die "no context menu on a right click"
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

# Tips: the friendly name of the item under the pointer, read when the tip shows. (An item with
# no name shows none: saver_commands_log.sh checks that, after the test build's line for the
# tip's request.)
while IFS='|' read -r pattern name; do
  i=$(item "$pattern")
  read -r x y < <(item_point "$i")
  shot=""
  [[ "$pattern" == Described ]] && shot=saver-tip
  expect_eq "tip over $pattern" "$(GUI_TIP_SHOT=$shot hover_tip "$x" "$y" "$GUI_PID")" "$name"
done <<'TABLE'
Described|Described Test Saver
StringOne|String One Saver
TABLE
