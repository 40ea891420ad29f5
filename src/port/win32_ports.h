// Win32Ports: the seven real ports of one process, and the bundle of them that
// the main form and the shell take.
#pragma once

#include "port.h"
#include "win32_clock.h"
#include "win32_file_system.h"
#include "win32_power.h"
#include "win32_programs.h"
#include "win32_registry.h"
#include "win32_screen_saver_settings.h"
#include "win32_session.h"

namespace dormil {

class Win32Ports {
 public:
  Ports ports() { return Ports{settings_, registry_, files_, programs_, session_, clock_, power_}; }

  Win32ScreenSaverSettings& settings() { return settings_; }
  Win32Registry& registry() { return registry_; }
  Win32FileSystem& files() { return files_; }
  Win32Programs& programs() { return programs_; }
  Win32Session& session() { return session_; }
  Win32Clock& clock() { return clock_; }
  Win32Power& power() { return power_; }

 private:
  Win32ScreenSaverSettings settings_;
  Win32Registry registry_;
  Win32FileSystem files_;
  Win32Programs programs_;
  Win32Session session_;
  Win32Clock clock_;
  Win32Power power_;
};

}  // namespace dormil
