#!/bin/bash
# The main window at 96, 120, 144 and 192 DPI (HKCU\Control Panel\Desktop LogPixels, which Wine 8
# reads when a session starts), and after a WM_DPICHANGED. The program declares per-monitor
# awareness (v2): it is not scaled as a bitmap; it lays its window out itself from the height of
# its font at the DPI. For each DPI, read as a per-monitor aware program (probe layout):
# - the client area and every control equal the layout's rule (controls.tsv scaled by the text
#   height, MulDiv's rounding; a label as wide as its caption and as high as a line);
# - no two controls overlap, and every caption fits its control (its extent in the program's
#   font at that DPI, measured in the same prefix, within the control's width, a line within
#   its height).
# Then, in the 96 DPI session, a WM_DPICHANGED sent as Windows sends it (the suggested rectangle
# in the program's memory) to 192 and back to 96: the window takes the suggested position and
# lays itself out by the same rule at the new DPI. Screenshots at 96 and 192 and after each
# change (window-dpi-*.png; at 192 DPI the window, 677 px wide at 384,185, runs past the right
# edge of the 1024 px screen). Wine's "MS Sans Serif" has a few sizes: 144 and 192 DPI both give
# a text height of 20, and so the same layout.
# usage: window_dpi.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 190

# MulDiv(a, b, c) for a positive c: rounded half away from zero, as Windows does.
muldiv() {
  local p=$(($1 * $2)) c=$3
  if ((p >= 0)); then echo $(((2 * p + c) / (2 * c))); else echo $((-((-2 * p + c) / (2 * c)))); fi
}

# check_layout WHAT DPI: the window's layout against the rule at DPI.
check_layout() {
  local what=$1 dpi=$2 out font_h
  # The program's font at DPI: "MS Sans Serif" 8 pt. The layout scales by its height.
  font_h=$(probe font "MS Sans Serif" "$(muldiv -11 "$dpi" 96)" 400 Hg | field height)
  scale() { muldiv "$1" "$font_h" 13; }
  note "$what: text height $font_h"
  if ! out=$(probe layout "$GUI_FORM"); then
    fail "$what: the layout could not be read ($out)"
    return
  fi
  expect_eq "$what: client size" "$(field client <<<"$out")" "$(scale 440)x$(scale 300)"
  local rects=() name id left top width height sizing row x y w h text caption fit
  while IFS=$'\x1f' read -r name id _ left top width height _ sizing _; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    row=$(awk -F'\t' -v id="$id" '$1 == id' <<<"$out")
    if [[ -z "$row" ]]; then
      fail "$what: $name (id $id) missing"
      continue
    fi
    IFS=$'\t' read -r _ _ rect text <<<"$row"
    IFS=, read -r x y w h <<<"$rect"
    caption=${text//&/}
    if [[ "$name" == LabelEffect1 ]]; then
      # The title: "Courier New" bold at 24 px scaled as the layout, or the largest size below
      # whose caption is no wider than the label. Its font cannot be read from outside (a font
      # handle is the program's own): the size is noted, the screenshots show the title.
      local title_h want_w=$(($(scale $((left + width))) - $(scale "$left")))
      for ((title_h = $(scale 24); title_h > 8; title_h--)); do
        fit=$(probe font "Courier New" "-$title_h" 700 "$caption" | field width)
        ((fit <= want_w)) && break
      done
      note "$what: title at $title_h px, $fit px wide"
      fit=""
    else
      fit=$(probe font "MS Sans Serif" "$(muldiv -11 "$dpi" 96)" 400 "${caption:- }" | field width)
    fi
    local want_w=$(($(scale $((left + width))) - $(scale "$left")))
    local want_h=$(($(scale $((top + height))) - $(scale "$top")))
    if [[ "$sizing" == auto ]]; then
      want_w=$fit
      want_h=$font_h
    fi
    expect_eq "$what: $name at the rule" "$x,$y,${w}x$h" "$(scale "$left"),$(scale "$top"),${want_w}x$want_h"
    if [[ -n "$text" && -n "$fit" ]]; then
      expect_true "$what: '$caption' fits $name ($fit <= $w px wide, $font_h <= $h high)" \
        test "$fit" -le "$w" -a "$font_h" -le "$h"
    fi
    rects+=("$name $x $y $((x + w)) $((y + h))")
  done < <(tr '\t' '\037' <"$GUI_SRC/controls.tsv")
  # No two controls overlap (right and bottom edges are outside a rectangle).
  local i j a b overlaps=""
  for ((i = 0; i < ${#rects[@]}; i++)); do
    for ((j = i + 1; j < ${#rects[@]}; j++)); do
      read -r -a a <<<"${rects[i]}"
      read -r -a b <<<"${rects[j]}"
      if ((a[1] < b[3] && b[1] < a[3] && a[2] < b[4] && b[2] < a[4])); then
        overlaps+="${a[0]}/${b[0]} "
      fi
    done
  done
  expect_eq "$what: no two controls overlap (of ${#rects[@]})" "$overlaps" ""
}

# open_window: the window shown (as "&Open" does, without the tray menu's timing).
open_window() {
  probe show "$GUI_FORM" 5 >/dev/null
  wait_until 10 visible "$GUI_FORM" || fail "$1: the window is not shown"
  gui_idle
}

for dpi in 96 120 144 192; do
  # Wine takes LogPixels when its session starts: a new session for each DPI.
  gui_new_session
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  note "$dpi DPI: LogPixels set"
  probe spi set-active 1
  gui_start
  gui_attach
  wait_until 30 tray_present || fail "$dpi DPI: no tray icon"
  open_window "$dpi DPI"
  check_layout "$dpi DPI" "$dpi"
  [[ $dpi == 96 || $dpi == 192 ]] && screenshot_window "window-dpi-$dpi" "$GUI_FORM"
  if ((dpi != 96)); then
    (cd "$GUI_WORK" && wine "$GUI_EXE" /exit) >"$GUI_WORK/exit.out" 2>&1
    expect_true "$dpi DPI: the program ended on /exit" gui_wait_exit 20
    continue
  fi
  # ---- WM_DPICHANGED in the 96 DPI session: to 192 and back
  from=96
  for change in 192:200,150 96:384,185; do
    to=${change%:*}
    IFS=, read -r left top <<<"${change#*:}"
    # The suggested rectangle: the window's own size scaled as Windows scales it.
    IFS=, read -r l t r b <<<"$(info "$GUI_FORM" rect)"
    sw=$(muldiv $((r - l)) "$to" "$from")
    sh=$(muldiv $((b - t)) "$to" "$from")
    probe dpichanged "$GUI_FORM" "$to" "$left" "$top" $((left + sw)) $((top + sh)) ||
      fail "WM_DPICHANGED to $to: not answered"
    expect_eq "WM_DPICHANGED to $to: the window at the suggested position" \
      "$(info "$GUI_FORM" rect | cut -d, -f1,2)" "$left,$top"
    check_layout "after WM_DPICHANGED to $to" "$to"
    screenshot_window "window-dpi-changed-$to" "$GUI_FORM"
    from=$to
  done
  (cd "$GUI_WORK" && wine "$GUI_EXE" /exit) >"$GUI_WORK/exit.out" 2>&1
  expect_true "96 DPI: the program ended on /exit" gui_wait_exit 20
done
