#!/bin/bash
# The GUI scenarios' helpers that hand their answer back in a variable (probe_in, info_in, ctl_in,
# ctl_text_in, gui_focus_in, state_in, secure_in, visible_tooltip_in, expect_soon_in...), against
# a stand-in for the probe: each keeps the probe's three answers apart. "Could not tell" comes
# back as status 3 with "<could not tell: WHY>" in the variable, never as absent, an empty value
# or a pass; absent stays absent; a value is read from the right field. No Wine, no X server.
# usage: lib_helpers.sh
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

GUI_FORM=0xf0
GUI_PID=42
GUI_UNSURE_S=0 # a "could not tell" is not asked again (the case that asks again sets it)

# The stand-in probe: each request takes the next answer "STATUS|LINES" from FAKE (LINES with \n
# for new lines); the requests asked, one line each, in FAKE_ASKED.
FAKE=()
FAKE_ASKED=""
probe_ask() {
  local IFS=$'\t'
  FAKE_ASKED+="$*"$'\n'
  local next=${FAKE[0]:-"9|no answer queued"}
  FAKE=("${FAKE[@]:1}")
  GUI_PROBE_WHY=""
  GUI_ANSWER=""
  local lines=${next#*|}
  [[ -n "$lines" ]] && printf -v GUI_ANSWER '%b\n' "$lines"
  case ${next%%|*} in
    3) GUI_PROBE_WHY="window 0x1 did not answer" && GUI_ANSWER="" && return 3 ;;
    *) return "${next%%|*}" ;;
  esac
}
clicks=""
click_at() { clicks+="$*;"; }

# answers ANSWER...: the stand-in's next answers, in order.
answers() {
  FAKE=("$@")
  FAKE_ASKED=""
}

unsure='<could not tell: window 0x1 did not answer>'

# ---- each helper's status and variable for a value, absent, and "could not tell"
# helper and arguments | variable | the probe's answers (;) | status | variable's value
while IFS='|' read -r call var queued want_rc want_value; do
  [[ -z "$call" || "$call" == '#'* ]] && continue
  IFS=';' read -r -a list <<<"$queued"
  answers "${list[@]//\~/|}"
  # shellcheck disable=SC2086 # the call's words
  $call
  rc=$?
  expect_eq "$call with answers '$queued': status" "$rc" "$want_rc"
  expect_eq "$call with answers '$queued': $var" "${!var}" "${want_value//@unsure/$unsure}"
done <<'CASES'
probe_in text 0x5|GUI_TEXT|0~Dormil\n\n|0|Dormil
probe_in text 0x5|GUI_TEXT|1~|1|
probe_in text 0x5|GUI_TEXT|3~|3|@unsure
info_in 0x5 rect|FIELD|0~visible=1\nrect=1,2,30,40\nrect=9,9,9,9|0|1,2,30,40
info_in 0x5 rect|FIELD|0~visible=1|0|
info_in 0x5 rect|FIELD|3~|3|@unsure
ctl_in Edit1|CTL|0~0x77|0|0x77
ctl_in Edit1|CTL|1~|1|
ctl_in Edit1|CTL|3~|3|@unsure
ctl_text_in Edit1|CTL_TEXT|0~0x77;0~ 1 2|0| 1 2
ctl_text_in Edit1|CTL_TEXT|0~0x77;3~|3|@unsure
gui_focus_in|GUI_FOCUS|0~active=0x1\nfocus=0x77|0|0x77
gui_focus_in|GUI_FOCUS|3~|3|@unsure
state_in|GUI_STATE|0~0x70;0~Screensaver is: ON;0~1|0|Screensaver is: ON/1
state_in|GUI_STATE|0~0x70;3~;0~1|0|@unsure/1
state_in|GUI_STATE|0~0x70;0~Screensaver is: ON;3~|0|Screensaver is: ON/@unsure
secure_in|GUI_SECURE|0~REG_SZ\t1|0|REG_SZ 1
secure_in|GUI_SECURE|1~missing|1|missing
secure_in|GUI_SECURE|3~|3|@unsure
visible_tooltip_in 0|GUI_TIP|0~0x9\t1\tballoon\t0\t0\t0x40\n0x8\t1\tplain tip\t0\t0\t0x3|0|plain tip
visible_tooltip_in 1|GUI_TIP|0~0x8\t1\tplain tip\t0\t0\t0x3|1|
visible_tooltip_in 0|GUI_TIP|3~|3|
CASES

# ---- what was asked: ctl_text_in reads the text of the control it found, state_in the control
# StaticText2 (110) of the main window
answers "0|0x77" "0|12"
ctl_text_in Edit1
expect_eq "ctl_text_in asks for the control, then its text" "$FAKE_ASKED" \
  $'child\t0xf0\t111\ntext\t0x77\n'
answers "0|0x70" "0|Screensaver is: OFF" "0|0"
state_in
expect_eq "state_in asks for StaticText2's text and the active state" "$FAKE_ASKED" \
  $'child\t0xf0\t110\ntext\t0x70\nspi\tget-active\n'

# ---- the printing forms give the text the variable holds; the tri-state goes through
# printing helper | the probe's answers (;) | status | text (\n for a new line)
while IFS='|' read -r call queued want_rc want_text; do
  [[ -z "$call" ]] && continue
  IFS=';' read -r -a list <<<"$queued"
  answers "${list[@]//\~/|}"
  # shellcheck disable=SC2086 # the call's words
  text=$($call)
  rc=$?
  printf -v want_text '%b' "${want_text//@unsure/$unsure}"
  expect_eq "\$($call) with answers '$queued'" "$rc:$text" "$want_rc:$want_text"
done <<'CASES'
probe text 0x5|0~two\nlines\n|0|two\nlines
probe text 0x5|3~|3|@unsure
info 0x5 visible|0~visible=0|0|0
ctl_text Edit1|0~0x77;0~abc|0|abc
probe_count windows|0~a\nb|0|2
probe_count windows|1~|1|0
probe_count windows|3~|3|@unsure
gui_focus|0~focus=0x77|0|0x77
gui_focus|3~|3|
CASES

# ---- the looks built on them: "could not tell" stays 3, never a verdict
# check | the probe's answers (;) | status
while IFS='|' read -r call queued want_rc; do
  [[ -z "$call" ]] && continue
  IFS=';' read -r -a list <<<"$queued"
  answers "${list[@]//\~/|}"
  # shellcheck disable=SC2086 # the call's words
  $call
  expect_eq "$call with answers '$queued'" "$?" "$want_rc"
done <<'CASES'
focus_not 0x77|0~focus=0x77|1
focus_not 0x77|0~focus=0x78|0
focus_not 0x77|3~|3
focus_on 0x77|0~focus=0x77|0
focus_on 0x77|3~|3
focus_not 0x77|1~|3
focus_on 0x77|1~|3
lv_selected 0x9 2|0~1\t0\ta\n2\t1\tb|0
lv_selected 0x9 1|0~1\t0\ta\n2\t1\tb|1
lv_selected 0x9 1|3~|3
submenu_open|0~0x1\n0x2|0
submenu_open|0~0x1|1
CASES

# ---- a look is asked again while the probe cannot tell (within GUI_UNSURE_S); an act is not
GUI_UNSURE_S=5
answers "3|" "0|0x77"
probe_in child 0xf0 111
expect_eq "a look that could not tell, asked again" "$?:$GUI_TEXT" "0:0x77"
answers "3|" "0|done"
probe_in press 0x5 OK
expect_eq "an act that could not tell, not asked again" "$?:$(grep -c . <<<"$FAKE_ASKED")" "3:1"
GUI_UNSURE_S=0

# ---- verdicts: a check passes on what it was told, and fails on "could not tell"
# outcome CALL...: runs CALL (which passes or fails a check of its own) and says whether it
# passed, failed or did neither; its check lines are left out.
outcome() {
  local checks=$GUI_CHECKS failures=$GUI_FAILURES
  "$@" >/dev/null
  if ((GUI_CHECKS == checks)); then
    OUTCOME=none
  elif ((GUI_FAILURES > failures)); then
    GUI_FAILURES=$failures # the failure wanted here
    GUI_CHECKS=$checks
    OUTCOME=fail
  else
    GUI_CHECKS=$checks
    OUTCOME=pass
  fi
}
answers "1|"
outcome no_unexpected_box "absent"
expect_eq "no_unexpected_box when none is shown" "$OUTCOME" pass
answers "3|"
outcome no_unexpected_box "could not tell"
expect_eq "no_unexpected_box when it could not tell" "$OUTCOME" fail
answers "0|hwnd=0x55\ntext=Boom" "0|"
outcome no_unexpected_box "shown"
expect_eq "no_unexpected_box when one is shown: fails and presses its OK" \
  "$OUTCOME/$(tail -n1 <<<"${FAKE_ASKED%$'\n'}")" $'fail/press\t0x55\tOK'

# expect_soon_in: a value seen passes; a command that does not set the variable never passes on
# the value it held before; "could not tell" fails once the time is up.
GUI_WAIT_S=0
answers "0|0x70" "0|Screensaver is: ON" "0|1"
outcome expect_soon_in "state" "Screensaver is: ON/1" GUI_STATE state_in
expect_eq "expect_soon_in on the value" "$OUTCOME" pass
sets_nothing() { :; }
# shellcheck disable=SC2034 # read by expect_soon_in through its name
GUI_STATE="Screensaver is: ON/1"
outcome expect_soon_in "stale" "Screensaver is: ON/1" GUI_STATE sets_nothing
expect_eq "expect_soon_in on a command that does not set the variable" "$OUTCOME" fail
answers "3|"
outcome expect_soon_in "unsure" "REG_SZ 1" GUI_SECURE secure_in
expect_eq "expect_soon_in when it could not tell" "$OUTCOME" fail
answers "0|1"
outcome expect_soon "probe" 1 probe spi get-active
expect_eq "expect_soon on a probe command" "$OUTCOME" pass
answers "3|"
outcome expect_soon "probe unsure" "" probe spi get-active
expect_eq "expect_soon on a probe that could not tell, wanting empty text" "$OUTCOME" fail

# click_ctl clicks the middle of the control, and nothing when it cannot tell where it is.
answers "0|0x77" "0|rect=10,20,30,60"
clicks=""
outcome click_ctl Edit1
expect_eq "click_ctl: the middle of the control" "$OUTCOME/$clicks" "none/20 40;"
answers "0|0x77" "3|"
clicks=""
outcome click_ctl Edit1
expect_eq "click_ctl when it cannot tell the place" "$OUTCOME/$clicks" "fail/"

# expect_same: two reads that could not tell are not the same value.
# after | before | outcome
while IFS='|' read -r after before want; do
  outcome expect_same "same" "${after//@unsure/$unsure}" "${before//@unsure/$unsure}"
  expect_eq "expect_same '$after' '$before'" "$OUTCOME" "$want"
done <<'CASES'
REG_SZ 1|REG_SZ 1|pass
REG_SZ 1|REG_SZ 0|fail
@unsure|@unsure|fail
ON/@unsure/1|ON/@unsure/1|fail
CASES

# holds_for: the state at every poll; one poll that fails or could not tell ends it so.
polls=""
poll() {
  local next=${polls%%;*}
  polls=${polls#*;}
  return "$next"
}
while IFS='|' read -r seconds queued want; do
  polls="$queued;"
  holds_for "$seconds" poll
  expect_eq "holds_for $seconds on '$queued'" "$?" "$want"
done <<'CASES'
0|0|0
1|0;0;0;0;0;0;0;0;0;0|0
1|0;1;0;0;0;0;0;0;0;0|1
1|0;0;3;0;0;0;0;0;0;0|3
CASES

# A scratch directory for the cases that read the work directory's files.
GUI_WORK=$(mktemp -d)
trap 'rm -rf "$GUI_WORK"' EXIT

# icon_deleted: the last Shell_NotifyIconA call of the trace is a NIM_DELETE that succeeded, and
# the tray is empty. Trace lines as Wine's relay writes them (thread id, then the call).
call() { printf '%s:Call shell32.Shell_NotifyIconA(%08x,0021fd30) ret=7b61d1c4\n' "$1" "$2"; }
ret() { printf '%s:Ret  shell32.Shell_NotifyIconA() retval=%08x ret=7b61d1c4\n' "$1" "$2"; }
# the trace (calls: thread,message,return;...) | the tray | status
while IFS='|' read -r trace tray want; do
  : >"$GUI_WORK/program.out"
  IFS=';' read -r -a steps <<<"$trace"
  for step in "${steps[@]}"; do
    IFS=, read -r tid msg rv <<<"$step"
    call "$tid" "$msg" >>"$GUI_WORK/program.out"
    echo "$tid:Call user32.SomethingElse() ret=7b61d1c4" >>"$GUI_WORK/program.out"
    [[ -n "$rv" ]] && ret "$tid" "$rv" >>"$GUI_WORK/program.out"
  done
  answers "${tray/\~/|}"
  icon_deleted >/dev/null
  expect_eq "icon_deleted on the trace '$trace', the tray answering '$tray'" "$?" "$want"
done <<'CASES'
0024,0,1;0024,1,1;0024,2,1|1~|0
0024,0,1;0024,2,1;0024,0,1|1~|1
0024,0,1;0024,2,1;0030,1,0|1~|1
0024,0,1;0024,2,0|1~|1
0024,0,1;0024,2,|1~|1
0024,0,1;0024,2,1|0~0x10|1
0024,0,1;0024,2,1|3~|3
|1~|1
CASES

# tray_left_click: the click is given again only when Wine's tray traced the pointer but passed
# no left release on; a release passed on, or nothing traced, ends it at once.
xdotool() { :; }
settle_tray() { :; }
nap() { :; }
clicks_made=0
trace_per_click=()
# tray_click: each click adds its line to Wine's tray trace ("" adds none).
tray_click() {
  local line=${trace_per_click[$clicks_made]:-}
  clicks_made=$((clicks_made + 1))
  [[ -n "$line" ]] && echo "$line" >>"$GUI_WORK/tray.trace"
  return 0
}
effect_after=0
effect() { ((clicks_made >= effect_after && effect_after > 0)); }
unsure_effect() { return 3; }
relayed='trace:systray:notify_owner relaying 0x202'
moved='trace:systray:tray_icon_wndproc WM_MOUSEMOVE'
# what the trace gets at click 1, 2 (- for nothing) | the click that shows the effect (0 never)
#   | the effect command | status | clicks made
while IFS='|' read -r traced effect_at command want_rc want_clicks; do
  : >"$GUI_WORK/tray.trace"
  IFS=';' read -r -a trace_per_click <<<"${traced//-/}"
  trace_per_click=("${trace_per_click[@]/relayed/$relayed}")
  trace_per_click=("${trace_per_click[@]/moved/$moved}")
  clicks_made=0
  effect_after=$effect_at
  tray_left_click 1 0 "$command" >/dev/null 2>&1
  expect_eq "tray_left_click, trace '$traced', effect at click $effect_at: status, clicks" \
    "$?,$clicks_made" "$want_rc,$want_clicks"
done <<'CASES'
relayed;relayed|1|effect|0|1
moved;relayed|2|effect|0|2
moved;moved|0|effect|1|2
relayed;relayed|0|effect|1|1
-;-|0|effect|1|1
moved;moved|0|unsure_effect|3|1
CASES

# gui_wait_exit with no program to wait for, and gui_quit after the program has ended: failures,
# never an end; the ended program is not sent WM_QUIT.
GUI_PROG_PID=""
gui_wait_exit 0 >/dev/null
expect_eq "gui_wait_exit with no program" "$?" 1
sleep 0.01 &
GUI_PROG_PID=$!
wait "$GUI_PROG_PID"
answers "0|"
outcome gui_quit
expect_eq "gui_quit after the program has ended: fails, posts nothing" "$OUTCOME/$FAKE_ASKED" "fail/"
GUI_PROG_PID=""

gui_line "# $GUI_CHECKS checks, $GUI_FAILURES failed"
((GUI_FAILURES == 0))
