// The real session: desktop, shutdown, lock, and the other programs in it.
#include "win32_session.h"

#include <windows.h>

#include <string>
#include <vector>

#include "win32_scoped_handle.h"

namespace dormil {

WindowHandle Win32Session::GetDesktopWindow() {
  return reinterpret_cast<WindowHandle>(::GetDesktopWindow());
}

// Returns as soon as the message is queued: nonzero does not mean that the window has handled it.
int Win32Session::PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam) {
  return ::PostMessageA(reinterpret_cast<HWND>(window), msg, static_cast<WPARAM>(wParam),
                        static_cast<LPARAM>(lParam));
}

// Turns on the shutdown privilege in this process's own token, which Windows asks for before
// ExitWindowsEx may shut down or restart the machine.
bool Win32Session::EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    return false;
  }
  // Owned from here on, so each return below closes the token.
  ScopedHandle token(raw);
  // TOKEN_PRIVILEGES has room for exactly one entry, enough for the single privilege set here.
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

int Win32Session::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason, long* error) {
  const BOOL asked = ::ExitWindowsEx(flags, reason);
  if (!asked && error != nullptr) *error = static_cast<long>(::GetLastError());
  return asked;
}

// The lock happens asynchronously, so a nonzero return means it was started. *error is written on
// failure only.
int Win32Session::LockWorkStation(long* error) {
  const BOOL locked = ::LockWorkStation();
  if (!locked && error != nullptr) *error = static_cast<long>(::GetLastError());
  return locked;
}

// The mutex is created unowned: its existence under the name is what is reported, not who holds
// it. A second handle to an existing mutex must be closed too, since the name lasts until the last
// handle is gone.
KernelHandle Win32Session::CreateMutexA(const std::string& name, bool* alreadyExisted) {
  const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
  // Read at once, before another call can change it: CreateMutexA sets ERROR_ALREADY_EXISTS even
  // though it succeeds and returns a handle.
  const DWORD error = ::GetLastError();
  if (alreadyExisted != nullptr)
    *alreadyExisted = mutex != nullptr && error == ERROR_ALREADY_EXISTS;
  return reinterpret_cast<KernelHandle>(mutex);
}

int Win32Session::CloseHandle(KernelHandle handle) {
  return ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Matches top-level windows by class alone, whatever their title; the result is null when there is
// none.
WindowHandle Win32Session::FindWindowA(const std::string& className) {
  return reinterpret_cast<WindowHandle>(::FindWindowA(className.c_str(), nullptr));
}

// Programs that register the same name get the same message number for the session; 0 means
// failure.
std::uint32_t Win32Session::RegisterWindowMessageA(const std::string& name) {
  return ::RegisterWindowMessageA(name.c_str());
}

std::intptr_t Win32Session::SendMessageTimeoutA(WindowHandle window, std::uint32_t msg,
                                                std::uintptr_t wParam, std::intptr_t lParam,
                                                std::uint32_t flags, std::uint32_t timeoutMs,
                                                std::uintptr_t* result) {
  // Starts at 0, so *result has a defined value even when no answer comes.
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

// A child of HWND_MESSAGE is never visible, is not enumerated and gets no broadcasts. The system's
// STATIC class saves registering one.
WindowHandle Win32Session::CreateMessageWindow() {
  return reinterpret_cast<WindowHandle>(::CreateWindowExA(
      0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleA(nullptr), nullptr));
}

// Works only on the thread that created the window.
int Win32Session::DestroyWindow(WindowHandle window) {
  return ::DestroyWindow(reinterpret_cast<HWND>(window));
}

std::intptr_t Win32Session::SendCopyDataTimeout(WindowHandle window, WindowHandle sender,
                                                std::uintptr_t tag, const std::string& bytes,
                                                std::uint32_t flags, std::uint32_t timeoutMs,
                                                std::uintptr_t* result) {
  // Windows copies the bytes into the receiving process for the time of the
  // call; the receiver reads them there, never this pointer.
  std::vector<char> data(bytes.begin(), bytes.end());
  // The count excludes any terminator: "abc" is sent with cbData 3, so the receiver must go by the
  // count. Empty bytes go as a null pointer with cbData 0, and the tag still arrives.
  COPYDATASTRUCT copy{};
  copy.dwData = static_cast<ULONG_PTR>(tag);
  copy.cbData = static_cast<DWORD>(data.size());
  copy.lpData = data.empty() ? nullptr : data.data();
  DWORD_PTR answer = 0;
  // WM_COPYDATA must be sent, not posted, because the data is valid only during the call; its
  // wParam names the sending window.
  const LRESULT sent = ::SendMessageTimeoutA(
      reinterpret_cast<HWND>(window), WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
      reinterpret_cast<LPARAM>(&copy), flags, timeoutMs, &answer);
  if (result != nullptr) *result = answer;
  return static_cast<std::intptr_t>(sent);
}

std::uint32_t Win32Session::GetWindowProcessId(WindowHandle window) {
  DWORD processId = 0;
  // A thread id of 0 means the window no longer exists.
  if (::GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &processId) == 0) return 0;
  return processId;
}

std::uint32_t Win32Session::GetCurrentProcessId() { return ::GetCurrentProcessId(); }

bool Win32Session::ProcessIdToSessionId(std::uint32_t processId, std::uint32_t* sessionId) {
  DWORD session = 0;
  if (!::ProcessIdToSessionId(processId, &session)) return false;
  if (sessionId != nullptr) *sessionId = session;
  return true;
}

namespace {

// The user SID of a process's token, as its TOKEN_USER buffer; empty when it
// cannot be read.
std::vector<unsigned char> TokenUserOf(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  const ScopedHandle token(raw);
  // The first query has no buffer and is expected to fail; it only reports the size needed. A size
  // still too small for TOKEN_USER means that the query itself went wrong.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size < sizeof(TOKEN_USER)) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  if (user->User.Sid == nullptr || !::IsValidSid(user->User.Sid)) return {};
  // User.Sid points into this same buffer. Returning the local vector keeps its heap block, so the
  // pointer stays good; a copy of the vector would still point into the old block.
  return buffer;
}

}  // namespace

// Compares the user SIDs of the two process tokens; session and elevation play no part. Whatever
// cannot be opened or read counts as another user.
bool Win32Session::IsProcessOfCurrentUser(std::uint32_t processId) {
  const ScopedHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId)));
  if (!process.valid()) return false;
  const std::vector<unsigned char> theirs = TokenUserOf(process.get());
  // GetCurrentProcess gives a pseudo handle, which needs no closing.
  const std::vector<unsigned char> ours = TokenUserOf(::GetCurrentProcess());
  if (theirs.empty() || ours.empty()) return false;
  return ::EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid) != FALSE;
}

}  // namespace dormil
