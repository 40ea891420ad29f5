// Win32Power's power source and plan: GetSystemPowerStatus (kernel32), and
// powrprof.dll's PowerGetActiveScheme and PowerReadACValueIndex /
// PowerReadDCValueIndex, looked up at run time in powrprof.dll loaded from the
// system directory only.
#include <cstring>
#include <string>

#include "win32_power.h"

namespace dormil {
namespace {

using GetActiveSchemeFunction = DWORD(WINAPI*)(HKEY, GUID**);
using ReadValueIndexFunction = DWORD(WINAPI*)(HKEY, const GUID*, const GUID*, const GUID*, LPDWORD);

GUID ToGuid(const PowerGuid& bytes) {
  GUID guid{};
  static_assert(sizeof guid == sizeof bytes);
  std::memcpy(&guid, bytes.data(), sizeof guid);
  return guid;
}

// By the system directory's full path: a powrprof.dll planted beside the
// program, or loaded from elsewhere by another module, is never taken.
HMODULE LoadFromSystemDirectory(const char* name) {
  char directory[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::string path = std::string(directory, length) + "\\" + name;
  HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A Windows 7 without KB2533623 knows no LOAD_LIBRARY_SEARCH_* flags.
  return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Function>
Function Find(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

Win32Power::~Win32Power() {
  if (powrprof_ != nullptr) ::FreeLibrary(powrprof_);
}

HMODULE Win32Power::Powrprof() {
  std::lock_guard lock(mutex_);
  if (!powrprofTried_) {
    powrprofTried_ = true;
    powrprof_ = LoadFromSystemDirectory("powrprof.dll");
  }
  return powrprof_;
}

bool Win32Power::GetSystemPowerStatus(std::uint8_t* acLineStatus) {
  SYSTEM_POWER_STATUS status{};
  if (!::GetSystemPowerStatus(&status)) return false;
  if (acLineStatus != nullptr) *acLineStatus = status.ACLineStatus;
  return true;
}

long Win32Power::PowerGetActiveScheme(PowerGuid* scheme) {
  const auto function = Find<GetActiveSchemeFunction>(Powrprof(), "PowerGetActiveScheme");
  if (function == nullptr) return kErrorProcNotFound;
  GUID* active = nullptr;
  const DWORD error = function(nullptr, &active);
  if (error != ERROR_SUCCESS) {
    if (active != nullptr) ::LocalFree(active);
    return static_cast<long>(error);
  }
  if (active == nullptr) return kErrorInvalidParameter;
  if (scheme != nullptr) std::memcpy(scheme->data(), active, scheme->size());
  ::LocalFree(active);
  return kErrorSuccess;
}

long Win32Power::PowerReadValueIndex(bool pluggedIn, const PowerGuid& scheme,
                                     const PowerGuid& subgroup, const PowerGuid& setting,
                                     std::uint32_t* value) {
  const auto function = Find<ReadValueIndexFunction>(
      Powrprof(), pluggedIn ? "PowerReadACValueIndex" : "PowerReadDCValueIndex");
  if (function == nullptr) return kErrorProcNotFound;
  const GUID schemeGuid = ToGuid(scheme);
  const GUID subgroupGuid = ToGuid(subgroup);
  const GUID settingGuid = ToGuid(setting);
  DWORD index = 0;
  const DWORD error = function(nullptr, &schemeGuid, &subgroupGuid, &settingGuid, &index);
  if (error != ERROR_SUCCESS) return static_cast<long>(error);
  if (value != nullptr) *value = index;
  return kErrorSuccess;
}

}  // namespace dormil
