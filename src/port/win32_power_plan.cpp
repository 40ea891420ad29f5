// Win32Power's power source and plan: GetSystemPowerStatus (kernel32), and
// powrprof.dll's PowerGetActiveScheme and PowerReadACValueIndex /
// PowerReadDCValueIndex, looked up at run time in powrprof.dll loaded from the
// system directory only.
#include <cstring>
#include <string>

#include "win32_power.h"
#include "win32_system_library.h"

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

}  // namespace

Win32Power::~Win32Power() {
  if (powrprof_ != nullptr) ::FreeLibrary(powrprof_);
}

HMODULE Win32Power::Powrprof() {
  std::lock_guard lock(mutex_);
  if (!powrprofTried_) {
    powrprofTried_ = true;
    powrprof_ = LoadSystemLibrary("powrprof.dll");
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
  const auto function = FindFunction<GetActiveSchemeFunction>(Powrprof(), "PowerGetActiveScheme");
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
  const auto function = FindFunction<ReadValueIndexFunction>(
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
