/*
 * Plays the Windows side of a session from in-memory state: calls are logged, then may be made to
 * fail, then read or change the tables guarded by mutex_. Foreign windows and message windows draw
 * handles from one counter, while each foreign window also gets a process entry that the session
 * and user queries look up. Time passes only through clock_, which decides whether a window has
 * appeared or an outside mutex hold has ended, and which AwaitReply moves forward. mutex_ is not
 * recursive, so a callback run under it must not call back into the session.
 */
#include "fake_session.h"

#include <algorithm>

#include "fake_names.h"

namespace dormil {

using fake_names::Hex;
using fake_names::LowerCase;

WindowHandle FakeSession::GetDesktopWindow() {
  std::lock_guard lock(mutex_);
  Log("GetDesktopWindow", "");
  if (ShouldFail("GetDesktopWindow", nullptr)) return 0;
  return desktopWindow_;
}

int FakeSession::PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                              std::intptr_t lParam) {
  std::lock_guard lock(mutex_);
  Log("PostMessageA",
      Hex(window) + ", " + Hex(msg) + ", " + Hex(wParam) + ", " + std::to_string(lParam));
  if (ShouldFail("PostMessageA", nullptr)) return 0;
  // Recorded before the window is checked, so a post to a window other than the desktop returns 0
  // yet still appears in PostedMessages.
  posted_.push_back(PostedMessage{window, msg, wParam, lParam});
  if (window != desktopWindow_) return 0;
  // The handler runs with mutex_ held, so it must not call this session, or it would block on the
  // lock its own thread holds.
  if (msg == kWmSysCommand && wParam == kScScreenSave && screenSaveRequest_) screenSaveRequest_();
  return 1;
}

bool FakeSession::EnableShutdownPrivilege() {
  std::lock_guard lock(mutex_);
  Log("EnableShutdownPrivilege", "");
  // Counts the request even when it is then made to fail. ExitWindowsEx does not depend on this
  // call having been made.
  ++shutdownPrivilegeRequests_;
  return !ShouldFail("EnableShutdownPrivilege", nullptr);
}

int FakeSession::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason, long* error) {
  std::lock_guard lock(mutex_);
  Log("ExitWindowsEx", Hex(flags) + ", " + Hex(reason));
  // Access denied is the error reported unless ShouldFail puts another in its place; on success
  // *error is left untouched.
  long failure = kErrorAccessDenied;
  if (ShouldFail("ExitWindowsEx", &failure)) {
    if (error != nullptr) *error = failure;
    return 0;
  }
  exitRequests_.push_back(ExitRequest{flags, reason});
  return 1;
}

int FakeSession::LockWorkStation(long* error) {
  std::lock_guard lock(mutex_);
  Log("LockWorkStation", "");
  long failure = kErrorAccessDenied;
  if (ShouldFail("LockWorkStation", &failure)) {
    if (error != nullptr) *error = failure;
    return 0;
  }
  ++locks_;
  return 1;
}

void FakeSession::HoldMutexElsewhere(const std::string& name, std::uint64_t releasedAtMs) {
  std::lock_guard lock(mutex_);
  // A multimap keeps several holds on one name side by side, each with its own release time;
  // adding one does not replace an earlier one.
  mutexHoldsElsewhere_.emplace(LowerCase(name), releasedAtMs);
}

// Reports the mutex as existing when this process has an open handle to the name or an outside
// hold has not ended. With no outside hold, the first create gives false and a second, before the
// first is closed, gives true.
KernelHandle FakeSession::CreateMutexA(const std::string& name, bool* alreadyExisted) {
  std::lock_guard lock(mutex_);
  Log("CreateMutexA", name);
  if (ShouldFail("CreateMutexA", nullptr)) return 0;
  // Adds the name with a count of 0 when it is new. This comes after the failure check, so a
  // failed create leaves no entry behind.
  int& users = mutexUsers_[LowerCase(name)];
  bool heldElsewhere = false;
  const std::uint64_t now = clock_.NowMs();
  const auto [first, last] = mutexHoldsElsewhere_.equal_range(LowerCase(name));
  // The hold ends at its release time exactly: one released at 5000 still counts at 4999 and no
  // longer at 5000.
  for (auto hold = first; hold != last; ++hold) heldElsewhere = heldElsewhere || now < hold->second;
  if (alreadyExisted != nullptr) *alreadyExisted = users > 0 || heldElsewhere;
  ++users;
  const KernelHandle handle = nextHandle_;
  nextHandle_ += 4;
  mutexHandles_.emplace(handle, LowerCase(name));
  return handle;
}

int FakeSession::CloseHandle(KernelHandle handle) {
  std::lock_guard lock(mutex_);
  Log("CloseHandle", Hex(handle));
  auto it = mutexHandles_.find(handle);
  if (it == mutexHandles_.end()) return 0;
  // The name goes with its last handle, so a later create sees it as new unless it is held
  // elsewhere. This must come before the handle's entry is erased, because it->second is read
  // here.
  if (--mutexUsers_[it->second] == 0) mutexUsers_.erase(it->second);
  mutexHandles_.erase(it);
  return 1;
}

WindowHandle FakeSession::AddForeignWindow(const std::string& className, WindowReply reply,
                                           std::uintptr_t answer, std::uint64_t appearsAtMs,
                                           std::uint32_t delayMs) {
  std::lock_guard lock(mutex_);
  const WindowHandle handle = nextWindow_;
  // CreateMessageWindow advances the same counter, so a handle never stands for both kinds of
  // window: the first is 0x20020, the next 0x20030.
  nextWindow_ += 0x10;
  const std::uint32_t process = nextProcess_;
  nextProcess_ += 4;
  // emplace keeps an entry that SetProcess already made for this id; otherwise the process starts
  // in our session and as our user.
  processes_.emplace(process, Process{kOwnSessionId, true});
  foreignWindows_.push_back(
      ForeignWindow{className, handle, reply, answer, appearsAtMs, delayMs, process, {}});
  return handle;
}

WindowHandle FakeSession::FindWindowA(const std::string& className) {
  std::lock_guard lock(mutex_);
  Log("FindWindowA", className);
  const std::uint64_t now = clock_.NowMs();
  // Windows are tried in the order they were added, so the earliest one that has appeared wins
  // among equal class names.
  for (const ForeignWindow& window : foreignWindows_) {
    // Class names compare case-insensitively, as Windows does.
    if (now >= window.appearsAtMs && fake_names::EqualsNoCase(window.className, className, false)) {
      return window.handle;
    }
  }
  return 0;
}

std::uint32_t FakeSession::RegisterWindowMessageA(const std::string& name) {
  std::lock_guard lock(mutex_);
  Log("RegisterWindowMessageA", name);
  if (ShouldFail("RegisterWindowMessageA", nullptr) || name.empty()) return 0;
  // The id follows from the number of names so far, which works because entries are never removed.
  // The first name gets 0xC000 and the second 0xC001; registering the first again, in any letter
  // case, finds its entry and returns 0xC000.
  const auto next = 0xC000u + static_cast<std::uint32_t>(windowMessages_.size());
  return windowMessages_.emplace(LowerCase(name), next).first->second;
}

std::intptr_t FakeSession::SendMessageTimeoutA(WindowHandle window, std::uint32_t msg,
                                               std::uintptr_t wParam, std::intptr_t lParam,
                                               std::uint32_t flags, std::uint32_t timeoutMs,
                                               std::uintptr_t* result) {
  std::lock_guard lock(mutex_);
  Log("SendMessageTimeoutA",
      Hex(window) + ", " + Hex(msg) + ", " + Hex(flags) + ", " + std::to_string(timeoutMs));
  const std::uint64_t now = clock_.NowMs();
  const ForeignWindow* target = nullptr;
  for (const ForeignWindow& candidate : foreignWindows_) {
    if (candidate.handle == window && now >= candidate.appearsAtMs) target = &candidate;
  }
  // An unknown window, or one that has not appeared yet, fails at once: nothing is recorded and
  // the clock stays.
  if (target == nullptr) return 0;
  // Recorded before the wait, so a message that times out is kept too. *result is written only
  // when an answer comes.
  sent_.push_back(PostedMessage{window, msg, wParam, lParam});
  if (!AwaitReply(*target, flags, timeoutMs)) return 0;
  if (result != nullptr) *result = target->answer;
  return 1;
}

// The caller holds mutex_. Instead of sleeping, the wait moves the clock by the time it would
// take, so code sharing the clock sees that time pass.
bool FakeSession::AwaitReply(const ForeignWindow& target, std::uint32_t flags,
                             std::uint32_t timeoutMs) {
  switch (target.reply) {
    case WindowReply::kAnswers:
      return true;
    case WindowReply::kSlow:
      // With a delay of 300, a timeout of 200 moves the clock by 200 and fails, while a timeout of
      // 500 moves it by 300 and succeeds. A delay equal to the timeout still counts as answered.
      if (target.delayMs > timeoutMs) {
        clock_.AdvanceTime(timeoutMs);
        return false;
      }
      clock_.AdvanceTime(target.delayMs);
      return true;
    case WindowReply::kHung:
      if ((flags & kSmtoAbortIfHung) == 0) clock_.AdvanceTime(timeoutMs);
      return false;
    case WindowReply::kNeverAnswers:
      clock_.AdvanceTime(timeoutMs);
      return false;
  }
  return false;
}

int FakeSession::AllowSetForegroundWindow(std::uint32_t processId) {
  std::lock_guard lock(mutex_);
  Log("AllowSetForegroundWindow", Hex(processId));
  ++foregroundPermissions_;
  return 1;
}

WindowHandle FakeSession::CreateMessageWindow() {
  std::lock_guard lock(mutex_);
  Log("CreateMessageWindow", "");
  if (ShouldFail("CreateMessageWindow", nullptr)) return 0;
  const WindowHandle handle = nextWindow_;
  nextWindow_ += 0x10;
  messageWindows_.push_back(handle);
  return handle;
}

int FakeSession::DestroyWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Log("DestroyWindow", Hex(window));
  // Only windows from CreateMessageWindow can be destroyed here; a foreign window's handle returns
  // 0 and the window stays.
  const auto found = std::find(messageWindows_.begin(), messageWindows_.end(), window);
  if (found == messageWindows_.end()) return 0;
  messageWindows_.erase(found);
  return 1;
}

// Replaces any earlier handler; an empty one brings back the window's fixed answer. An unknown
// window is ignored.
void FakeSession::SetCopyDataHandler(WindowHandle window, CopyDataHandler handler) {
  std::lock_guard lock(mutex_);
  for (ForeignWindow& candidate : foreignWindows_) {
    if (candidate.handle == window) candidate.onCopyData = handler;
  }
}

// Unlike GetWindowProcessId, this leaves no log entry and knows foreign windows only.
std::uint32_t FakeSession::ProcessOfWindow(WindowHandle window) const {
  std::lock_guard lock(mutex_);
  for (const ForeignWindow& candidate : foreignWindows_) {
    if (candidate.handle == window) return candidate.processId;
  }
  return 0;
}

void FakeSession::SetProcess(std::uint32_t processId, std::uint32_t sessionId, bool currentUser) {
  std::lock_guard lock(mutex_);
  processes_[processId] = Process{sessionId, currentUser};
}

// Works in two stages: under the lock it finds the window, records the data and waits for the
// reply; then, with the lock released, it runs the handler for the answer. A window that does not
// reply in time never has its handler run.
std::intptr_t FakeSession::SendCopyDataTimeout(WindowHandle window, WindowHandle sender,
                                               std::uintptr_t tag, const std::string& bytes,
                                               std::uint32_t flags, std::uint32_t timeoutMs,
                                               std::uintptr_t* result) {
  CopyDataHandler handler;
  {
    std::lock_guard lock(mutex_);
    Log("SendCopyDataTimeout", Hex(window) + ", " + Hex(sender) + ", " + Hex(tag) + ", " +
                                   std::to_string(bytes.size()) + ", " + Hex(flags) + ", " +
                                   std::to_string(timeoutMs));
    // One of our own message windows succeeds with answer 0, without a wait and without an entry
    // in SentCopyData.
    if (std::find(messageWindows_.begin(), messageWindows_.end(), window) !=
        messageWindows_.end()) {
      if (result != nullptr) *result = 0;
      return 1;
    }
    const std::uint64_t now = clock_.NowMs();
    const ForeignWindow* target = nullptr;
    for (const ForeignWindow& candidate : foreignWindows_) {
      if (candidate.handle == window && now >= candidate.appearsAtMs) target = &candidate;
    }
    if (target == nullptr) return 0;
    copyData_.push_back(CopyData{window, sender, tag, bytes});
    if (!AwaitReply(*target, flags, timeoutMs)) return 0;
    if (!target->onCopyData) {
      if (result != nullptr) *result = target->answer;
      return 1;
    }
    // Copied while locked, because target points into foreignWindows_ and could dangle once
    // another thread adds a window.
    handler = target->onCopyData;
  }
  // The handler may call this session (the receiver checks its sender).
  const std::uintptr_t answer = handler(sender, tag, bytes);
  if (result != nullptr) *result = answer;
  return 1;
}

std::uint32_t FakeSession::GetWindowProcessId(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Log("GetWindowProcessId", Hex(window));
  if (std::find(messageWindows_.begin(), messageWindows_.end(), window) != messageWindows_.end()) {
    return kOwnProcessId;
  }
  for (const ForeignWindow& candidate : foreignWindows_) {
    if (candidate.handle == window) return candidate.processId;
  }
  return 0;
}

bool FakeSession::ProcessIdToSessionId(std::uint32_t processId, std::uint32_t* sessionId) {
  std::lock_guard lock(mutex_);
  Log("ProcessIdToSessionId", Hex(processId));
  if (ShouldFail("ProcessIdToSessionId", nullptr)) return false;
  const auto found = processes_.find(processId);
  // An unknown process fails and leaves *sessionId as it was.
  if (found == processes_.end()) return false;
  if (sessionId != nullptr) *sessionId = found->second.sessionId;
  return true;
}

bool FakeSession::IsProcessOfCurrentUser(std::uint32_t processId) {
  std::lock_guard lock(mutex_);
  Log("IsProcessOfCurrentUser", Hex(processId));
  if (ShouldFail("IsProcessOfCurrentUser", nullptr)) return false;
  const auto found = processes_.find(processId);
  // An unknown process counts as not ours.
  return found != processes_.end() && found->second.currentUser;
}

}  // namespace dormil
