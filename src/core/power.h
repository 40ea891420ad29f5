// Power: what keeps the display and the computer awake (power requests, and
// the thread's execution state where they are missing), and what the power
// plan does to an idle desk (its display and sleep timeouts, the sign-in on
// wake, for the power source in use). Win32Power (src/port) is the real one,
// FakePower (src/port) the in-memory one; the contract tests
// (tests/contract/power_contract_test.cpp) check both.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "port_types.h"

namespace dormil {

// POWER_REQUEST_TYPE
enum class PowerRequestType : std::uint32_t {
  DisplayRequired = 0,  // PowerRequestDisplayRequired
  SystemRequired = 1,   // PowerRequestSystemRequired
};

// SetThreadExecutionState flags.
inline constexpr std::uint32_t kEsSystemRequired = 0x00000001;
inline constexpr std::uint32_t kEsDisplayRequired = 0x00000002;
inline constexpr std::uint32_t kEsContinuous = 0x80000000;

// GetProcAddress found no such function (ERROR_PROC_NOT_FOUND).
inline constexpr long kErrorProcNotFound = 127;

// A GUID as its 16 bytes in memory order (the layout of the GUID struct on
// Windows: Data1 to Data3 little-endian, then Data4).
using PowerGuid = std::array<std::uint8_t, 16>;

// The power source (SYSTEM_POWER_STATUS.ACLineStatus).
inline constexpr std::uint8_t kAcLineOffline = 0;
inline constexpr std::uint8_t kAcLineOnline = 1;
inline constexpr std::uint8_t kAcLineUnknown = 255;

class Power {
 public:
  virtual ~Power() = default;

  // Power requests (kernel32, Windows 7 and later) ------------------------------
  // PowerCreateRequest with a simple reason string (REASON_CONTEXT version 0,
  // POWER_REQUEST_CONTEXT_SIMPLE_STRING), `reason` in the ANSI code page,
  // as Windows shows it in "powercfg /requests". Returns the request, or 0
  // when it failed (Windows answered INVALID_HANDLE_VALUE, as Wine's does) or
  // kernel32 has no such function; *error (may be null) then gets
  // GetLastError(), or kErrorProcNotFound for a missing function.
  virtual KernelHandle PowerCreateRequest(const std::string& reason, long* error) = 0;
  // PowerSetRequest / PowerClearRequest: the BOOL.
  virtual int PowerSetRequest(KernelHandle request, PowerRequestType type) = 0;
  virtual int PowerClearRequest(KernelHandle request, PowerRequestType type) = 0;
  // CloseHandle of a request: the BOOL. Closing it ends what it holds.
  virtual int CloseRequest(KernelHandle request) = 0;
  // SetThreadExecutionState for the calling thread: the previous state, 0 on
  // failure.
  virtual std::uint32_t SetThreadExecutionState(std::uint32_t flags) = 0;

  // The plan ----------------------------------------------------------------
  // GetSystemPowerStatus: false when it fails; *acLineStatus gets
  // ACLineStatus (kAcLineOffline, kAcLineOnline, kAcLineUnknown).
  virtual bool GetSystemPowerStatus(std::uint8_t* acLineStatus) = 0;
  // PowerGetActiveScheme (powrprof.dll, loaded from the system directory at
  // run time): a Win32 error code, kErrorSuccess with *scheme set. Wine's
  // fails with kErrorCallNotImplemented; a missing powrprof.dll or function
  // gives kErrorProcNotFound.
  virtual long PowerGetActiveScheme(PowerGuid* scheme) = 0;
  // PowerReadACValueIndex (`pluggedIn`) or PowerReadDCValueIndex: a Win32
  // error code, kErrorSuccess with *value set.
  virtual long PowerReadValueIndex(bool pluggedIn, const PowerGuid& scheme,
                                   const PowerGuid& subgroup, const PowerGuid& setting,
                                   std::uint32_t* value) = 0;
};

}  // namespace dormil
