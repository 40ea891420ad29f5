#!/bin/bash
# Names in any script, with the prefix's ANSI code page Western (LANG=C.UTF-8: 1252):
# screensavers in Cyrillic, Greek and Chinese folders, with names in the same scripts, made from
# Linux in the Windows directory. The program's manifest asks for the UTF-8 code page, which
# Wine honours: the list shows each path whole, and choosing each item with Change! writes a
# "SCRNSAVE.EXE" that, read back with the wide registry function, names that very file. A
# chosen file removed since the walk is refused with the error of a refused write, and the
# value is left as it was. The fallback where Windows ignores the setting (before Windows 10
# 1903) is seen in the probe, a program without it: its walk (the reference walk of the core)
# lists each file by its 8.3 name, which names the file.
# (LANG=en_US.UTF-8 does the same only where that locale is installed: without it, Wine reads
# the UTF-8 bytes of Unix file names as single characters each.)
# usage: names_in_any_script.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
export LANG=C.UTF-8
gui_init "$1" "$2" "$3" 150

saver=$(dirname "$GUI_PROBE")/dormil_saver_plain.exe
w=$(gui_windir)
# folder|file: Cyrillic, Greek, Chinese
table='Заставки|Часы.scr
Προφυλάξεις οθόνης|Ρολόι.scr
屏幕保护程序|时钟.scr'
while IFS='|' read -r folder file; do
  mkdir -p "$w/$folder" && cp "$saver" "$w/$folder/$file" || die "cannot place $folder/$file"
done <<<"$table"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\none.scr'

# The fallback: the probe runs under the Western code page (no UTF-8 in its manifest). Its walk
# gives each name by its 8.3 form, ASCII, and Windows opens the file by it.
mapfile -t short < <(probe walk 'C:\windows\*.scr')
expect_eq "the walk of a program without the UTF-8 code page lists all three" "${#short[@]}" 3
for path in "${short[@]}"; do
  # (no space either: cmd below takes it unquoted, as Wine's cmd /c mangles a quoted one)
  expect_true "8.3 path $path is ASCII without \"?\" or a space" \
    eval '[[ "$path" =~ ^[!-~]+$ && "$path" != *"?"* ]]'
  expect_eq "8.3 path $path names a file" \
    "$(wine cmd /c "if exist $path (echo yes) else (echo no)" 2>/dev/null | tr -d '\r')" yes
done

gui_start
gui_attach
wait_until 30 tray_present || die "no tray icon"
tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "window not shown"
lv=$(ctl ListView1)
wait_until 20 eval '[[ $(probe lv "$lv" | wc -l) -eq 3 ]]' || fail "list not filled: $(probe lv "$lv")"
screenshot list

# The list as the window shows it (read as its own code page gives it: UTF-8), sorted.
shown=$(probe lv "$lv" | cut -f3 | LC_ALL=C sort)
want=$(while IFS='|' read -r folder file; do printf 'C:\\windows\\%s\\%s\n' "$folder" "$file"; done \
  <<<"$table" | LC_ALL=C sort)
expect_eq "the list shows every path whole" "$shown" "$want"

# item NAME: the index of the list item whose caption ends with \NAME.
item() { probe lv "$lv" | awk -F'\t' -v n="\\$1" 'substr($3, length($3) - length(n) + 1) == n { print $1; exit }'; }
# choose INDEX: selects the item and presses Change!.
choose() {
  local l t b
  IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" "$1")"
  click_at $((l + 10)) $(((t + b) / 2))
  wait_until 10 lv_selected "$lv" "$1" || fail "item $1 not selected"
  click_ctl Button4
}
# The Unix path of a Windows path under C:\windows.
unix_path() { local p=${1#C:\\windows\\}; echo "$w/${p//\\//}"; }

while IFS='|' read -r folder file; do
  i=$(item "$file")
  [[ -n "$i" ]] || {
    fail "no list item for $folder\\$file"
    continue
  }
  choose "$i"
  path="C:\\windows\\$folder\\$file"
  wait_until 10 eval '[[ "$(probe reg get-wide SCRNSAVE.EXE)" == "$(printf "REG_SZ\t%s" "$path")" ]]' ||
    fail "Change! on $path: SCRNSAVE.EXE reads $(probe reg get-wide SCRNSAVE.EXE)"
  value=$(probe reg get-wide SCRNSAVE.EXE | cut -f2)
  expect_true "SCRNSAVE.EXE $value names the file" cmp -s "$(unix_path "$value")" "$saver"
  no_unexpected_box "Change! on $path"
done <<<"$table"
screenshot chosen

# A caption that names no file (the file removed after the walk listed it) is not written.
before=$(probe reg get-wide SCRNSAVE.EXE)
i=$(item 'Часы.scr')
rm -f "$w/Заставки/Часы.scr"
choose "$i"
msgbox_expect "Change! on a file that is gone" "Tavren 2" "Failed to set data for 'SCRNSAVE.EXE'" 1
expect_eq "SCRNSAVE.EXE unchanged" "$(probe reg get-wide SCRNSAVE.EXE)" "$before"

gui_quit
