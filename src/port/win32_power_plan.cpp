// Win32Power's power source and plan. (To be written.)
#include "win32_power.h"

namespace dormil {

Win32Power::~Win32Power() = default;
HMODULE Win32Power::Powrprof() { return nullptr; }
bool Win32Power::GetSystemPowerStatus(std::uint8_t*) { return false; }
long Win32Power::PowerGetActiveScheme(PowerGuid*) { return kErrorCallNotImplemented; }
long Win32Power::PowerReadValueIndex(bool, const PowerGuid&, const PowerGuid&, const PowerGuid&,
                                     std::uint32_t*) {
  return kErrorCallNotImplemented;
}

}  // namespace dormil
