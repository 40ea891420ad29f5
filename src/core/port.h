// The ports to Windows, one interface per concern, and the bundle of all seven
// that the main form and the shell take. Each method mirrors one Windows call;
// its arguments and results keep the meaning Windows gives them (error codes
// are Win32 error codes, BOOLs are nonzero for success). Strings are ANSI
// (code page bytes), as in the "A" calls. A unit of the core takes only the
// ports it uses.
#pragma once

#include "clock.h"
#include "file_system.h"
#include "port_types.h"
#include "power.h"
#include "programs.h"
#include "registry.h"
#include "screen_saver_settings.h"
#include "session.h"

namespace dormil {

struct Ports {
  ScreenSaverSettings& settings;
  Registry& registry;
  FileSystem& files;
  Programs& programs;
  Session& session;
  Clock& clock;
  Power& power;
};

}  // namespace dormil
