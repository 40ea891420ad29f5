// The real file system: the kernel32 file calls.
#include "win32_file_system.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "win32_scoped_handle.h"

namespace dormil {
namespace {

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

FindHandle Win32FileSystem::FindFirstFileA(const std::string& pattern, FindData* data) {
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

int Win32FileSystem::FindNextFileA(FindHandle search, FindData* data) {
  WIN32_FIND_DATAA found{};
  if (!::FindNextFileA(reinterpret_cast<HANDLE>(search), &found)) return 0;
  CopyFindData(found, data);
  return 1;
}

int Win32FileSystem::FindClose(FindHandle search) {
  return ::FindClose(reinterpret_cast<HANDLE>(search));
}

std::uint32_t Win32FileSystem::GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
  return ::GetWindowsDirectoryA(buffer, size);
}

bool Win32FileSystem::GetFinalPathNameA(const std::string& path, std::string* finalPath) {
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

std::uint32_t Win32FileSystem::GetFileAttributesA(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

bool Win32FileSystem::ReadFileBytes(const std::string& path, std::uint64_t offset,
                                    std::uint32_t size, std::string* bytes) {
  ScopedHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || bytes == nullptr) return false;
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return false;
  bytes->assign(size, '\0');
  DWORD read = 0;
  if (!::ReadFile(file.get(), bytes->data(), size, &read, nullptr)) {
    bytes->clear();
    return false;
  }
  bytes->resize(read);
  return true;
}

bool Win32FileSystem::IsDBCSLeadByte(std::uint8_t byte) { return ::IsDBCSLeadByte(byte) != 0; }

std::uint32_t Win32FileSystem::GetACP() { return ::GetACP(); }

}  // namespace dormil
