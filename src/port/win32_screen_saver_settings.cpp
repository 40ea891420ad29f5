// The real screensaver settings: SystemParametersInfoA.
#include "win32_screen_saver_settings.h"

#include <windows.h>

namespace dormil {

// What pvParam must point to depends on action; zero means failure, with the reason left in
// GetLastError.
int Win32ScreenSaverSettings::SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam,
                                                    void* pvParam, std::uint32_t fWinIni) {
  return ::SystemParametersInfoA(action, uiParam, pvParam, fWinIni);
}

}  // namespace dormil
