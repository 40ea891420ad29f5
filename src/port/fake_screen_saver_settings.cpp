/*
 * Answers each system-parameter action from the fields that the header's setters and getters
 * share, under the same mutex. The call is logged before an injected failure is considered, so a
 * failed call still shows in the log. An action with no case returns 0.
 */
#include "fake_screen_saver_settings.h"

#include <cstring>
#include <string>

namespace dormil {

int FakeScreenSaverSettings::SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam,
                                                   void* pvParam, std::uint32_t fWinIni) {
  std::lock_guard lock(mutex_);
  Log("SystemParametersInfoA", std::to_string(action) + ", " + std::to_string(uiParam) + ", " +
                                   (pvParam != nullptr ? "ptr" : "null") + ", " +
                                   std::to_string(fWinIni));
  if (ShouldFail("SystemParametersInfoA", nullptr)) return 0;
  // Writes exactly four bytes with memcpy, so the caller's buffer needs no particular alignment; a
  // null buffer makes the get fail with 0.
  auto put = [pvParam](std::int32_t value) {
    if (pvParam == nullptr) return 0;
    std::memcpy(pvParam, &value, sizeof value);
    return 1;
  };
  switch (action) {
    case kSpiGetScreenSaveTimeout:
      return put(timeoutSeconds_);
    case kSpiSetScreenSaveTimeout:
      timeoutSeconds_ = static_cast<int>(uiParam);
      return 1;
    case kSpiGetScreenSaveActive:
      return put(screenSaverActive_ ? 1 : 0);
    case kSpiSetScreenSaveActive:
      // A refused switch leaves the state as it was, and gets still work.
      if (refuseSwitches_) return 0;
      screenSaverActive_ = uiParam != 0;
      return 1;
    case kSpiGetScreenSaveSecure:
      return secureSupported_ ? put(screenSaveSecure_ ? 1 : 0) : 0;
    case kSpiSetScreenSaveSecure:
      if (!secureSupported_) return 0;
      screenSaveSecure_ = uiParam != 0;
      return 1;
    case kSpiGetScreenSaverRunning:
      return put(running_ ? 1 : 0);
    default:
      return 0;
  }
}

}  // namespace dormil
