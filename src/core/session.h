// The user's session: its desktop, its end (shutdown, lock), and the other
// programs in it (a named mutex, their windows and messages). Win32Session
// (src/port) is the real one, FakeSession (src/port) the in-memory one; the
// contract tests (tests/contract) check both.
#pragma once

#include <cstdint>
#include <string>

#include "port_types.h"

namespace dormil {

class Session {
 public:
  virtual ~Session() = default;

  // The desktop and the session's end ------------------------------------------
  virtual WindowHandle GetDesktopWindow() = 0;
  virtual int PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                           std::intptr_t lParam) = 0;
  // Enables SE_SHUTDOWN_NAME in the process token (OpenProcessToken,
  // LookupPrivilegeValueA, AdjustTokenPrivileges). Returns true when the
  // privilege is held afterwards.
  virtual bool EnableShutdownPrivilege() = 0;
  virtual int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) = 0;
  // LockWorkStation: returns the BOOL; on failure *error (may be null) is
  // GetLastError(). Wine's is a stub that fails with
  // ERROR_CALL_NOT_IMPLEMENTED (120).
  virtual int LockWorkStation(long* error) = 0;

  // The running instance -------------------------------------------------------
  // CreateMutexA(no security attributes, not owned, name): the handle, 0 on
  // failure; *alreadyExisted (may be null) tells whether the mutex existed
  // before (GetLastError() == ERROR_ALREADY_EXISTS).
  virtual KernelHandle CreateMutexA(const std::string& name, bool* alreadyExisted) = 0;
  virtual int CloseHandle(KernelHandle handle) = 0;
  // FindWindowA(className, no window name): a top-level window of the class.
  virtual WindowHandle FindWindowA(const std::string& className) = 0;
  virtual std::uint32_t RegisterWindowMessageA(const std::string& name) = 0;
  // SendMessageTimeoutA; *result (may be null) gets the answer. Returns
  // nonzero when the window answered in time.
  virtual std::intptr_t SendMessageTimeoutA(WindowHandle window, std::uint32_t msg,
                                            std::uintptr_t wParam, std::intptr_t lParam,
                                            std::uint32_t flags, std::uint32_t timeoutMs,
                                            std::uintptr_t* result) = 0;
  virtual int AllowSetForegroundWindow(std::uint32_t processId) = 0;
};

}  // namespace dormil
