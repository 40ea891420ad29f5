// Win32ScreenSaverSettings: the real Windows behind ScreenSaverSettings; each method is the Windows
// call it names (the ANSI "A" form).
#pragma once

#include "screen_saver_settings.h"

namespace dormil {

class Win32ScreenSaverSettings : public ScreenSaverSettings {
 public:
  int SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                            std::uint32_t fWinIni) override;
};

}  // namespace dormil
