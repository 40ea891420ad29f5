// FakeScreenSaverSettings: the screensaver's system parameters in memory.
// Logged calls:
//   SystemParametersInfoA  "action, uiParam, null|ptr, fWinIni"
// Thread-safe; what a getter returns is a copy.
#pragma once

#include <cstdint>
#include <mutex>

#include "fake_call_recorder.h"
#include "screen_saver_settings.h"

namespace dormil {

class FakeScreenSaverSettings : public ScreenSaverSettings, public FakeCallRecorder {
 public:
  int SystemParametersInfoA(std::uint32_t action, std::uint32_t uiParam, void* pvParam,
                            std::uint32_t fWinIni) override;

  void SetScreenSaverActiveState(bool active) {
    std::lock_guard lock(mutex_);
    screenSaverActive_ = active;
  }
  bool ScreenSaverActiveState() const {
    std::lock_guard lock(mutex_);
    return screenSaverActive_;
  }
  // While set, Windows refuses to switch the screensaver on or off, as in
  // power-saving mode or while the session is locked: the set returns 0 and
  // the state stays.
  void RefuseScreenSaverSwitches(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseSwitches_ = refuse;
  }
  void SetTimeoutSeconds(int seconds) {
    std::lock_guard lock(mutex_);
    timeoutSeconds_ = seconds;
  }
  int TimeoutSeconds() const {
    std::lock_guard lock(mutex_);
    return timeoutSeconds_;
  }
  // Whether SPI_GET/SETSCREENSAVESECURE work (Windows: yes; Wine 8: no, the
  // call returns 0). Supported by default.
  void SetScreenSaveSecureSupported(bool supported) {
    std::lock_guard lock(mutex_);
    secureSupported_ = supported;
  }
  bool ScreenSaveSecureState() const {
    std::lock_guard lock(mutex_);
    return screenSaveSecure_;
  }
  void SetScreenSaveSecureState(bool secure) {
    std::lock_guard lock(mutex_);
    screenSaveSecure_ = secure;
  }

  // Whether a screensaver runs now (SPI_GETSCREENSAVERRUNNING).
  void SetScreenSaverRunning(bool running) {
    std::lock_guard lock(mutex_);
    running_ = running;
  }
  bool ScreenSaverRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // Whether the screensaver the user has chosen starts when asked: false for
  // a file that is no program, or one an application-control policy blocks.
  // Starts by default.
  void SetScreenSaverStarts(bool starts) {
    std::lock_guard lock(mutex_);
    starts_ = starts;
  }
  // Windows was asked to start the screensaver (SC_SCREENSAVE to the
  // desktop): it runs from now when it is switched on and starts.
  void ScreenSaveRequested() {
    std::lock_guard lock(mutex_);
    if (screenSaverActive_ && starts_) running_ = true;
  }

 private:
  mutable std::mutex mutex_;
  bool running_ = false;
  bool starts_ = true;
  bool screenSaverActive_ = true;
  int timeoutSeconds_ = 600;
  bool secureSupported_ = true;
  bool screenSaveSecure_ = false;
  bool refuseSwitches_ = false;
};

}  // namespace dormil
