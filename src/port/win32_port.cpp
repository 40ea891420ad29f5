// The real Windows calls behind WinPort.
#include "win32_port.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

namespace dormil {
namespace {

// Owns a kernel HANDLE (file or token) and closes it on every path.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Key handles travel as integers; the predefined roots are given by their
// 32-bit values and become the system's own HKEY constants (sign-extended on
// 64-bit Windows).
HKEY ToHkey(KeyHandle key) {
  if (key == kHkeyCurrentUser) return HKEY_CURRENT_USER;
  return reinterpret_cast<HKEY>(key);
}

KeyHandle FromHkey(HKEY key) { return reinterpret_cast<KeyHandle>(key); }

FindHandle FromFindHandle(HANDLE search) {
  return search == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<FindHandle>(search);
}

void CopyFindData(const WIN32_FIND_DATAA& found, FindData* data) {
  if (data == nullptr) return;
  data->name = found.cFileName;
  data->shortName.assign(found.cAlternateFileName,
                         ::strnlen(found.cAlternateFileName, sizeof found.cAlternateFileName));
  data->attributes = found.dwFileAttributes;
}

// Removes the "\\?\" prefix GetFinalPathNameByHandle puts before every path;
// "\\?\UNC\server\share" becomes "\\server\share".
std::string WithoutLongPathPrefix(std::string_view path) {
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kLong = "\\\\?\\";
  if (path.substr(0, kUnc.size()) == kUnc) return "\\\\" + std::string(path.substr(kUnc.size()));
  if (path.substr(0, kLong.size()) == kLong) return std::string(path.substr(kLong.size()));
  return std::string(path);
}

}  // namespace

int Win32Port::SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                                     std::uint32_t fWinIni) {
  return ::SystemParametersInfoA(action, uiParam, pvParam, fWinIni);
}

WindowHandle Win32Port::GetDesktopWindow() {
  return reinterpret_cast<WindowHandle>(::GetDesktopWindow());
}

int Win32Port::PostMessageA(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  return ::PostMessageA(reinterpret_cast<HWND>(window), msg, static_cast<WPARAM>(wParam),
                        static_cast<LPARAM>(lParam));
}

bool Win32Port::EnableShutdownPrivilege() {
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

int Win32Port::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  return ::ExitWindowsEx(flags, reason);
}

long Win32Port::RegCreateKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t options,
                                std::uint32_t access, KeyHandle* result,
                                std::uint32_t* disposition) {
  HKEY key = nullptr;
  DWORD created = 0;
  const LSTATUS status = ::RegCreateKeyExA(ToHkey(root), subKey.c_str(), 0, nullptr, options,
                                           access, nullptr, &key, &created);
  if (status == ERROR_SUCCESS) {
    if (result != nullptr) {
      *result = FromHkey(key);
    } else {
      ::RegCloseKey(key);
    }
    if (disposition != nullptr) *disposition = created;
  }
  return status;
}

long Win32Port::RegQueryValueExA(KeyHandle key, const std::string& name, std::uint32_t* type,
                                 std::uint8_t* data, std::uint32_t* size) {
  DWORD valueType = 0;
  DWORD valueSize = size != nullptr ? *size : 0;
  const LSTATUS status =
      ::RegQueryValueExA(ToHkey(key), name.c_str(), nullptr, type != nullptr ? &valueType : nullptr,
                         data, size != nullptr ? &valueSize : nullptr);
  if (type != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) {
    *type = valueType;
  }
  if (size != nullptr) *size = valueSize;
  return status;
}

long Win32Port::RegSetValueExA(KeyHandle key, const std::string& name, std::uint32_t type,
                               const std::uint8_t* data, std::uint32_t size) {
  return ::RegSetValueExA(ToHkey(key), name.c_str(), 0, type, data, size);
}

long Win32Port::RegCloseKey(KeyHandle key) { return ::RegCloseKey(ToHkey(key)); }

long Win32Port::RegOpenKeyExA(KeyHandle root, const std::string& subKey, std::uint32_t access,
                              KeyHandle* result) {
  HKEY key = nullptr;
  const LONG error = ::RegOpenKeyExA(ToHkey(root), subKey.c_str(), 0, access, &key);
  if (error == ERROR_SUCCESS && result != nullptr) *result = FromHkey(key);
  return error;
}

int Win32Port::LockWorkStation(long* error) {
  const BOOL locked = ::LockWorkStation();
  if (!locked && error != nullptr) *error = static_cast<long>(::GetLastError());
  return locked;
}

FindHandle Win32Port::FindFirstFileA(const std::string& pattern, FindData* data) {
  // The search fetches many entries per call to the file system where
  // Windows offers it (7 and later); where it refuses the flag
  // (ERROR_INVALID_PARAMETER) the search runs without it, from then on. The
  // standard information level keeps the 8.3 name, which the mask needs.
  constexpr DWORD kLargeFetch = 2;  // FIND_FIRST_EX_LARGE_FETCH
  static std::atomic<bool> largeFetchRefused{false};
  WIN32_FIND_DATAA found{};
  const auto find = [&pattern, &found](DWORD flags) {
    return ::FindFirstFileExA(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch,
                              nullptr, flags);
  };
  HANDLE search = INVALID_HANDLE_VALUE;
  if (largeFetchRefused.load(std::memory_order_relaxed)) {
    search = find(0);
  } else {
    search = find(kLargeFetch);
    if (search == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER) {
      search = find(0);
      // Only the flag was refused when the plain search starts.
      if (search != INVALID_HANDLE_VALUE) largeFetchRefused.store(true, std::memory_order_relaxed);
    }
  }
  const FindHandle handle = FromFindHandle(search);
  if (handle != 0) CopyFindData(found, data);
  return handle;
}

int Win32Port::FindNextFileA(FindHandle search, FindData* data) {
  WIN32_FIND_DATAA found{};
  if (!::FindNextFileA(reinterpret_cast<HANDLE>(search), &found)) return 0;
  CopyFindData(found, data);
  return 1;
}

int Win32Port::FindClose(FindHandle search) {
  return ::FindClose(reinterpret_cast<HANDLE>(search));
}

std::uint32_t Win32Port::GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
  return ::GetWindowsDirectoryA(buffer, size);
}

bool Win32Port::GetFinalPathNameA(const std::string& path, std::string* finalPath) {
  // No access rights are needed to learn the name; backup semantics let a
  // directory be opened; sharing everything disturbs no one else.
  ScopedHandle file(::CreateFileA(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return false;
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleA(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < buffer.size()) {
      if (finalPath != nullptr) *finalPath = WithoutLongPathPrefix({buffer.data(), length});
      return true;
    }
    // Too small: length is the size needed, terminating zero included.
    buffer.resize(length + 1);
  }
}

bool Win32Port::IsDBCSLeadByte(std::uint8_t byte) { return ::IsDBCSLeadByte(byte) != 0; }

std::uint32_t Win32Port::GetACP() { return ::GetACP(); }

}  // namespace dormil
