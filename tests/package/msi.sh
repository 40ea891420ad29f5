#!/bin/bash
# The per-user MSI under Wine, in a copy of the GUI tests' template prefix, step by step:
#   1. msiexec /i /qn installs without elevation over a running portable copy: the files in
#      %LOCALAPPDATA%\Programs\Dormil, the Start-menu shortcut, the Run value, the uninstall
#      entry (version, publisher, icon); the portable copy is asked to end, and the installed
#      dormil.exe starts in its place and shows its tray icon.
#   2. A build with a higher version (the same files, made here with wixl) installs over it
#      while that copy runs: the copy is asked to end, one folder, one entry, the new version,
#      and the new program runs again.
#   3. msiexec /x, with the program running: it ends, and a diff of HKCU (regedit /E) and of
#      drive C: against the state before the first install shows nothing left, the
#      screensaver values as they were.
#   4. /qn ADDLOCAL=Dormil with nothing running: the program and its shortcut, no Run value,
#      nothing started.
#   5. With the full user interface (no /q): the program starts once after the install.
#   6. The tables of both MSIs, read with msiinfo: what Wine's msiexec cannot show (it checks
#      no files in use), that the running copy is ended before InstallValidate on every
#      install, upgrade and removal; and the win32 MSI, which this machine cannot run.
#
# Usage: msi.sh MSI_WIN64 MSI_WIN32 EXE PROBE WORKDIR
#   EXE: the dormil.exe the MSI holds (the higher version is built from it); PROBE:
#   dormil_probe.exe of the win64 tree. Needs wine, Xvfb, xdotool, imagemagick, wixl, msiinfo.
# shellcheck source=tests/gui/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../gui/lib.sh"

msi64=$(readlink -f "$1")
msi32=$(readlink -f "$2")
exe=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for tool in wixl msiinfo; do
  command -v "$tool" >/dev/null || {
    echo "not ok - tool $tool is not installed"
    exit 1
  }
done
for file in "$msi64" "$msi32"; do
  [[ -f "$file" ]] || {
    echo "not ok - $file not built (cmake --build <tree> --target package)"
    exit 1
  }
done

gui_init "$exe" "$4" "$5" 400
# Wine's menu builder would write desktop entries into this machine's home for the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
work=$GUI_WORK

version=$(msiinfo export "$msi64" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" { print $2 }')
[[ -n "$version" ]] || die "no ProductVersion in $msi64"
note "version $version"

# Windows Installer compares the first three fields: the higher build raises the third.
IFS=. read -r v1 v2 v3 _ <<<"$version"
higher="$v1.$v2.$((v3 + 1))"
mkdir -p "$work/higher"
cp "$root/packaging/dormil.wxs" "$exe" "$root/packaging/README.txt" "$work/higher/"
# The installer's custom action, as the built MSI holds it.
(cd "$work/higher" && msiinfo extract "$msi64" Binary.InstallerAction >dormil_installer_action.dll) ||
  die "cannot take the custom action's DLL from $msi64"
cp "$root/LICENSE" "$work/higher/LICENSE.txt"
cp "$root/src/shell/res/mainicon.ico" "$work/higher/dormil.ico"
msi_higher=$work/dormil-$higher-win64.msi
(cd "$work/higher" && wixl -a x64 -D "Version=$higher" -o "$msi_higher" dormil.wxs) \
  >"$work/wixl.log" 2>&1 || die "wixl could not build version $higher: $(cat "$work/wixl.log")"

# ---------------------------------------------------------------- helpers

user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
install_dir="$user_dir/AppData/Local/Programs/Dormil"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Dormil.lnk"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
note "user folder $user_dir"

# no_msiexec: no msiexec.exe runs in the prefix (3: the probe could not tell).
# shellcheck disable=SC2317
no_msiexec() {
  probe procs msiexec.exe >/dev/null
  case $? in
    1) return 0 ;; # none runs
    0) return 1 ;; # one runs
    *) return 3 ;;
  esac
}
# installer_done: waits until every msiexec.exe of the prefix has ended.
installer_done() {
  wait_until 60 no_msiexec || fail "msiexec.exe still runs in the prefix"
}

# msiexec ARGS...: its status in MSI_RC, its output in the work folder. Wine's msiexec may
# return before its service has written everything out: it waits until no msiexec.exe runs.
msiexec() {
  wine msiexec "$@" >"$work/msiexec.out" 2>&1
  MSI_RC=$?
  installer_done
}

# The Run value's data, empty when there is none.
run_value() {
  wine reg query "$run_key" /v Dormil 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Dormil *REG_SZ *//p'
}

# The uninstall entries named Dormil, from an export of the whole registry of the prefix:
# "<key>" lines, each with its values DisplayName, DisplayVersion, Publisher, DisplayIcon.
uninstall_entries() {
  local out=$work/registry.reg
  rm -f "$out"
  wine regedit /E "$(winpath "$out")" >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$out" 2>/dev/null | tr -d '\r' >"$out.txt"
  awk <"$out.txt" '
    /^\[/ { key = $0; next }
    key ~ /\\Uninstall\\/ && /^"(DisplayName|DisplayVersion|Publisher|DisplayIcon)"=/ { v[key] = v[key] " " $0 }
    END { for (k in v) if (v[k] ~ /"DisplayName"="Dormil"/) print k v[k] }'
}

# Processes named dormil.exe: one pid a line. A probe that did not run says so (status 1).
# dormil_pids: the Windows process ids of every dormil.exe, one a line (none: empty, status 0);
# status 3 when the probe could not tell.
dormil_pids() {
  local out rc
  out=$(probe procs dormil.exe)
  rc=$?
  ((rc == 0 || rc == 1)) || return 3
  [[ -z "$out" ]] || printf '%s\n' "$out"
}

snapshot() {
  local name=$1
  rm -f "$work/$name.reg"
  wine regedit /E "$(winpath "$work/$name.reg")" HKEY_CURRENT_USER >/dev/null 2>&1
  # One line a key ("K key") and a value ("V key value"), comparable by diff.
  iconv -f UTF-16LE -t UTF-8 "$work/$name.reg" | tr -d '\r' |
    awk '/^\[/ { key = $0; print "K " key; next } /^$/ { next } { print "V " key " " $0 }' |
    LC_ALL=C sort >"$work/$name.hkcu" || die "cannot export HKCU ($name)"
  (cd "$WINEPREFIX/drive_c" && find . -printf '%y %p\n' | LC_ALL=C sort) >"$work/$name.files"
}

# The desktop key's screensaver values.
saver_values() {
  wine reg query 'HKCU\Control Panel\Desktop' 2>/dev/null | tr -d '\r' |
    grep -E '^ +(SCRNSAVE\.EXE|ScreenSaveTimeOut|ScreenSaveActive|ScreenSaverIsSecure) ' | sort
}

# shellcheck disable=SC2317 # called through wait_until
gone() { ! kill -0 "$1" 2>/dev/null; }
# shellcheck disable=SC2317
running() { [[ -n "$(dormil_pids)" ]]; }
# pid_gone PID: no dormil.exe of that Windows process id runs (3: the probe could not tell).
# shellcheck disable=SC2317
pid_gone() {
  local pids
  pids=$(dormil_pids) || return 3
  ! grep -qx "$1" <<<"$pids"
}

start_installed() {
  (cd "$work" && exec wine "$install_dir/dormil.exe") >"$work/installed.out" 2>&1 &
  GUI_PROG_PID=$!
}

# A portable copy: the same program, unpacked elsewhere.
start_portable() {
  mkdir -p "$work/portable"
  cp "$exe" "$work/portable/dormil.exe"
  (cd "$work" && exec wine "$work/portable/dormil.exe") >"$work/portable.out" 2>&1 &
  GUI_PROG_PID=$!
}

# ---------------------------------------------------------------- 1. install

wine reg add 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /t REG_SZ /d 'C:\windows\system32\stars.scr' /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v ScreenSaveTimeOut /t REG_SZ /d 420 /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v ScreenSaveActive /t REG_SZ /d 1 /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v ScreenSaverIsSecure /t REG_SZ /d 1 /f >/dev/null 2>&1
saver_before=$(saver_values)
[[ $(grep -c . <<<"$saver_before") == 4 ]] || die "screensaver values not set up: $saver_before"
installer_done
snapshot before

start_portable
expect_true "portable copy shows its tray icon" wait_until 30 tray_present
portable_pid=$GUI_PROG_PID
msiexec /i "$(winpath "$msi64")" /qn
expect_eq "install /qn: msiexec status" "$MSI_RC" 0
expect_true "install over a running portable copy: the copy ended" wait_until 15 gone "$portable_pid"
GUI_PROG_PID=
for name in dormil.exe README.txt LICENSE.txt; do
  expect_true "install: $name in %LOCALAPPDATA%\\Programs\\Dormil" test -f "$install_dir/$name"
done
expect_true "install: the program is the one built" cmp -s "$exe" "$install_dir/dormil.exe"
expect_true "install: Start-menu shortcut" test -f "$shortcut"
expect_true "install: the shortcut points at the installed program" \
  grep -aqi 'Programs\\Dormil\\dormil.exe' "$shortcut"
run=$(run_value)
expect_true "install: Run value names the installed program ($run)" \
  grep -qE '^"[A-Z]:\\.*\\Programs\\Dormil\\dormil\.exe"$' <<<"$run"
entries=$(uninstall_entries)
note "uninstall entries: $entries"
expect_eq "install: one uninstall entry" "$(grep -c . <<<"$entries")" 1
for value in "\"DisplayVersion\"=\"$version\"" '"Publisher"="Dormil"'; do
  expect_true "install: the entry has $value" grep -qF "$value" <<<"$entries"
done
# The entry's icon: Windows writes DisplayIcon from ARPPRODUCTICON; Wine 8 registers it as the
# product's ProductIcon only. Either must name an icon file that is there.
icon=$(sed -n 's/.*"DisplayIcon"="\([^"]*\)".*/\1/p' <<<"$entries")
if [[ -z "$icon" ]]; then
  # The per-user product keys, under HKEY_USERS\<user> in a full export.
  icon=$(awk '/^\[/ { inside = index($0, "\\Software\\Microsoft\\Installer\\Products\\") > 0; next }
              inside && /^"ProductIcon"=/ { print }' "$work/registry.reg.txt" |
    sed -n 's/^"ProductIcon"="\(.*\)"$/\1/p' | head -n1)
fi
icon=${icon//\\\\/\\}
note "the entry's icon: $icon"
expect_true "install: the entry's icon is a file" test -n "$icon" -a -f "$(winepath -u "$icon" 2>/dev/null)"
# The installed program started in place of the portable copy: one copy runs, the installed
# one (a start of the portable copy now would only ask it to show its window).
expect_true "install over a running portable copy: the installed program started" \
  wait_until 30 running
pids=$(dormil_pids) || fail "cannot list processes"
expect_eq "install over a running portable copy: one copy runs" "$(grep -c . <<<"$pids")" 1
expect_true "installed program shows its tray icon" wait_until 30 tray_present
first_windows_pid=$pids

# ---------------------------------------------------------------- 2. upgrade while it runs

msiexec /i "$(winpath "$msi_higher")" /qn
expect_eq "upgrade to $higher: msiexec status" "$MSI_RC" 0
# The copy that ran before: gone (its Windows process id no longer among dormil.exe's), and
# the upgraded program started again in its place.
expect_true "upgrade: the running copy ended" wait_until 15 pid_gone "$first_windows_pid"
expect_true "upgrade: the program runs again" wait_until 30 running
expect_eq "upgrade: one copy runs" "$(dormil_pids | grep -c .)" 1
entries=$(uninstall_entries)
note "uninstall entries: $entries"
expect_eq "upgrade: one uninstall entry" "$(grep -c . <<<"$entries")" 1
expect_true "upgrade: the entry has version $higher" grep -q "\"DisplayVersion\"=\"$higher\"" <<<"$entries"
copies=$(find "$WINEPREFIX/drive_c" -iname dormil.exe | grep -c .)
expect_eq "upgrade: one copy of dormil.exe" "$copies" 1
expect_true "upgrade: the program in place" test -f "$install_dir/dormil.exe"
expect_true "upgrade: Run value kept" test -n "$(run_value)"

# ---------------------------------------------------------------- 3. uninstall while it runs

expect_true "upgraded program shows its tray icon" wait_until 30 tray_present
msiexec /x "$(winpath "$msi_higher")" /qn
expect_eq "uninstall: msiexec status" "$MSI_RC" 0
expect_true "uninstall: the running copy ended" wait_until 15 not_ running
installer_done
snapshot after
expect_eq "uninstall: no uninstall entry" "$(uninstall_entries)" ""
expect_eq "uninstall: no Run value" "$(run_value)" ""
expect_eq "uninstall: screensaver values as they were" "$(saver_values)" "$saver_before"

# Between the two exports Wine rewrites time stamps and caches of its own. Windows Installer
# keeps its per-user registration keys (Software\Microsoft\Installer), empty once the product
# is gone, and deletes a key that our value leaves empty (an empty Run key before the install).
# Anything else is a difference: a value added, changed or removed, a key added.
wine_own='^[<>] (V .*(#time=|\\Software\\Wine\\|\\Explorer\\|\\MuiCache)|K \[HKEY_CURRENT_USER\\Software\\Wine\\)'
diff "$work/before.hkcu" "$work/after.hkcu" | grep '^[<>]' | grep -Ev "$wine_own" >"$work/hkcu.diff"
grep -v -E '^> K \[HKEY_CURRENT_USER\\Software\\Microsoft\\Installer(\\[^]]*)?\]$' "$work/hkcu.diff" |
  while read -r side kind key; do
    # A key gone that held no value before.
    if [[ "$side" == "<" && "$kind" == K ]] && ! grep -qF "V $key " "$work/before.hkcu"; then continue; fi
    echo "$side $kind $key"
  done >"$work/hkcu.left"
if [[ -s "$work/hkcu.left" ]]; then
  fail "uninstall: HKCU differs from before the install:"
  sed 's/^/#   /' "$work/hkcu.left"
else
  pass "uninstall: HKCU as before the install"
fi
note "the differences in HKCU that were Wine's or Windows Installer's own:"
grep -v -F -x -f "$work/hkcu.left" "$work/hkcu.diff" | sed 's/^/#   /' | head -n 20
# What names Dormil after the removal and did not before (the test's own Wine settings for its
# programs are there throughout).
grep -Ei 'dormil' "$work/after.hkcu" | grep -vxF -f <(grep -Ei 'dormil' "$work/before.hkcu") \
  >"$work/hkcu.dormil" && {
  fail "uninstall: HKCU still names Dormil:"
  sed 's/^/#   /' "$work/hkcu.dormil"
}
# Wine keeps caches of its own under windows\ (Installer, temp, logs); Windows Installer's
# per-user folder (AppData\Roaming\Microsoft\Installer) stays, empty.
diff "$work/before.files" "$work/after.files" | grep '^[<>]' |
  grep -Ev '^[<>] [a-z] \./windows/|/AppData/Local/Temp|/Temp/|^> d \./users/[^/]*/AppData/Roaming/Microsoft/Installer$' \
    >"$work/files.diff"
if [[ -s "$work/files.diff" ]]; then
  fail "uninstall: drive C: differs from before the install:"
  sed 's/^/#   /' "$work/files.diff"
else
  pass "uninstall: drive C: outside Wine's own folders as before the install"
fi
note "Wine's own changes on drive C:"
diff "$work/before.files" "$work/after.files" | grep '^[<>]' | grep -v -F -x -f "$work/files.diff" |
  sed 's/^/#   /' | head -n 20

# ---------------------------------------------------------------- 4. without StartAtSignIn

msiexec /i "$(winpath "$msi64")" /qn ADDLOCAL=Dormil
expect_eq "ADDLOCAL=Dormil: msiexec status" "$MSI_RC" 0
expect_true "ADDLOCAL=Dormil: the program" test -f "$install_dir/dormil.exe"
expect_true "ADDLOCAL=Dormil: the shortcut" test -f "$shortcut"
expect_eq "ADDLOCAL=Dormil: no Run value" "$(run_value)" ""
pids=$(dormil_pids) || fail "cannot list processes"
expect_eq "/qn with nothing running: starts nothing" "$pids" ""
msiexec /x "$(winpath "$msi64")" /qn
expect_eq "ADDLOCAL=Dormil: uninstall status" "$MSI_RC" 0
expect_true "ADDLOCAL=Dormil: uninstall removes the folder" test ! -e "$install_dir"

# ---------------------------------------------------------------- 5. with the user interface

msiexec /i "$(winpath "$msi64")"
expect_eq "install with UI: msiexec status" "$MSI_RC" 0
expect_true "install with UI: the program started" wait_until 30 tray_present
pids=$(dormil_pids) || fail "cannot list processes"
expect_eq "install with UI: one copy runs" "$(grep -c . <<<"$pids")" 1
msiexec /x "$(winpath "$msi64")" /qn
expect_eq "install with UI: uninstall status" "$MSI_RC" 0
pids=$(dormil_pids) || fail "cannot list processes"
expect_eq "install with UI: uninstall ended the copy" "$pids" ""
expect_true "install with UI: uninstall removes the folder" test ! -e "$install_dir"

# ---------------------------------------------------------------- 6. the tables

# What Wine cannot show: its msiexec checks no files in use, so an install that left the
# program running would pass above. Windows' InstallValidate (files in use) comes after the
# action that ends the running copy, in both MSIs: it runs always (no condition), a DLL of the
# package's own from the Binary table (there before any file is installed: a first install,
# an upgrade), and the program starts again afterwards when it was running, never on removal.
for msi in "$msi64" "$msi32" "$msi_higher"; do
  name=$(basename "$msi")
  sequence=$(msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' | tail -n +4)
  number() { awk -F'\t' -v a="$1" '$1 == a { print $3 }' <<<"$sequence"; }
  end=$(number EndRunningCopy)
  validate=$(number InstallValidate)
  expect_true "$name: EndRunningCopy ($end) before InstallValidate ($validate)" \
    test -n "$end" -a -n "$validate" -a "${end:-0}" -lt "${validate:-0}"
  for earlier in CostFinalize FindRelatedProducts; do
    expect_true "$name: EndRunningCopy after $earlier" test "${end:-0}" -gt "$(number "$earlier")"
  done
  expect_eq "$name: EndRunningCopy runs always (no condition)" \
    "$(awk -F'\t' '$1 == "EndRunningCopy" { print "[" $2 "]" }' <<<"$sequence")" "[]"
  expect_eq "$name: StartDormil's condition" \
    "$(awk -F'\t' '$1 == "StartDormil" { print $2 }' <<<"$sequence")" \
    'NOT REMOVE~="ALL" AND (DormilWasRunning OR (NOT Installed AND UILevel > 3))'
  expect_true "$name: StartDormil after InstallFinalize" \
    test "$(number StartDormil)" -gt "$(number InstallFinalize)"
  action=$(msiinfo export "$msi" CustomAction | tr -d '\r' | awk -F'\t' '$1 == "EndRunningCopy"')
  IFS=$'\t' read -r _ type source target _ <<<"$action"
  # Type 1: a DLL from the Binary table; 0x40: its result is ignored; no 0x400: immediate.
  expect_eq "$name: EndRunningCopy is an immediate DLL action from the Binary table, result ignored" \
    "$((type & 0x3F)) $(((type & 0x40) != 0)) $(((type & 0x400) != 0)) $source $target" \
    "1 1 0 InstallerAction EndRunningCopy"
  # The program is started by the DLL, as the user's shell runs: an action that runs the
  # program's file (type 18) would give it the installer's token, elevated under an elevated
  # installer.
  action=$(msiinfo export "$msi" CustomAction | tr -d '\r' | awk -F'\t' '$1 == "StartDormil"')
  IFS=$'\t' read -r _ type source target _ <<<"$action"
  expect_eq "$name: StartDormil is an immediate DLL action from the Binary table, result ignored" \
    "$((type & 0x3F)) $(((type & 0x40) != 0)) $(((type & 0x400) != 0)) $source $target" \
    "1 1 0 InstallerAction StartDormil"
  exe_actions=""
  while IFS=$'\t' read -r id type _; do
    [[ "$type" =~ ^[0-9]+$ ]] && (((type & 0x3F) == 18)) && exe_actions+="$id "
  done < <(msiinfo export "$msi" CustomAction | tr -d '\r' | tail -n +4)
  expect_eq "$name: no action runs the installed program with the installer's token" \
    "$exe_actions" ""
  expect_true "$name: the Binary table holds the action" \
    grep -qx 'Binary.InstallerAction' <(msiinfo streams "$msi" | tr -d '\r')
done
mkdir -p "$work/binary"
msiinfo extract "$msi64" Binary.InstallerAction >"$work/binary/action64.dll" ||
  fail "cannot extract the action's DLL"
msiinfo extract "$msi32" Binary.InstallerAction >"$work/binary/action32.dll" ||
  fail "win32: cannot extract the action's DLL"
for bits in 64 32; do
  dll=$work/binary/action$bits.dll
  kind="PE32 executable (DLL)"
  [[ $bits == 64 ]] && kind="PE32+ executable (DLL)"
  expect_true "win$bits: the action is a $kind" grep -qF "$kind" <(file "$dll")
  for entry in EndRunningCopy StartDormil; do
    expect_true "win$bits: the action exports $entry under its plain name" \
      grep -qE "\\] $entry\$" <(x86_64-w64-mingw32-objdump -p "$dll")
  done
done

table() { msiinfo export "$msi32" "$1" | tr -d '\r' | tail -n +4; }
expect_eq "win32: template" "$(msiinfo suminfo "$msi32" | tr -d '\r' | sed -n 's/^Template: //p')" "Intel;1033"
expect_eq "win32: no elevation, compressed (word count)" \
  "$(msiinfo suminfo "$msi32" | tr -d '\r' | sed -n 's/^Source: \([0-9]*\).*/\1/p')" 10
expect_eq "win32: the same version" \
  "$(table Property | awk -F'\t' '$1 == "ProductVersion" { print $2 }')" "$version"
expect_eq "win32: publisher" "$(table Property | awk -F'\t' '$1 == "Manufacturer" { print $2 }')" Dormil
expect_eq "win32: files" "$(table File | cut -f3 | sort | tr '\n' ' ')" "LICENSE.txt README.txt dormil.exe "
expect_eq "win32: features" "$(table Feature | cut -f1,2 | sort | tr '\t\n' ':;')" "Dormil:;StartAtSignIn:Dormil;"
expect_eq "win32: custom actions" "$(table CustomAction | cut -f1,3,4 | sort | tr '\t\n' ':;')" \
  "EndRunningCopy:InstallerAction:EndRunningCopy;StartDormil:InstallerAction:StartDormil;"
expect_true "win32: install folder under LocalAppDataFolder" \
  grep -qxF "LocalProgramsFolder	LocalAppDataFolder	Programs" <(table Directory)
expect_true "win32: Run value" \
  grep -qF 'Software\Microsoft\Windows\CurrentVersion\Run	Dormil	"[#dormil.exe]"' <(table Registry)
expect_true "win32: major upgrade" grep -q WIX_UPGRADE_DETECTED <(table Upgrade)
mkdir -p "$work/x86"
msiextract -C "$work/x86" "$msi32" >/dev/null || fail "win32: msiextract failed"
expect_true "win32: the program is 32-bit" \
  grep -q "PE32 executable" <(file "$(find "$work/x86" -name dormil.exe | head -n1)")
exit 0
