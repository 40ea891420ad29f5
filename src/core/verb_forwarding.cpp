#include "verb_forwarding.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "single_instance.h"

namespace dormil {
namespace {

// The message-only window that names this process as the sender; destroyed
// at the end of the scope.
class SenderWindow {
 public:
  explicit SenderWindow(Session& session)
      : session_(session), window_(session.CreateMessageWindow()) {}
  ~SenderWindow() {
    if (window_ != 0) session_.DestroyWindow(window_);
  }
  SenderWindow(const SenderWindow&) = delete;
  SenderWindow& operator=(const SenderWindow&) = delete;
  WindowHandle get() const { return window_; }

 private:
  Session& session_;
  WindowHandle window_;
};

VerbResult SendVerb(Session& session, WindowHandle window, const CommandVerb& verb,
                    std::uint32_t timeoutMs) {
  const SenderWindow sender(session);
  if (sender.get() == 0) return ResultOf(VerbOutcome::Failed);
  // The copy may bring its window to the front: this start came from the
  // user (a shortcut's key) and passes that right on.
  if (verb.kind == VerbKind::Show) session.AllowSetForegroundWindow(kAsfwAny);
  std::uintptr_t answer = 0;
  const std::intptr_t answered =
      session.SendCopyDataTimeout(window, sender.get(), kVerbCopyDataTag, EncodeVerb(verb),
                                  kSmtoAbortIfHung | kSmtoBlock, timeoutMs, &answer);
  if (answered == 0) return ResultOf(VerbOutcome::NoAnswer);
  return ResultOf(OutcomeOfAnswer(answer));
}

}  // namespace

VerbResult ResultOf(VerbOutcome outcome) {
  if (outcome == VerbOutcome::Done) return {kStatusDone, outcome};
  if (outcome == VerbOutcome::NoAnswer) return {kStatusNoAnswer, outcome};
  return {kStatusRefused, outcome};
}

namespace {

// A verb with no copy running: its result, or nothing when a copy was started
// for it (the verb then goes to that copy).
std::optional<VerbResult> RunWithNoCopy(
    const Ports& ports, const CommandVerb& verb,
    const std::function<VerbOutcome(const CommandVerb&)>& actHere) {
  switch (verb.kind) {
    case VerbKind::Lock:
    case VerbKind::Run:
    case VerbKind::On:
    case VerbKind::Off:
    case VerbKind::Toggle:
      return ResultOf(actHere(verb));
    case VerbKind::Resume:
      return ResultOf(VerbOutcome::Done);  // no copy, so no pause
    case VerbKind::Pause:
    case VerbKind::Show: {
      // A pause needs a copy that keeps it, the window one that shows it.
      // Started in its own folder: a resident copy holds no script's
      // current directory.
      const std::string program = ports.programs.OwnProgramPath();
      const std::size_t slash = program.rfind('\\');
      const std::string folder = slash == std::string::npos ? "" : program.substr(0, slash);
      if (program.empty() ||
          ports.programs.CreateProcessA(program, "\"" + program + "\"", folder, nullptr) == 0) {
        return ResultOf(VerbOutcome::CannotStartCopy);
      }
      return std::nullopt;
    }
    case VerbKind::Start:
    case VerbKind::Exit:
    case VerbKind::Usage:
      break;
  }
  return ResultOf(VerbOutcome::NotAccepted);
}

}  // namespace

VerbResult RunForwardedVerb(const Ports& ports, const CommandVerb& verb,
                            const std::function<VerbOutcome(const CommandVerb&)>& actHere) {
  Session& session = ports.session;
  const bool lock = verb.kind == VerbKind::Lock;
  WindowHandle window = session.FindWindowA(kInstanceWindowClass);
  bool started = false;
  if (window == 0 && InstanceMutexState(session) == MutexState::kFree) {
    if (auto result = RunWithNoCopy(ports, verb, actHere)) return *result;
    started = true;
  }
  if (window == 0 && !started) {
    // A copy starting (it holds the mutex before its window exists), or one
    // ending (its window is gone, the mutex not yet).
    window = WaitForInstanceWindow(session, ports.clock,
                                   lock ? kLockWindowWaitMs : kVerbWindowWaitMs, true);
    if (window == 0 && InstanceMutexState(session) == MutexState::kFree) {
      if (auto result = RunWithNoCopy(ports, verb, actHere)) return *result;
      started = true;
    }
  }
  // The one just started.
  if (window == 0 && started)
    window = WaitForInstanceWindow(session, ports.clock, kVerbWindowWaitMs);
  VerbResult result = ResultOf(VerbOutcome::NoAnswer);
  if (window != 0)
    result = SendVerb(session, window, verb, lock ? kLockAnswerWaitMs : kVerbAnswerWaitMs);
  if (lock && result.status != kStatusDone) return ResultOf(actHere(verb));
  return result;
}

bool IsSenderOfThisUser(Session& session, WindowHandle sender) {
  const std::uint32_t process = session.GetWindowProcessId(sender);
  if (process == 0) return false;
  std::uint32_t theirs = 0;
  std::uint32_t ours = 0;
  if (!session.ProcessIdToSessionId(process, &theirs) ||
      !session.ProcessIdToSessionId(session.GetCurrentProcessId(), &ours) || theirs != ours) {
    return false;
  }
  return session.IsProcessOfCurrentUser(process);
}

std::uintptr_t ReceiveVerb(Session& session, WindowHandle sender, std::uintptr_t tag,
                           std::string_view payload,
                           const std::function<VerbOutcome(const CommandVerb&)>& dispatch) {
  const std::optional<CommandVerb> verb = DecodeVerb(tag, payload);
  if (!verb || !IsSenderOfThisUser(session, sender)) return VerbAnswer(VerbOutcome::NotAccepted);
  try {
    return VerbAnswer(dispatch(*verb));
  } catch (...) {
    return VerbAnswer(VerbOutcome::Failed);
  }
}

}  // namespace dormil
