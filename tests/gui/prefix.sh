#!/bin/bash
# prefix.sh DIR: makes the Wine prefix that every GUI scenario starts from as a copy (the
# fixture "gui_prefix" of the GUI tests): initialised, no crash dialog, the fonts of a Windows
# desktop (tools/wine-fonts), and no wait for a window manager for the programs under test
# (X11 Driver\Managed=N for them: Xvfb has none; a scenario that tests managed windows sets it
# back in its own copy). Wine's own stand-alone tray stays managed: unmanaged, it takes no
# clicks. The calls that Wine traces for a program run with WINEDEBUG=+relay (RelayInclude: its
# calls of Shell_NotifyIcon, see gui_start in lib.sh) are named here once rather than by a Wine
# process in every scenario.
# A finished template is marked with what it was made from (Wine's version and the two scripts
# that make it); one made from the same is kept, so that tools/test.sh can make it while the
# trees build and the test run's fixture then finds it ready.
set -uo pipefail
dir=$1
src=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
made_from="$(wine --version 2>/dev/null) $(cat "$src/prefix.sh" "$src/../../tools/wine-fonts" | md5sum)"
if [[ -f "$dir/.dormil-template" && "$(cat "$dir/.dormil-template")" == "$made_from" ]]; then
  echo "prefix ready (kept): $dir"
  exit 0
fi
rm -rf "$dir" "$dir.log"
mkdir -p "$(dirname "$dir")"
export WINEPREFIX=$dir WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# No display: nothing here draws, and wineboot does not need one.
unset DISPLAY
log=$dir.log
fail() {
  echo "prefix.sh: $*" >&2
  cat "$log" >&2
  WINEPREFIX=$dir wineserver -k >/dev/null 2>&1
  rm -rf "$dir"
  exit 1
}
unmanaged() {
  local exe
  for exe in "$@"; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\X11 Driver" /v Managed /t REG_SZ /d N \
      /f || return 1
  done
}
# One wineserver for the whole making (persistent until the -k below): without it, each wine
# command after wineboot may arrive as the previous server shuts down after its idle time, which
# under load happened once between two of the reg commands below (the command then could not
# start).
{
  mkdir -p "$dir" && wineserver -p &&
    wine wineboot --init &&
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
    unmanaged dormil.exe dormil_testhooks.exe dormil_probe.exe &&
    wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
      /d 'shell32.Shell_NotifyIconA;shell32.Shell_NotifyIconW' /f &&
    "$src/../../tools/wine-fonts"
} >"$log" 2>&1 || fail "cannot make the prefix"
# The registry reaches the disk when the wineserver ends.
wineserver -k >>"$log" 2>&1
wineserver -w >>"$log" 2>&1
grep -q '"Managed"="N"' "$dir/user.reg" || fail "the registry did not reach the disk"
# Copies are taken only of a finished template.
echo "$made_from" >"$dir/.dormil-template"
echo "prefix ready: $dir"
