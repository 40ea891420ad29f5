// FakePower's power source and plan. (To be written.)
#include "fake_power.h"

namespace dormil {

bool FakePower::GetSystemPowerStatus(std::uint8_t*) { return false; }
long FakePower::PowerGetActiveScheme(PowerGuid*) { return kErrorCallNotImplemented; }
long FakePower::PowerReadValueIndex(bool, const PowerGuid&, const PowerGuid&, const PowerGuid&,
                                    std::uint32_t*) {
  return kErrorCallNotImplemented;
}
void FakePower::SetPowerStatus(bool, std::uint8_t) {}
void FakePower::SetActiveScheme(long, const PowerGuid&) {}
void FakePower::SetValueIndex(bool, const PowerGuid&, const PowerGuid&, long, std::uint32_t) {}

}  // namespace dormil
