# shellcheck shell=bash
# The stand-in screensavers that record how they were started (built next to the probe), placed
# under the Windows directory; the program started with them and its window opened; and the
# helpers over its list, for saver_commands.sh and saver_commands_log.sh (sourced after gui_init).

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
wait_until 30 eval '[[ $(probe lv "$lv" | wc -l) -eq 4 ]]' || fail "list not filled: $(probe lv "$lv")"
# shellcheck disable=SC2034 # read by saver_commands.sh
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
    menu_window --timeout "$GUI_MENU_MS" >/dev/null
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

