#!/bin/bash
# DLL planting: stand-ins for version.dll and other DLLs that Windows looks for in a program's
# own folder first are planted beside dormil.exe and in its current directory. Each stand-in
# leaves a marker ("<its path>.loaded") when it loads, saying how: "program" (an import of the
# program itself), "dynamic" (LoadLibrary while the process runs) or "other" (an import of
# another DLL at the process's start). Wine is told to search as Windows does
# (WINEDLLOVERRIDES "<name>=n,b": a DLL found on the search path before Wine's own).
#
# None of the stand-ins may load for the program or at its request during start, an opening of
# the window, a tip of the list, Preview and Exit.
#
# Two controls:
# - dormil_plant_control.exe, beside the same stand-ins, imports version.dll the ordinary way
#   and loads the others with a plain LoadLibraryA: every stand-in loads, so the scenario cannot
#   pass by planting nothing that works;
# - dormil_plant_bare.exe has dormil.exe's imports and manifest, restricts its search first
#   thing, shows a window with a button and a list view and ends; it loads no DLL itself. What
#   loads there comes from Wine's own DLLs: their imports before any code of a program runs
#   (Wine's user32 imports version.dll; Windows' does not) and their own delay loads, which
#   under Wine pass over the process's search restriction (Wine's uxtheme delay-loads msimg32).
#   Such loads are outside a program's control under Wine: for dormil.exe they are reported and
#   must be no more than the bare program's.
# The tip must show the description through the system directory's version.dll, not the
# stand-in that Wine's user32 brought in (which answers that no file has version information).
#
# Left out: uxtheme.dll. Under Wine a planted uxtheme.dll is loaded by Wine's own comctl32,
# whatever the program's search says: outside what the program controls under Wine.
#
# usage: dll_planting.sh PROGRAM PROBE WORKDIR (the stand-ins in plants/, the two control programs
# and the stand-in screensaver beside the probe)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 190

built=$(dirname "$GUI_PROBE")
plants=()
for dll in "$built"/plants/*.dll; do plants+=("$(basename "$dll" .dll)"); done
((${#plants[@]} >= 2)) || die "no stand-in DLLs in $built/plants"
note "stand-ins: ${plants[*]}"
overrides=$(
  IFS=,
  echo "${plants[*]}"
)
export WINEDLLOVERRIDES="mscoree,mshtml=;$overrides=n,b"

# plant DIR: copies every stand-in into DIR.
plant() {
  if ! mkdir -p "$1" || ! cp "$built"/plants/*.dll "$1/"; then die "cannot plant into $1"; fi
}
# markers DIR...: "name how" for every stand-in that left a marker in DIR (sorted).
markers() {
  local dir file
  for dir in "$@"; do
    for file in "$dir"/*.dll.loaded; do
      [[ -e "$file" ]] || continue
      printf '%s %s\n' "$(basename "$file" .dll.loaded | tr '[:upper:]' '[:lower:]')" "$(tr -d '\r\n' <"$file")"
    done
  done | sort
}
joined() { tr '\n' ',' | sed 's/,$//'; }

# ---- control 1: every stand-in loads when the program's search lets it.
control=$GUI_WORK/control
plant "$control"
cp "$built/dormil_plant_control.exe" "$control/" || die "control program not built"
(cd "$control" && wine dormil_plant_control.exe "${plants[@]}" >"$GUI_WORK/control.out" 2>&1)
note "control: $(tr -d '\r' <"$GUI_WORK/control.out" | joined)"
want=$(for p in "${plants[@]}"; do
  if [[ "$p" == version ]]; then echo "version program"; else echo "$p dynamic"; fi
done | sort | joined)
expect_eq "control: every stand-in loads beside a program that searches its own folder" \
  "$(markers "$control" | joined)" "$want"

# ---- control 2: what Wine's own DLLs pull in before a program's code runs.
bare=$GUI_WORK/bare
plant "$bare"
cp "$built/dormil_plant_bare.exe" "$bare/" || die "bare program not built"
(cd "$bare" && wine dormil_plant_bare.exe >"$GUI_WORK/bare.out" 2>&1)
platform=$(markers "$bare" | awk '$2 == "other" { print $1 }' | joined)
platform_dynamic=$(markers "$bare" | awk '$2 == "dynamic" { print $1 }' | joined)
note "loaded through Wine's own DLLs' imports before any program code: ${platform:-none}"
note "loaded by Wine's own DLLs while the bare program ran: ${platform_dynamic:-none}"
expect_eq "bare program: nothing loaded by its own imports" \
  "$(markers "$bare" | awk '$2 == "program"' | joined)" ""

# ---- the program, with the same stand-ins beside it and in its current directory.
app=$GUI_WORK/app
plant "$app"
plant "$GUI_WORK"
cp "$GUI_EXE" "$app/dormil.exe" || die "cannot copy the program"
GUI_EXE=$app/dormil.exe

w=$(gui_windir)
gui_prepare_windir
cp "$built/dormil_saver_described.exe" "$w/Described Saver.scr" ||
  die "cannot place the stand-in screensaver"
record=$GUI_WORK/record.txt
: >"$record"

# no_plant_loaded STEP: no stand-in has loaded through the program's imports, nor while it ran
# but those Wine's own DLLs loaded for the bare program too; the loads through Wine's own
# imports are the bare program's.
no_plant_loaded() {
  local loaded
  loaded=$(markers "$app" "$GUI_WORK")
  expect_eq "$1: no planted DLL loaded through the program's imports" \
    "$(awk '$2 == "program" { print $1 }' <<<"$loaded" | joined)" ""
  expect_eq "$1: no planted DLL loaded while it ran, but Wine's own loads (${platform_dynamic:-none})" \
    "$(awk '$2 == "dynamic" { print $1 }' <<<"$loaded" | grep -vxF -f <(tr ',' '\n' <<<"$platform_dynamic" | grep .) | joined)" ""
  expect_eq "$1: at start only what Wine's own DLLs import" \
    "$(awk '$2 == "other" { print $1 }' <<<"$loaded" | sort -u | joined)" "$platform"
}

gui_start DORMIL_RECORD="$(winpath "$record")"
gui_attach
wait_until 30 tray_present || die "no tray icon"
no_plant_loaded "start"

tray_menu_choose o
wait_until 10 visible "$GUI_FORM" || die "window not shown"
lv=$(ctl ListView1)
expected=$(($(gui_expected_list | wc -l) + 1))
expect_true "the list is filled" wait_until 20 eval "[[ \$(probe lv $lv | wc -l) -eq $expected ]]"
no_plant_loaded "opening"

# The tip of the list reads the screensaver's description: version.dll, from the system
# directory.
i=$(probe lv "$lv" | awk -F'\t' '$3 ~ /Described Saver/ { print $1; exit }')
[[ -n "$i" ]] || die "no list item for the described screensaver"
IFS=, read -r l t _ b <<<"$(probe lvrect "$lv" "$i")"
x=$((l + 12)) y=$(((t + b) / 2))
tip=$(hover_tip "$x" "$y" "$GUI_PID")
expect_eq "tip read through the system's version.dll" "$tip" "Described Test Saver"
no_plant_loaded "list tip"

# Preview from the item's context menu starts the screensaver. One right click: dormil.exe logs
# no menu opening, so nothing could prove that a first click was lost on the way.
click_at "$x" "$y" 3
if menu_window --timeout "$GUI_MENU_MS" >/dev/null; then
  xdotool key p
  wait_until 5 menu_closed || fail "context menu still open"
  expect_true "Preview started the screensaver" wait_until 10 test -s "$record"
else
  fail "no context menu on the list item"
fi
no_plant_loaded "Preview"

tray_menu_choose x
expect_true "E&xit ends the program" gui_wait_exit 15
expect_eq "exit status" "${GUI_PROG_RC:-none}" 0
no_plant_loaded "Exit"
