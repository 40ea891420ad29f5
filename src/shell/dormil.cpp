// The program block: initialise the application, give it its title, create
// the main window, run the message loop, and end.
#include <windows.h>

#include <exception>

#include "application.h"
#include "instance_window.h"
#include "main_form.h"
#include "single_instance.h"
#include "test_hooks.h"
#include "tform1.h"
#include "win32_port.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  try {
#ifdef DORMIL_TEST_HOOKS
    const auto testPort = dormil::shell::testhooks::MakePort();
    dormil::Win32Port& port = *testPort;
#else
    dormil::Win32Port port;
#endif
    // One Dormil per session: a later start asks the first to show its
    // window and ends, whatever the answer.
    const dormil::InstanceLock instanceLock(port);
    if (!instanceLock.IsFirstInstance()) {
      dormil::AskFirstInstanceToShow(port);
      return 0;
    }
    dormil::shell::Application application(instance);
    application.SetTitle(dormil::kApplicationTitle);
    {
      // Creating the window loads its layout and components, adds the tray
      // icon and runs FormCreate; then it becomes the main window.
      dormil::shell::MainForm form(application, port);
      application.SetMainForm(&form);
      const dormil::shell::InstanceWindow instanceWindow(instance,
                                                         [&form] { form.RunOpen1Click(); });
      application.Run();
      application.SetMainForm(nullptr);
    }  // the window and its components go: the icon leaves the notification area
    return 0;
  } catch (const std::exception& error) {
    MessageBoxA(nullptr, dormil::ErrorBoxText(error.what()).c_str(), dormil::kApplicationTitle,
                MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBoxA(nullptr, "Unknown error.", dormil::kApplicationTitle, MB_OK | MB_ICONERROR);
  }
  return 1;
}
