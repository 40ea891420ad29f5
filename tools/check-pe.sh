#!/bin/bash
# check-pe.sh EXE MACHINE: checks that EXE is a Windows GUI program for MACHINE
# (i386 or x86-64) that imports only Windows' own DLLs (the C++ runtime is
# linked in statically). Prints what it found; exit status 0 when all holds.
set -uo pipefail
exe=$1
machine=$2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

# DLLs every Windows has (compared in lower case).
system_dlls="advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winmm.dll ws2_32.dll
ucrtbase.dll ntdll.dll"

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

dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
if [[ -z "$dlls" ]]; then
  echo "FAIL: no imports found"
  status=1
fi
for dll in $dlls; do
  if [[ " $(echo $system_dlls) " == *" $dll "* || "$dll" == api-ms-win-* ]]; then
    echo "ok: imports $dll"
  else
    echo "FAIL: imports $dll, which is not part of Windows"
    status=1
  fi
done
exit $status
