// The screensaver's settings of the session, as SystemParametersInfoA reads and
// sets them. Win32ScreenSaverSettings (src/port) is the real one,
// FakeScreenSaverSettings (src/port) the in-memory one; the contract tests
// (tests/contract) check both.
#pragma once

#include <cstdint>

#include "port_types.h"

namespace dormil {

class ScreenSaverSettings {
 public:
  virtual ~ScreenSaverSettings() = default;

  // SystemParametersInfoA. For the get actions pvParam points at a 32-bit
  // value (BOOL or int); for the set actions it is null. Returns the BOOL
  // result (nonzero = success).
  virtual int SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                                    std::uint32_t fWinIni) = 0;
};

}  // namespace dormil
