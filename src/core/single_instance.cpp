/*
 * Finds out through a named mutex and a window class whether a copy already runs, and sends that
 * copy its show and exit requests. The mutex tells that a copy exists, the window gives the
 * requests somewhere to go, and the two can be out of step while a copy starts or ends. The waits
 * take one tick count at the start and measure what is left against it, so looking, sending and
 * polling share a single budget.
 */
#include "single_instance.h"

#include <algorithm>

#include "command_verbs.h"

namespace dormil {

// The handle is kept even when the mutex already existed, so the name stays taken until the last
// InstanceLock is gone.
InstanceLock::InstanceLock(Session& session) : session_(session) {
  bool existed = false;
  mutex_ = session_.CreateMutexA(kInstanceMutexName, &existed);
  first_ = mutex_ == 0 || !existed;
}

InstanceLock::~InstanceLock() {
  if (mutex_ != 0) session_.CloseHandle(mutex_);
}

ShowRequestResult AskFirstInstanceToShow(Session& session, Clock& clock, std::uint32_t waitMs) {
  const std::uint64_t start = clock.GetTickCount64();
  const std::uint32_t message = session.RegisterWindowMessageA(kShowRequestMessageName);
  if (message == 0) return ShowRequestResult::kNotFound;
  for (;;) {
    const std::uint64_t elapsed = clock.GetTickCount64() - start;
    const std::uint32_t left =
        elapsed >= waitMs ? 0u : static_cast<std::uint32_t>(waitMs - elapsed);
    const WindowHandle window = session.FindWindowA(kInstanceWindowClass);
    if (window != 0) {
      // A window first found when the time is up gets no request.
      if (left == 0) return ShowRequestResult::kNoAnswer;
      // The first instance may bring its window to the front: this start
      // came from the user and may pass that right on.
      session.AllowSetForegroundWindow(kAsfwAny);
      std::uintptr_t answer = 0;
      const bool answered =
          session.SendMessageTimeoutA(window, message, 0, 0, kSmtoAbortIfHung | kSmtoBlock, left,
                                      &answer) != 0;
      return answered && answer == kShowRequestAnswer ? ShowRequestResult::kShown
                                                      : ShowRequestResult::kNoAnswer;
    }
    if (left == 0) return ShowRequestResult::kNotFound;
    // With 2000 ms allowed and 1970 gone this sleeps 30, not 50; the next round then looks one
    // last time with nothing left.
    clock.Sleep(std::min(left, kInstanceWindowPollMs));
  }
}

namespace {

// Milliseconds left of `waitMs` since `start`.
std::uint32_t Left(Clock& clock, std::uint64_t start, std::uint32_t waitMs) {
  const std::uint64_t elapsed = clock.GetTickCount64() - start;
  return elapsed >= waitMs ? 0u : static_cast<std::uint32_t>(waitMs - elapsed);
}

}  // namespace

MutexState InstanceMutexState(Session& session) {
  bool existed = false;
  const KernelHandle mutex = session.CreateMutexA(kInstanceMutexName, &existed);
  if (mutex == 0) return MutexState::kUnknown;
  // The probe must let go of its own handle, or it would keep the mutex alive and later probes
  // would report kHeld. A caller that still has an InstanceLock gets kHeld for the same reason.
  session.CloseHandle(mutex);
  return existed ? MutexState::kHeld : MutexState::kFree;
}

WindowHandle WaitForInstanceWindow(Session& session, Clock& clock, std::uint32_t waitMs,
                                   bool whileMutexHeld) {
  const std::uint64_t start = clock.GetTickCount64();
  for (;;) {
    const WindowHandle window = session.FindWindowA(kInstanceWindowClass);
    if (window != 0) return window;
    // Only kFree ends the wait early; kUnknown keeps polling until the time is up.
    if (whileMutexHeld && InstanceMutexState(session) == MutexState::kFree) return 0;
    const std::uint32_t left = Left(clock, start, waitMs);
    if (left == 0) return 0;
    clock.Sleep(std::min(left, kInstanceWindowPollMs));
  }
}

bool IsExitCommand(const std::string& arguments) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  // An exit verb parsed with quiet set does not count.
  return parsed.verb && parsed.verb->kind == VerbKind::Exit && !parsed.quiet;
}

ExitRequestResult AskRunningCopyToExit(Session& session, Clock& clock, std::uint32_t waitMs) {
  const std::uint64_t start = clock.GetTickCount64();
  const WindowHandle window = session.FindWindowA(kInstanceWindowClass);
  if (window == 0) {
    // A copy still starting holds the mutex before its window exists.
    return InstanceMutexState(session) == MutexState::kFree ? ExitRequestResult::kNotRunning
                                                            : ExitRequestResult::kNoAnswer;
  }
  const std::uint32_t message = session.RegisterWindowMessageA(kExitRequestMessageName);
  if (message == 0) return ExitRequestResult::kNoAnswer;
  std::uintptr_t answer = 0;
  const bool answered =
      session.SendMessageTimeoutA(window, message, 0, 0, kSmtoAbortIfHung | kSmtoBlock,
                                  std::max(Left(clock, start, waitMs), 1u), &answer) != 0;
  if (!answered || answer != kExitRequestAnswer) return ExitRequestResult::kNoAnswer;
  for (;;) {
    // The mutex is looked at before the time, so a copy that ends during the last sleep still
    // counts as kExited.
    if (InstanceMutexState(session) == MutexState::kFree) return ExitRequestResult::kExited;
    const std::uint32_t left = Left(clock, start, waitMs);
    if (left == 0) return ExitRequestResult::kStillRunning;
    clock.Sleep(std::min(left, kInstanceWindowPollMs));
  }
}

}  // namespace dormil
