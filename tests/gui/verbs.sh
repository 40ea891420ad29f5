#!/bin/bash
# The command line's verbs on the shipped program, with a copy running: each verb acts on that
# copy (the screensaver's state read back) with its exit status; a bad verb changes nothing and
# returns 1, its message box titled Dormil naming the word; WM_COPYDATA that is no verb's text
# (oversized, truncated, not text, an embedded zero, random bytes, another tag, no sender) is
# answered "not accepted" and leaves the copy running and its state as it was, while the same
# probe's valid text acts (so that a refusal is not the probe failing to send).
# usage: verbs.sh PROGRAM PROBE WORKDIR
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gui_init "$1" "$2" "$3" 190

instance_class=Dormil.Instance.84f586f8-968e-40ad-b66d-239d2f641ff5
tag=0x44524D56
done_answer=0x44525600
refused_answer=0x44525601

active() { probe spi get-active; }

# expect_verb WHAT STATUS ACTIVE ARG...: the verb ends with STATUS and the screensaver's state
# is ACTIVE afterwards (the copy has answered: its state is settled when the verb ends).
expect_verb() {
  local what=$1 status=$2 state=$3
  shift 3
  verb "$@"
  expect_eq "$what: status" "$VERB_RC" "$status"
  expect_eq "$what: the screensaver's state" "$(active)" "$state"
}

tray_start enabled
instance=$(probe find --class "$instance_class" --timeout 10000) || die "no instance window"

expect_verb "/off" 0 0 /off
expect_verb "/on" 0 1 /on
expect_verb "/on when on" 0 1 /on
expect_verb "/toggle" 0 0 /toggle
expect_verb "/toggle again" 0 1 /TOGGLE /quiet
expect_verb "/pause 25" 0 0 /pause 25
expect_verb "/resume" 0 1 /resume
expect_verb "/pause 17:30" 0 0 /quiet /pause 17:30
expect_verb "/resume after /pause 17:30" 0 1 /resume
expect_verb "/pause-while explorer.exe (Wine's desktop)" 0 0 /pause-while explorer.exe
expect_verb "/resume after /pause-while" 0 1 /resume
expect_verb "/pause-while a program that does not run" 1 1 /pause-while no-such-program.exe /quiet
expect_verb "/pause-while a process that does not run" 1 1 /pause-while 4294967292 /quiet
# Wine has no screensaver of its own and its LockWorkStation is a stub: refused, both.
expect_verb "/run with no screensaver" 1 1 /run /quiet
expect_verb "/lock where Wine cannot lock" 1 1 /lock /quiet
# With a screensaver chosen both act as the window's buttons do: Run starts it with no password
# asked; Lock sets the password flag and, since Wine takes no session password flag, locks rather
# than start a screensaver that might not ask (refused by Wine: 1).
: >"$(gui_windir)/Top.scr"
probe reg set-sz SCRNSAVE.EXE 'C:\windows\Top.scr'
probe reg set-sz ScreenSaverIsSecure 1
expect_verb "/run with a screensaver chosen" 0 1 /run
expect_eq "/run: no password asked" "$(probe reg get ScreenSaverIsSecure | tr '\t' ' ')" "REG_SZ 0"
expect_verb "/lock with a screensaver chosen" 1 1 /lock /quiet
expect_eq "/lock: the password asked" "$(probe reg get ScreenSaverIsSecure | tr '\t' ' ')" "REG_SZ 1"
probe reg del SCRNSAVE.EXE
expect_verb "/off then /pause: nothing to pause" 0 0 /off
expect_verb "/pause with the screensaver off" 1 0 /pause 25 /quiet
expect_verb "/on again" 0 1 /on

# ---- bad verbs change nothing
for bad in "/frobnicate" "/pause 0" "/pause 24:00" "/pause-while C:\\x\\a.exe" "/on now"; do
  # shellcheck disable=SC2086 # the words of the command line
  expect_verb "bad: $bad" 1 1 $bad /quiet
done
expect_true "after the bad verbs the copy still answers" probe ping "$GUI_FORM" 10000
expect_true "after the bad verbs the window is still hidden" hidden "$GUI_FORM"

# Without /quiet a bad verb is named in a box titled Dormil, with the error icon.
(cd "$GUI_WORK" && exec wine "$GUI_EXE" /pause 1441) >>"$GUI_WORK/verbs.out" 2>&1 &
box_pid=$!
if out=$(probe msgbox --timeout 20000); then
  expect_eq "the bad verb's box: caption" "$(field caption <<<"$out")" "Dormil"
  expect_true "the bad verb's box names the word" grep -q '"1441"' <<<"$(field text <<<"$out")"
  expect_eq "the bad verb's box: icon shown" "$(field icon <<<"$out")" 1
  probe press "$(field hwnd <<<"$out")" OK
else
  fail "the bad verb showed no message box"
fi
if wait_until 20 eval '! kill -0 "$box_pid" 2>/dev/null'; then
  wait "$box_pid"
  expect_eq "the bad verb with its box: status" "$?" 1
else
  kill "$box_pid" 2>/dev/null
  fail "the bad verb did not end after its box"
fi

# ---- hostile WM_COPYDATA from the probe
hex() { od -An -tx1 -v | tr -d ' \n'; }
off_text=$(printf '/off' | hex)00
random=$(head -c 64 /dev/urandom | hex)
oversized=$(printf '/pause-while %0600d.exe' 0 | hex)00
sends=(
  "oversized|$tag|$oversized|self"
  "truncated (no zero byte)|$tag|$(printf '/off' | hex)|self"
  "not text|$tag|0102ff7f00|self"
  "an embedded zero|$tag|$(printf '/off' | hex)00$(printf '/on' | hex)00|self"
  "not canonical|$tag|$(printf '/OFF' | hex)00|self"
  "random bytes|$tag|$random|self"
  "empty|$tag|-|self"
  "another tag|0x1234|$off_text|self"
  "no sender window|$tag|$off_text|none"
)
for send in "${sends[@]}"; do
  IFS='|' read -r what send_tag bytes sender <<<"$send"
  expect_eq "WM_COPYDATA $what: answered not accepted" \
    "$(probe copydata "$instance" "$send_tag" "$bytes" "$sender")" "$refused_answer"
  expect_eq "WM_COPYDATA $what: the screensaver's state unchanged" "$(active)" 1
done
expect_true "after the hostile messages the copy still answers" probe ping "$GUI_FORM" 10000
expect_true "after the hostile messages the window is still hidden" hidden "$GUI_FORM"
expect_eq "the probe's own valid /off is done" \
  "$(probe copydata "$instance" "$tag" "$off_text" self)" "$done_answer"
expect_eq "the probe's own valid /off: the screensaver is off" "$(active)" 0

# ---- /lock locks in the sending start when the copy cannot answer: the copy's Wine process is
# stopped (SIGSTOP, by its pid; SIGCONT afterwards). The sender's own LockWorkStation shows in its
# relay trace, limited to that function and the prefix's own (RelayInclude).
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'shell32.Shell_NotifyIconA;shell32.Shell_NotifyIconW;user32.LockWorkStation' /f \
  >"$GUI_WORK/reg-add.out" 2>&1 || die "cannot add LockWorkStation to the relay trace"
copy_pid=$GUI_PROG_PID
grep -qa 'dormil' "/proc/$copy_pid/cmdline" 2>/dev/null ||
  die "pid $copy_pid is not the copy's Wine process: $(tr '\0' ' ' <"/proc/$copy_pid/cmdline")"
kill -STOP "$copy_pid" || die "cannot stop the copy"
note "the copy (pid $copy_pid) stopped"
start=$SECONDS
(cd "$GUI_WORK" && WINEDEBUG=-all,+relay exec wine "$GUI_EXE" /lock /quiet) \
  >"$GUI_WORK/lock-sender.out" 2>&1 &
sender=$!
if wait_until 20 eval '! kill -0 "$sender" 2>/dev/null'; then
  wait "$sender"
  sender_rc=$?
  took=$((SECONDS - start))
else
  kill "$sender" 2>/dev/null
  sender_rc=none
  took=99
fi
kill -CONT "$copy_pid"
note "the copy continued; /lock to the stopped copy: status $sender_rc after $took s"
expect_eq "/lock to a stopped copy: the sender locks itself (LockWorkStation in its trace)" \
  "$(grep -ac 'Call user32.LockWorkStation()' "$GUI_WORK/lock-sender.out")" 1
expect_true "/lock to a stopped copy: within 10 s ($took s)" test "$took" -le 10
expect_eq "/lock to a stopped copy: Wine refuses the lock" "$sender_rc" 1
expect_true "the copy answers again after SIGCONT" probe ping "$GUI_FORM" 10000

# ---- /show opens the window
expect_verb "/show" 0 0 /show
expect_true "/show: the window is shown" wait_until 10 visible "$GUI_FORM"

gui_quit
