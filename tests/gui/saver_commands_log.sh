#!/bin/bash
# The list's context menu and tips as the test build logs them (a menu cannot be read from
# another process under Wine): the menu's items, and the tips over the stand-in screensavers,
# each name read when the tip control asked for it, and no tip for a file with no name, once its
# request has been answered. The commands themselves are checked on the shipped program in
# saver_commands.sh.
# usage: saver_commands_log.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 200
# shellcheck source=saver_list.sh
source "$(dirname "$0")/saver_list.sh"

i=$(item Described)
open_menu mouse "$i" || die "no context menu on a right click"
expect_eq "context menu items" "$(last_menu)" "&Preview|&Settings...|Open file &location"
xdotool key Escape
wait_until 5 menu_closed || fail "menu did not close with Escape"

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
