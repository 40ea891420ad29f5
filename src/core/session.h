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
  // ExitWindowsEx: returns the BOOL; on failure *error (may be null) is
  // GetLastError().
  virtual int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason, long* error) = 0;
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

  // Commands to the running instance (WM_COPYDATA) -------------------------------
  // A message-only window of this process (CreateWindowExA of the class
  // "STATIC" under HWND_MESSAGE), to name the sender of WM_COPYDATA; 0 on
  // failure. DestroyWindow returns the BOOL.
  virtual WindowHandle CreateMessageWindow() = 0;
  virtual int DestroyWindow(WindowHandle window) = 0;
  // SendMessageTimeoutA(window, WM_COPYDATA, sender, a COPYDATASTRUCT of
  // `tag` and `bytes`); *result (may be null) gets the answer. Returns
  // nonzero when the window answered in time.
  virtual std::intptr_t SendCopyDataTimeout(WindowHandle window, WindowHandle sender,
                                            std::uintptr_t tag, const std::string& bytes,
                                            std::uint32_t flags, std::uint32_t timeoutMs,
                                            std::uintptr_t* result) = 0;
  // GetWindowThreadProcessId: the process of a window; 0 for no window.
  virtual std::uint32_t GetWindowProcessId(WindowHandle window) = 0;
  virtual std::uint32_t GetCurrentProcessId() = 0;
  // ProcessIdToSessionId; false when it fails (no such process).
  virtual bool ProcessIdToSessionId(std::uint32_t processId, std::uint32_t* sessionId) = 0;
  // Whether the process runs as this process's user: the user SIDs of both
  // tokens (OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION,
  // OpenProcessToken, GetTokenInformation TokenUser) are equal (EqualSid).
  // False also when that cannot be told (no such process, access denied).
  virtual bool IsProcessOfCurrentUser(std::uint32_t processId) = 0;
};

}  // namespace dormil
