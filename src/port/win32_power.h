// Win32Power: the real Windows behind Power. The power requests are looked up
// in kernel32 at run time (Windows 7 and later); powrprof.dll is no known DLL
// of Windows: it is loaded at run time from the system directory only, never
// from the program's folder, on the first read of the plan, and kept.
#pragma once

#include <windows.h>

#include <mutex>

#include "power.h"

namespace dormil {

class Win32Power : public Power {
 public:
  Win32Power() = default;
  ~Win32Power() override;
  Win32Power(const Win32Power&) = delete;
  Win32Power& operator=(const Win32Power&) = delete;

  KernelHandle PowerCreateRequest(const std::string& reason, long* error) override;
  int PowerSetRequest(KernelHandle request, PowerRequestType type) override;
  int PowerClearRequest(KernelHandle request, PowerRequestType type) override;
  int CloseRequest(KernelHandle request) override;
  std::uint32_t SetThreadExecutionState(std::uint32_t flags) override;
  bool GetSystemPowerStatus(std::uint8_t* acLineStatus) override;
  long PowerGetActiveScheme(PowerGuid* scheme) override;
  long PowerReadValueIndex(bool pluggedIn, const PowerGuid& scheme, const PowerGuid& subgroup,
                           const PowerGuid& setting, std::uint32_t* value) override;

 private:
  // powrprof.dll, loaded once (under the lock) by the plan's calls.
  HMODULE Powrprof();
  std::mutex mutex_;
  bool powrprofTried_ = false;
  HMODULE powrprof_ = nullptr;
};

}  // namespace dormil
