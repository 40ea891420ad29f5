// FakePower's power source and plan: answers set by the test. By default the
// power source answers plugged in and PowerGetActiveScheme fails with
// ERROR_CALL_NOT_IMPLEMENTED, as Wine answers; a value not set fails with
// ERROR_FILE_NOT_FOUND, as Windows answers for a setting its plan lacks.
#include <string>

#include "fake_names.h"
#include "fake_power.h"

namespace dormil {

bool FakePower::GetSystemPowerStatus(std::uint8_t* acLineStatus) {
  std::lock_guard lock(mutex_);
  Log("GetSystemPowerStatus", "");
  if (ShouldFail("GetSystemPowerStatus", nullptr) || !statusAnswers_) return false;
  if (acLineStatus != nullptr) *acLineStatus = acLineStatus_;
  return true;
}

long FakePower::PowerGetActiveScheme(PowerGuid* scheme) {
  std::lock_guard lock(mutex_);
  Log("PowerGetActiveScheme", "");
  long error = 0;
  if (ShouldFail("PowerGetActiveScheme", &error)) return error;
  if (schemeError_ != kErrorSuccess) return schemeError_;
  if (scheme == nullptr) return kErrorInvalidParameter;
  *scheme = scheme_;
  return kErrorSuccess;
}

long FakePower::PowerReadValueIndex(bool pluggedIn, const PowerGuid& scheme,
                                    const PowerGuid& subgroup, const PowerGuid& setting,
                                    std::uint32_t* value) {
  std::lock_guard lock(mutex_);
  Log("PowerReadValueIndex",
      std::string(pluggedIn ? "ac" : "dc") + ", " + fake_names::Hex(setting[0]));
  long error = 0;
  if (ShouldFail("PowerReadValueIndex", &error)) return error;
  // Only the active scheme has values here (another one is not known).
  if (schemeError_ != kErrorSuccess || scheme != scheme_) return kErrorFileNotFound;
  const auto found = values_.find({pluggedIn, subgroup, setting});
  if (found == values_.end()) return kErrorFileNotFound;
  if (found->second.error != kErrorSuccess) return found->second.error;
  if (value == nullptr) return kErrorInvalidParameter;
  *value = found->second.value;
  return kErrorSuccess;
}

void FakePower::SetPowerStatus(bool answers, std::uint8_t acLineStatus) {
  std::lock_guard lock(mutex_);
  statusAnswers_ = answers;
  acLineStatus_ = acLineStatus;
}

void FakePower::SetActiveScheme(long error, const PowerGuid& scheme) {
  std::lock_guard lock(mutex_);
  schemeError_ = error;
  scheme_ = scheme;
}

void FakePower::SetValueIndex(bool pluggedIn, const PowerGuid& subgroup, const PowerGuid& setting,
                              long error, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  values_[{pluggedIn, subgroup, setting}] = Answer{error, value};
}

}  // namespace dormil
