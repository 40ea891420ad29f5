// The installer's custom action (packaging/dormil.wxs, from the MSI's Binary
// table): ends the running Dormil of this session before Windows Installer
// checks which files are in use (InstallValidate), and tells the installer
// whether one ran, so that it starts the installed program again afterwards.
//
// It comes with the package itself, so it runs on every install: a first
// install over a running portable copy, a major upgrade (where the new
// package is not installed yet and the old program cannot be asked to run
// before InstallValidate), a repair and a removal. It asks the running copy
// the way "dormil.exe /exit" does: through its single-instance window, to end
// as "E&xit" does, waiting until it has let go of its instance mutex.
#include <windows.h>
// after windows.h, which they need
#include <msi.h>
#include <msiquery.h>

#include "single_instance.h"
#include "win32_clock.h"
#include "win32_session.h"

// The property the action sets to "1" when it ended a running copy.
extern "C" __declspec(dllexport) UINT __stdcall EndRunningCopy(MSIHANDLE install) {
  try {
    dormil::Win32Session session;
    dormil::Win32Clock clock;
    if (dormil::AskRunningCopyToExit(session, clock) == dormil::ExitRequestResult::kExited) {
      MsiSetPropertyW(install, L"DormilWasRunning", L"1");
    }
  } catch (...) {
    // Nothing leaves a custom action: the install goes on, and Windows
    // Installer reports a file that is still in use as it would without us.
  }
  return ERROR_SUCCESS;
}
