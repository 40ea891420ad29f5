// A verb on the command line ("dormil.exe /lock"), carried to the running
// copy of this session: the sending start's side (find the copy, or start
// one, and wait for its answer) and the receiving copy's (check the sender,
// decode, answer). The verbs themselves are in command_verbs.h; what the
// running copy does with one, in verb_dispatch.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "clock.h"
#include "command_verbs.h"
#include "port.h"
#include "session.h"

namespace dormil {

// How long a start with a verb waits for the copy's instance window to
// appear (a copy starting, or one it started), and then for its answer.
inline constexpr std::uint32_t kVerbWindowWaitMs = 10000;
inline constexpr std::uint32_t kVerbAnswerWaitMs = 10000;
// /lock waits less for each: where the copy cannot lock, this start locks
// itself, and the whole stays within kVerbWindowWaitMs.
inline constexpr std::uint32_t kLockWindowWaitMs = 3000;
inline constexpr std::uint32_t kLockAnswerWaitMs = 3000;

// The message box's title for the verbs' messages.
inline constexpr const char* kVerbBoxTitle = "Dormil";

struct VerbResult {
  int status = kStatusDone;                 // kStatusDone, kStatusRefused, kStatusNoAnswer
  VerbOutcome outcome = VerbOutcome::Done;  // why, for kStatusRefused
  bool operator==(const VerbResult&) const = default;
};

// The status of an outcome the copy (or this process) answered.
VerbResult ResultOf(VerbOutcome outcome);

// Runs a forwarded verb (IsForwardedVerb) from a start of its own:
// - a copy's instance window exists, or appears within kVerbWindowWaitMs
//   while a copy holds the instance mutex: the verb is sent to it;
// - no copy runs: /lock, /run, /on, /off, /toggle are done here by
//   `actHere`; /resume has nothing to end (done); /pause and /show start the
//   program (`Programs::OwnProgramPath`, no arguments, in its own folder),
//   wait for its window
//   and send the verb to it.
// A copy that lets go of the mutex while this start waits for its window
// (it was ending) counts as no copy. A sent verb goes as WM_COPYDATA from a
// message-only window of this process (the receiver checks whose it is); no
// answer within kVerbAnswerWaitMs is kStatusNoAnswer.
//
// /lock locks whatever the copy does: where no window of it comes within
// kLockWindowWaitMs, it does not answer within kLockAnswerWaitMs (hung,
// stopped, elevated above this start), or it answers anything but done, it
// is done here by `actHere`, and its result is this start's.
VerbResult RunForwardedVerb(const Ports& ports, const CommandVerb& verb,
                            const std::function<VerbOutcome(const CommandVerb&)>& actHere);

// The receiving copy's side of WM_COPYDATA: `sender` is the message's
// wParam. The sender must be a window of a process of this session and of
// this process's user, and the payload a verb's canonical text
// (DecodeVerb); then `dispatch` acts on it. Returns the answer (LRESULT):
// VerbAnswer of the outcome, NotAccepted for a refused sender or payload.
std::uintptr_t ReceiveVerb(Session& session, WindowHandle sender, std::uintptr_t tag,
                           std::string_view payload,
                           const std::function<VerbOutcome(const CommandVerb&)>& dispatch);

// Whether a window belongs to a process of this session and of this
// process's user (what ReceiveVerb accepts a sender from).
bool IsSenderOfThisUser(Session& session, WindowHandle sender);

}  // namespace dormil
