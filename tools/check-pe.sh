#!/bin/bash
# check-pe.sh EXE MACHINE: checks that EXE is a Windows GUI program for MACHINE
# (i386 or x86-64) whose static imports are all Windows' known DLLs, which the
# loader takes from the system directory only, plus comctl32 (version 6, bound
# side by side by the manifest). Any other DLL would be looked for in the
# program's own folder first (a DLL planted in Downloads would run): such DLLs
# are loaded at run time from the system directory. The C++ runtime is linked
# in statically. It is terminal-server aware (DllCharacteristics 0x8000: on a
# Remote Desktop Session Host, GetWindowsDirectoryA would otherwise name the
# user's private Windows folder), its embedded application manifest
# (RT_MANIFEST 1, read with wrestool) carries the Windows settings below, and
# it declares per-monitor DPI awareness (v2). Prints what it found; exit
# status 0 when all holds.
set -uo pipefail
exe=$1
machine=$2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

# The known DLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs)
# that Windows 7 to 11 all list, ntdll (mapped before any search) and comctl32
# (compared in lower case). Not here on purpose: version, uxtheme, winmm, dwmapi,
# ucrtbase and the like, which are no known DLLs.
allowed_dlls="advapi32.dll clbcatq.dll comdlg32.dll difxapi.dll gdi32.dll imagehlp.dll
imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ole32.dll oleaut32.dll
psapi.dll rpcrt4.dll sechost.dll setupapi.dll shell32.dll shlwapi.dll user32.dll wldap32.dll
ws2_32.dll ntdll.dll comctl32.dll"

# The settings the manifest must carry, one a line: element, namespace, value. activeCodePage
# UTF-8: the A functions speak UTF-8 (Windows 10 1903 and later), so names in any script
# survive.
manifest_settings="activeCodePage http://schemas.microsoft.com/SMI/2019/WindowsSettings UTF-8"

if [[ ! -f "$exe" ]]; then
  echo "FAIL: $exe does not exist"
  exit 1
fi
dump=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe"; exit 1; }
status=0

format=$(sed -n 's/.*file format \(pei-[a-z0-9-]*\).*/\1/p' <<<"$dump" | head -n1)
if [[ "$format" == "pei-$machine" ]]; then
  echo "ok: format $format"
else
  echo "FAIL: format '$format', want pei-$machine"
  status=1
fi

subsystem=$(grep -E '^Subsystem' <<<"$dump" | head -n1)
if grep -q '(Windows GUI)' <<<"$subsystem"; then
  echo "ok: subsystem Windows GUI"
else
  echo "FAIL: subsystem '$subsystem', want Windows GUI"
  status=1
fi

dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '[:upper:]' '[:lower:]' | sort -u)
if [[ -z "$dlls" ]]; then
  echo "FAIL: no imports found"
  status=1
fi
for dll in $dlls; do
  if [[ " ${allowed_dlls//$'\n'/ } " == *" $dll "* ]]; then
    echo "ok: imports $dll"
  else
    echo "FAIL: imports $dll, which is no known DLL of Windows (load it at run time)"
    status=1
  fi
done

characteristics=$(sed -n 's/^DllCharacteristics[[:space:]]*\([0-9a-fA-F]*\).*/\1/p' <<<"$dump" | head -n1)
if [[ -z "$characteristics" ]]; then
  echo "FAIL: no DllCharacteristics found"
  status=1
elif (((16#$characteristics & 0x8000) != 0)); then
  echo "ok: terminal-server aware"
else
  echo "FAIL: not terminal-server aware (DllCharacteristics $characteristics lacks 0x8000; link with -Wl,--tsaware)"
  status=1
fi

# The manifest, its white space run together, so that a setting reads as one string.
if manifest=$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null) && [[ -n "$manifest" ]]; then
  manifest=$(tr -s '[:space:]' ' ' <<<"$manifest" | sed 's/> />/g; s/ </</g')
  while read -r element namespace value; do
    [[ -n "$element" ]] || continue
    if [[ "$manifest" == *"<windowsSettings>"*"<$element xmlns=\"$namespace\">$value</$element>"*"</windowsSettings>"* ]]; then
      echo "ok: manifest $element $value"
    else
      echo "FAIL: manifest lacks <$element xmlns=\"$namespace\">$value</$element> in windowsSettings"
      status=1
    fi
  done <<<"$manifest_settings"
else
  echo "FAIL: no application manifest (RT_MANIFEST 1)"
  status=1
fi
# Per-monitor DPI: the embedded manifest (RT_MANIFEST, read back with wrestool) declares
# PerMonitorV2 in dpiAwareness, and keeps dpiAware for Windows 7 and 8, which know no other.
check_dpi_manifest() {
  local manifest
  if ! manifest=$(wrestool -x --raw --type=24 "$exe" 2>&1) || [[ -z "$manifest" ]]; then
    echo "FAIL: no manifest readable in $exe ($manifest)"
    return 1
  fi
  local awareness
  awareness=$(sed -n 's:.*<dpiAwareness[^>]*>\([^<]*\)</dpiAwareness>.*:\1:p' <<<"$manifest")
  if [[ ",${awareness// /}," == ,PerMonitorV2,* ]]; then
    echo "ok: manifest dpiAwareness $awareness"
  else
    echo "FAIL: manifest dpiAwareness '$awareness', want PerMonitorV2 first"
    return 1
  fi
  if grep -q '<dpiAware[^>]*>true</dpiAware>' <<<"$manifest"; then
    echo "ok: manifest dpiAware true"
  else
    echo "FAIL: manifest has no dpiAware true (Windows 7 and 8)"
    return 1
  fi
}
check_dpi_manifest || status=1

exit $status
