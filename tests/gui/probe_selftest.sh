#!/bin/bash
# The probe itself: every verb that looks answers "could not tell" (status 3) when what it reads
# does not answer, never absent and never a value. Its windows are the probe's own ("probe hung":
# a window with a text and a list view, a tooltip control with a tool, a dialog with a text and a
# button, whose thread then stops pumping); the reads of the system that do not go through a window
# (the process snapshot, the registry, the system parameters, the thread's GUI state) are made to
# fail by the probe's self-test switch DORMIL_PROBE_FAIL_READS. The same verbs then answer the
# same questions on a window that answers (the plain "probe window"), so each has been seen to
# tell found from could-not-tell.
# usage: probe_selftest.sh PROGRAM PROBE WORKDIR (PROGRAM is not run)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 170

hung_out=$GUI_WORK/hung.out
wine "$GUI_PROBE" hung 150 >"$hung_out" 2>"$GUI_WORK/hung.err" &
wait_until 30 grep -q '^ready' "$hung_out" || die "the hung windows were not made"
hung() { tr -d '\r' <"$hung_out" | field "$1"; }
pid=$(hung pid)
form=$(hung form)
text=$(hung text)
list=$(hung list)
tips=$(hung tips)
box=$(hung box)
note "hung windows: pid $pid, window $form, text $text, list $list, tips $tips, box $box"

# ask VERB ARGS...: one request to the resident probe, no second try: its status.
ask() {
  probe_ask "$@" >/dev/null
}

# verb and arguments | the status wanted | why
while IFS='|' read -r request want why; do
  [[ -z "$request" ]] && continue
  # shellcheck disable=SC2086 # the request's words
  ask $request
  rc=$?
  expect_eq "hung: probe $request ($why)" "$rc" "$want"
done <<CASES
windows --pid $pid|3|each window's text is read
find --pid $pid --text hung|3|a window whose text cannot be read may be the one
info $form|3|its text is read
children $form|3|each child's text is read
text $text|3|WM_GETTEXT
gui $form|3|a thread that does not pump may have input it has not handled
lv $list|3|LVM_GETITEMCOUNT
lvrect $list 0|3|LVM_GETITEMRECT
lvcolors $list|3|LVM_GETTEXTCOLOR
tooltools $tips|3|TTM_GETTOOLCOUNT
msgbox --pid $pid|3|the box's texts are read
press $box OK|3|the buttons' texts are read
ping $form 500|3|no answer to WM_NULL
roundtrip $text 500|3|EM_GETMODIFY gets no answer
find --pid $pid --class DormilProbeHung|0|class and pid need no answer from the window
child $form 2|0|a control id needs no answer
exists $form|0|the window exists
gone $form|1|the window is there and shown
CASES

# The same questions on a window that answers: values, not "could not tell".
wine "$GUI_PROBE" window 60 >/dev/null 2>&1 &
plain=$(probe find --class DormilProbeWindow --visible --timeout 20000) || die "the plain window did not show"
while IFS='|' read -r request want; do
  # shellcheck disable=SC2086
  ask $request
  expect_eq "answering: probe $request" "$?" "$want"
done <<CASES
info $plain|0
text $plain|0
gui $plain|0
ping $plain 5000|0
procs no-such-program.exe|1
reg get NoSuchValue|1
spi get-active|0
CASES
expect_eq "answering: probe reg get of a missing value prints missing" \
  "$(probe reg get NoSuchValue)" "missing"

# Reads of the system made to fail: "could not tell", whatever was there.
while IFS='|' read -r fails request; do
  # shellcheck disable=SC2086
  DORMIL_PROBE_FAIL_READS=$fails probe_once $request >/dev/null
  expect_eq "failed read ($fails): probe $request" "$?" 3
done <<CASES
procs|procs explorer.exe
procs|procs no-such-program.exe
reg|reg get NoSuchValue
reg|reg get ScreenSaverIsSecure
spi|spi get-active
gui|gui $plain
CASES
