// The real session: desktop, shutdown, lock, and the other programs in it.
#include "win32_session.h"

#include <windows.h>

#include <string>

#include "win32_scoped_handle.h"

namespace dormil {

WindowHandle Win32Session::GetDesktopWindow() {
  return reinterpret_cast<WindowHandle>(::GetDesktopWindow());
}

int Win32Session::PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam) {
  return ::PostMessageA(reinterpret_cast<HWND>(window), msg, static_cast<WPARAM>(wParam),
                        static_cast<LPARAM>(lParam));
}

bool Win32Session::EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    return false;
  }
  ScopedHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  if (!::LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
    return false;
  }
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr)) {
    return false;
  }
  // AdjustTokenPrivileges succeeds also when the privilege is not held; only
  // ERROR_SUCCESS means it is enabled now.
  return ::GetLastError() == ERROR_SUCCESS;
}

int Win32Session::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  return ::ExitWindowsEx(flags, reason);
}

int Win32Session::LockWorkStation(long* error) {
  const BOOL locked = ::LockWorkStation();
  if (!locked && error != nullptr) *error = static_cast<long>(::GetLastError());
  return locked;
}

KernelHandle Win32Session::CreateMutexA(const std::string& name, bool* alreadyExisted) {
  const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
  const DWORD error = ::GetLastError();
  if (alreadyExisted != nullptr)
    *alreadyExisted = mutex != nullptr && error == ERROR_ALREADY_EXISTS;
  return reinterpret_cast<KernelHandle>(mutex);
}

int Win32Session::CloseHandle(KernelHandle handle) {
  return ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

WindowHandle Win32Session::FindWindowA(const std::string& className) {
  return reinterpret_cast<WindowHandle>(::FindWindowA(className.c_str(), nullptr));
}

std::uint32_t Win32Session::RegisterWindowMessageA(const std::string& name) {
  return ::RegisterWindowMessageA(name.c_str());
}

std::intptr_t Win32Session::SendMessageTimeoutA(WindowHandle window, std::uint32_t msg,
                                                std::uintptr_t wParam, std::intptr_t lParam,
                                                std::uint32_t flags, std::uint32_t timeoutMs,
                                                std::uintptr_t* result) {
  DWORD_PTR answer = 0;
  const LRESULT sent =
      ::SendMessageTimeoutA(reinterpret_cast<HWND>(window), msg, static_cast<WPARAM>(wParam),
                            static_cast<LPARAM>(lParam), flags, timeoutMs, &answer);
  if (result != nullptr) *result = answer;
  return static_cast<std::intptr_t>(sent);
}

int Win32Session::AllowSetForegroundWindow(std::uint32_t processId) {
  return ::AllowSetForegroundWindow(processId);
}

}  // namespace dormil
