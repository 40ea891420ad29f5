#include "fake_session.h"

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
  posted_.push_back(PostedMessage{window, msg, wParam, lParam});
  return window == desktopWindow_ ? 1 : 0;
}

bool FakeSession::EnableShutdownPrivilege() {
  std::lock_guard lock(mutex_);
  Log("EnableShutdownPrivilege", "");
  ++shutdownPrivilegeRequests_;
  return !ShouldFail("EnableShutdownPrivilege", nullptr);
}

int FakeSession::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  std::lock_guard lock(mutex_);
  Log("ExitWindowsEx", Hex(flags) + ", " + Hex(reason));
  if (ShouldFail("ExitWindowsEx", nullptr)) return 0;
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
  mutexHoldsElsewhere_.emplace(LowerCase(name), releasedAtMs);
}

KernelHandle FakeSession::CreateMutexA(const std::string& name, bool* alreadyExisted) {
  std::lock_guard lock(mutex_);
  Log("CreateMutexA", name);
  if (ShouldFail("CreateMutexA", nullptr)) return 0;
  int& users = mutexUsers_[LowerCase(name)];
  bool heldElsewhere = false;
  const std::uint64_t now = clock_.NowMs();
  const auto [first, last] = mutexHoldsElsewhere_.equal_range(LowerCase(name));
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
  if (--mutexUsers_[it->second] == 0) mutexUsers_.erase(it->second);
  mutexHandles_.erase(it);
  return 1;
}

WindowHandle FakeSession::AddForeignWindow(const std::string& className, WindowReply reply,
                                           std::uintptr_t answer, std::uint64_t appearsAtMs,
                                           std::uint32_t delayMs) {
  std::lock_guard lock(mutex_);
  const WindowHandle handle = nextWindow_;
  nextWindow_ += 0x10;
  foreignWindows_.push_back(ForeignWindow{className, handle, reply, answer, appearsAtMs, delayMs});
  return handle;
}

WindowHandle FakeSession::FindWindowA(const std::string& className) {
  std::lock_guard lock(mutex_);
  Log("FindWindowA", className);
  const std::uint64_t now = clock_.NowMs();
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
  if (target == nullptr) return 0;
  sent_.push_back(PostedMessage{window, msg, wParam, lParam});
  switch (target->reply) {
    case WindowReply::kAnswers:
      if (result != nullptr) *result = target->answer;
      return 1;
    case WindowReply::kSlow:
      if (target->delayMs > timeoutMs) {
        clock_.AdvanceTime(timeoutMs);
        return 0;
      }
      clock_.AdvanceTime(target->delayMs);
      if (result != nullptr) *result = target->answer;
      return 1;
    case WindowReply::kHung:
      if ((flags & kSmtoAbortIfHung) == 0) clock_.AdvanceTime(timeoutMs);
      return 0;
    case WindowReply::kNeverAnswers:
      clock_.AdvanceTime(timeoutMs);
      return 0;
  }
  return 0;
}

int FakeSession::AllowSetForegroundWindow(std::uint32_t processId) {
  std::lock_guard lock(mutex_);
  Log("AllowSetForegroundWindow", Hex(processId));
  ++foregroundPermissions_;
  return 1;
}

}  // namespace dormil
