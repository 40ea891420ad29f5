// FakeSession: the user's session in memory. It keeps a desktop window that
// records posted messages, the shutdown and lock calls, named mutexes, and
// windows of other processes that answer sent messages as a test tells them.
// Waits (a slow or hung window) move its FakeClock, which also tells when
// windows appear and mutexes held elsewhere are released.
//
// Logged calls (numbers decimal unless marked 0x):
//   GetDesktopWindow       ""
//   PostMessageA           "0xwindow, 0xmsg, 0xwParam, lParam"
//   EnableShutdownPrivilege ""
//   ExitWindowsEx          "0xflags, 0xreason"
//   LockWorkStation        ""
//   CreateMutexA, FindWindowA, RegisterWindowMessageA  "name"
//   CloseHandle            "0xhandle"
//   SendMessageTimeoutA    "0xwindow, 0xmsg, 0xflags, timeoutMs"
//   AllowSetForegroundWindow "0xprocessId"
//   CreateMessageWindow    ""
//   DestroyWindow          "0xwindow"
//   SendCopyDataTimeout    "0xwindow, 0xsender, 0xtag, size, 0xflags, timeoutMs"
//   GetWindowProcessId, ProcessIdToSessionId, IsProcessOfCurrentUser "0xwindow or 0xprocessId"
// This process is kOwnProcessId in session kOwnSessionId, of our user; each
// foreign window belongs to a process of its own, by default in the same
// session and of the same user (SetProcess changes that).
// Thread-safe; what a getter returns is a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_call_recorder.h"
#include "fake_clock.h"
#include "session.h"

namespace dormil {

class FakeSession : public Session, public FakeCallRecorder {
 public:
  // With a clock of its own, or with one the test shares with other code.
  FakeSession() : ownClock_(std::make_unique<FakeClock>()), clock_(*ownClock_) {}
  explicit FakeSession(FakeClock& clock) : clock_(clock) {}

  // One message posted with PostMessageA or sent with SendMessageTimeoutA.
  struct PostedMessage {
    WindowHandle window{};
    std::uint32_t msg{};
    std::uintptr_t wParam{};
    std::intptr_t lParam{};
    bool operator==(const PostedMessage&) const = default;
  };
  // One ExitWindowsEx call.
  struct ExitRequest {
    std::uint32_t flags{};
    std::uint32_t reason{};
    bool operator==(const ExitRequest&) const = default;
  };

  WindowHandle GetDesktopWindow() override;
  int PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                   std::intptr_t lParam) override;
  bool EnableShutdownPrivilege() override;
  // Records the request, unless made to fail with FailCall (its error is
  // then reported, and nothing is recorded).
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason, long* error) override;
  // Succeeds and counts the lock, unless made to fail with FailCall (its
  // error is then reported).
  int LockWorkStation(long* error) override;
  KernelHandle CreateMutexA(const std::string& name, bool* alreadyExisted) override;
  int CloseHandle(KernelHandle handle) override;
  WindowHandle FindWindowA(const std::string& className) override;
  std::uint32_t RegisterWindowMessageA(const std::string& name) override;
  std::intptr_t SendMessageTimeoutA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                                    std::intptr_t lParam, std::uint32_t flags,
                                    std::uint32_t timeoutMs, std::uintptr_t* result) override;
  int AllowSetForegroundWindow(std::uint32_t processId) override;
  // Fails when made to with FailCall.
  WindowHandle CreateMessageWindow() override;
  int DestroyWindow(WindowHandle window) override;
  // A foreign window answers as its reply says, with its copy-data handler's
  // answer when it has one; a message window of this process answers 0 at
  // once (no handler of its own takes WM_COPYDATA).
  std::intptr_t SendCopyDataTimeout(WindowHandle window, WindowHandle sender, std::uintptr_t tag,
                                    const std::string& bytes, std::uint32_t flags,
                                    std::uint32_t timeoutMs, std::uintptr_t* result) override;
  std::uint32_t GetWindowProcessId(WindowHandle window) override;
  std::uint32_t GetCurrentProcessId() override { return kOwnProcessId; }
  bool ProcessIdToSessionId(std::uint32_t processId, std::uint32_t* sessionId) override;
  bool IsProcessOfCurrentUser(std::uint32_t processId) override;

  static constexpr std::uint32_t kOwnProcessId = 0x1000;
  static constexpr std::uint32_t kOwnSessionId = 1;

  // Desktop, shutdown and lock ---------------------------------------------------
  WindowHandle DesktopWindow() const {
    std::lock_guard lock(mutex_);
    return desktopWindow_;
  }
  std::vector<PostedMessage> PostedMessages() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  std::vector<ExitRequest> ExitRequests() const {
    std::lock_guard lock(mutex_);
    return exitRequests_;
  }
  // Called on each WM_SYSCOMMAND with SC_SCREENSAVE posted to the desktop
  // window (Windows then starts the screensaver, when one can start).
  void OnScreenSaveRequest(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    screenSaveRequest_ = std::move(handler);
  }
  int ShutdownPrivilegeRequests() const {
    std::lock_guard lock(mutex_);
    return shutdownPrivilegeRequests_;
  }
  // How often the session was locked.
  int Locks() const {
    std::lock_guard lock(mutex_);
    return locks_;
  }

  // Instances -----------------------------------------------------------------
  // Another process holds a handle to this named mutex, until the clock
  // reaches `releasedAtMs` (by default for good).
  void HoldMutexElsewhere(const std::string& name,
                          std::uint64_t releasedAtMs = std::numeric_limits<std::uint64_t>::max());
  // Kernel handles (mutexes) open now.
  int OpenHandleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(mutexHandles_.size());
  }
  // How a window of another process answers SendMessageTimeoutA.
  enum class WindowReply {
    kAnswers,      // at once, with the given answer
    kSlow,         // after `delayMs`, with the answer (a timeout elapses first when shorter)
    kHung,         // never: SMTO_ABORTIFHUNG gives up at once, otherwise the timeout elapses
    kNeverAnswers  // not hung, but busy for good: the whole timeout elapses
  };
  // A top-level window of another process, found by FindWindowA from
  // `appearsAtMs` on (the clock's tick count).
  WindowHandle AddForeignWindow(const std::string& className, WindowReply reply,
                                std::uintptr_t answer, std::uint64_t appearsAtMs = 0,
                                std::uint32_t delayMs = 0);
  // Messages that windows of other processes received (answered or not).
  std::vector<PostedMessage> SentMessages() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  int ForegroundPermissions() const {
    std::lock_guard lock(mutex_);
    return foregroundPermissions_;
  }

  // Commands by WM_COPYDATA ------------------------------------------------------
  // What a foreign window does with WM_COPYDATA: its answer.
  using CopyDataHandler =
      std::function<std::uintptr_t(WindowHandle sender, std::uintptr_t tag, const std::string&)>;
  void SetCopyDataHandler(WindowHandle window, CopyDataHandler handler);
  // The process of a foreign window, and that process's session and user.
  std::uint32_t ProcessOfWindow(WindowHandle window) const;
  void SetProcess(std::uint32_t processId, std::uint32_t sessionId, bool currentUser);
  // One WM_COPYDATA sent to a foreign window (answered or not).
  struct CopyData {
    WindowHandle window{};
    WindowHandle sender{};
    std::uintptr_t tag{};
    std::string bytes;
    bool operator==(const CopyData&) const = default;
  };
  std::vector<CopyData> SentCopyData() const {
    std::lock_guard lock(mutex_);
    return copyData_;
  }
  // Message windows of this process that exist now.
  int MessageWindowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(messageWindows_.size());
  }

 private:
  struct ForeignWindow {
    std::string className;
    WindowHandle handle;
    WindowReply reply;
    std::uintptr_t answer;
    std::uint64_t appearsAtMs;
    std::uint32_t delayMs;
    std::uint32_t processId;
    CopyDataHandler onCopyData;
  };
  struct Process {
    std::uint32_t sessionId;
    bool currentUser;
  };
  // Waits as the window's reply says; false when the answer does not come in
  // time. The answer is computed only when it comes.
  bool AwaitReply(const ForeignWindow& target, std::uint32_t flags, std::uint32_t timeoutMs);

  std::unique_ptr<FakeClock> ownClock_;
  FakeClock& clock_;
  mutable std::mutex mutex_;
  WindowHandle desktopWindow_ = 0x10010;
  std::vector<PostedMessage> posted_;
  std::vector<ExitRequest> exitRequests_;
  std::function<void()> screenSaveRequest_;
  int shutdownPrivilegeRequests_ = 0;
  int locks_ = 0;
  std::map<std::string, int> mutexUsers_;  // lower-case name -> open handles of this process
  std::multimap<std::string, std::uint64_t> mutexHoldsElsewhere_;  // lower-case name -> release
  std::map<KernelHandle, std::string> mutexHandles_;
  KernelHandle nextHandle_ = 0x3000;
  std::map<std::string, std::uint32_t> windowMessages_;  // lower-case name -> id
  std::vector<ForeignWindow> foreignWindows_;
  WindowHandle nextWindow_ = 0x20020;
  std::vector<PostedMessage> sent_;
  int foregroundPermissions_ = 0;
  std::vector<WindowHandle> messageWindows_;
  std::map<std::uint32_t, Process> processes_{{kOwnProcessId, {kOwnSessionId, true}}};
  std::uint32_t nextProcess_ = 0x2000;
  std::vector<CopyData> copyData_;
};

}  // namespace dormil
