// Win32Session: the real Windows behind Session; each method is the Windows call
// it names (the ANSI "A" form).
#pragma once

#include "session.h"

namespace dormil {

class Win32Session : public Session {
 public:
  WindowHandle GetDesktopWindow() override;
  int PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                   std::intptr_t lParam) override;
  bool EnableShutdownPrivilege() override;
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason, long* error) override;
  int LockWorkStation(long* error) override;
  KernelHandle CreateMutexA(const std::string& name, bool* alreadyExisted) override;
  int CloseHandle(KernelHandle handle) override;
  WindowHandle FindWindowA(const std::string& className) override;
  std::uint32_t RegisterWindowMessageA(const std::string& name) override;
  std::intptr_t SendMessageTimeoutA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                                    std::intptr_t lParam, std::uint32_t flags,
                                    std::uint32_t timeoutMs, std::uintptr_t* result) override;
  int AllowSetForegroundWindow(std::uint32_t processId) override;
  WindowHandle CreateMessageWindow() override;
  int DestroyWindow(WindowHandle window) override;
  std::intptr_t SendCopyDataTimeout(WindowHandle window, WindowHandle sender, std::uintptr_t tag,
                                    const std::string& bytes, std::uint32_t flags,
                                    std::uint32_t timeoutMs, std::uintptr_t* result) override;
  std::uint32_t GetWindowProcessId(WindowHandle window) override;
  std::uint32_t GetCurrentProcessId() override;
  bool ProcessIdToSessionId(std::uint32_t processId, std::uint32_t* sessionId) override;
  bool IsProcessOfCurrentUser(std::uint32_t processId) override;
};

}  // namespace dormil
