#!/bin/bash
# check-icons.sh EXE: reads the icon groups back from the program (wrestool, icotool) and checks
#   MAINICON   16, 20, 24, 32, 40, 48, 64 and 256 px, 256 colours
#   TRAYICON   16, 20, 24, 32, 40, 48 and 64 px, 16 colours (the tray while the screensaver is on)
#   TRAYOFF    the same sizes (the tray while it is off, crossed out)
#   TRAYPAUSED the same sizes and 256 px (the tray while a pause runs, behind a pause mark)
# and that the 32 px pictures of MAINICON and TRAYICON are the program's long-standing ones
# (their pixels' ImageMagick signature), that TRAYOFF differs from TRAYICON and TRAYPAUSED from
# both at every size, and that at 16 px, where the three must be told apart at a glance, TRAYPAUSED
# differs from each of the others in at least 64 of its 256 pixels (ImageMagick's
# absolute error count; the cross itself changes 76 pixels of TRAYICON).
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
ok() { echo "ok - $*"; }
bad() {
  echo "not ok - $*"
  failures=$((failures + 1))
}

# The fewest pixels by which TRAYPAUSED must differ from TRAYICON and from TRAYOFF at 16 px: a
# quarter of the picture.
paused_floor=64

# The long-standing 32 x 32 pictures.
main32_signature=8f53de9ee1610ddb41a839ab9f480284e39565591dbdcd9c822cda0b5bb4a8cf
tray32_signature=959035b6062eb1d2682c9b8d9f7e920b93973f752fdd18ee0766bd6cc89bc9fb

# sizes GROUP: "WIDTHxHEIGHTxBITS" of each picture, in file order.
sizes() {
  icotool -l "$work/$1.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2x\3/p' |
    tr '\n' ' '
}
signature() { # GROUP WIDTH
  icotool -x -w "$2" -o "$work/$1-$2.png" "$work/$1.ico" && identify -format '%#' "$work/$1-$2.png"
}

for group in MAINICON TRAYICON TRAYOFF TRAYPAUSED; do
  if ! wrestool -x --type=14 --name="$group" "$exe" >"$work/$group.ico" 2>"$work/err" ||
    [[ ! -s "$work/$group.ico" ]]; then
    bad "$group: no icon group in $exe ($(cat "$work/err"))"
    continue
  fi
  echo "# $group: $(sizes "$group")"
done

expect_sizes() { # GROUP WANT
  local got
  got=$(sizes "$1")
  if [[ "$got" == "$2" ]]; then ok "$1 sizes: $got"; else bad "$1 sizes: got '$got', want '$2'"; fi
}
expect_sizes MAINICON "16x16x8 20x20x8 24x24x8 32x32x8 40x40x8 48x48x8 64x64x8 256x256x8 "
expect_sizes TRAYICON "16x16x4 20x20x4 24x24x4 32x32x4 40x40x4 48x48x4 64x64x4 "
expect_sizes TRAYOFF "16x16x4 20x20x4 24x24x4 32x32x4 40x40x4 48x48x4 64x64x4 "
expect_sizes TRAYPAUSED "16x16x4 20x20x4 24x24x4 32x32x4 40x40x4 48x48x4 64x64x4 256x256x4 "

expect_signature() { # GROUP WANT
  local got
  got=$(signature "$1" 32)
  if [[ "$got" == "$2" ]]; then ok "$1 32 px unchanged"; else bad "$1 32 px changed: '$got'"; fi
}
expect_signature MAINICON "$main32_signature"
expect_signature TRAYICON "$tray32_signature"

for size in 16 20 24 32 40 48 64; do
  on=$(signature TRAYICON "$size")
  off=$(signature TRAYOFF "$size")
  if [[ -n "$on" && -n "$off" && "$on" != "$off" ]]; then
    ok "TRAYOFF differs from TRAYICON at $size px"
  else
    bad "TRAYOFF and TRAYICON at $size px: '$off' '$on'"
  fi
done

for size in 16 20 24 32 40 48 64; do
  paused=$(signature TRAYPAUSED "$size")
  for other in TRAYICON TRAYOFF; do
    theirs=$(signature "$other" "$size")
    if [[ -n "$paused" && -n "$theirs" && "$paused" != "$theirs" ]]; then
      ok "TRAYPAUSED differs from $other at $size px"
    else
      bad "TRAYPAUSED and $other at $size px: '$paused' '$theirs'"
    fi
  done
done

# differing_pixels A B: how many pixels of two pictures differ (compare prints the count on its
# standard error and exits 1 when they differ, 2 on an error).
differing_pixels() {
  local count
  count=$(compare -metric AE "$1" "$2" null: 2>&1)
  (($? <= 1)) && [[ "$count" =~ ^[0-9]+$ ]] && echo "$count"
}
for other in TRAYICON TRAYOFF; do
  if ! count=$(differing_pixels "$work/TRAYPAUSED-16.png" "$work/$other-16.png"); then
    bad "TRAYPAUSED and $other at 16 px: cannot compare"
  elif ((count >= paused_floor)); then
    ok "TRAYPAUSED differs from $other in $count pixels at 16 px (at least $paused_floor)"
  else
    bad "TRAYPAUSED differs from $other in $count pixels at 16 px, fewer than $paused_floor"
  fi
done

if ((failures > 0)); then
  echo "# $failures failed"
  exit 1
fi
exit 0
