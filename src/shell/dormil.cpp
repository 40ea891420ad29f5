// The program block: initialise the application, give it its title, create
// the main window, run the message loop, and end.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

#include "application.h"
#include "command_verbs.h"
#include "instance_window.h"
#include "main_form.h"
#include "single_instance.h"
#include "test_hooks.h"
#include "tform1.h"
#include "verb_dispatch.h"
#include "verb_forwarding.h"
#include "win32_ports.h"

namespace {

// Every DLL loaded later, by this program or by Windows' own DLLs on its
// behalf, comes from the system directory only, never from the program's
// folder or the current directory. Looked up at run time: Windows 7 has it
// only with KB2533623.
void RestrictDllSearchToSystem32() noexcept {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  if (kernel32 == nullptr) return;
  const auto setDirectories = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
  if (setDirectories != nullptr) {
    setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  } else {
    // Without it, at least the current directory leaves the search.
    SetDllDirectoryA("");
  }
}

// After an update or a restart of Windows that closed it (Restart Manager),
// Windows starts the program again, with no arguments; not after a crash or a
// hang. Looked up at run time: Windows XP has none.
void RegisterForRestart() noexcept {
  using RegisterRestart = HRESULT(WINAPI*)(PCWSTR, DWORD);
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  if (kernel32 == nullptr) return;
  const auto registerRestart = reinterpret_cast<RegisterRestart>(
      reinterpret_cast<void*>(GetProcAddress(kernel32, "RegisterApplicationRestart")));
  if (registerRestart != nullptr) registerRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG);
}

// The box of a verb's error or refusal, or of /?: titled "Dormil", in front.
void ShowVerbBox(const std::string& text, UINT icon) noexcept {
  MessageBoxA(nullptr, text.c_str(), dormil::kVerbBoxTitle, MB_OK | MB_SETFOREGROUND | icon);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  RestrictDllSearchToSystem32();
  try {
#ifdef DORMIL_TEST_HOOKS
    dormil::Win32Ports windows;
    const auto testFiles = dormil::shell::testhooks::MakeFileSystem();
    const dormil::Ports ports{windows.settings(), windows.registry(), *testFiles,
                              windows.programs(), windows.session(),  windows.clock(),
                              windows.power()};
#else
    dormil::Win32Ports windows;
    const dormil::Ports ports = windows.ports();
#endif
    // A command line with a verb acts and ends; see command_verbs.h.
    const dormil::ParsedCommandLine parsed =
        dormil::ParseCommandLine(commandLine != nullptr ? commandLine : "");
    if (!parsed.verb) {
      if (!parsed.quiet) ShowVerbBox(parsed.error.message, MB_ICONERROR);
      return dormil::kStatusRefused;
    }
    switch (parsed.verb->kind) {
      case dormil::VerbKind::Start:
        break;
      case dormil::VerbKind::Usage:
        ShowVerbBox(dormil::UsageText(), MB_ICONINFORMATION);
        return dormil::kStatusDone;
      case dormil::VerbKind::Exit: {
        // The running copy is asked to end; this start shows nothing. The
        // status is 0 once no copy runs (the installer goes on either way).
        const dormil::ExitRequestResult result =
            dormil::AskRunningCopyToExit(ports.session, ports.clock);
        return result == dormil::ExitRequestResult::kExited ||
                       result == dormil::ExitRequestResult::kNotRunning
                   ? dormil::kStatusDone
                   : dormil::kStatusRefused;
      }
      default: {
        const dormil::VerbResult result = dormil::RunForwardedVerb(
            ports, *parsed.verb, [&ports](const dormil::CommandVerb& verb) {
              return dormil::ActWithoutWindow(ports, verb);
            });
        if (result.status != dormil::kStatusDone && !parsed.quiet) {
          ShowVerbBox(dormil::OutcomeText(result.outcome), MB_ICONWARNING);
        }
        return result.status;
      }
    }
    // One Dormil per session: a later start asks the first to show its
    // window and ends, whatever the answer.
    const dormil::InstanceLock instanceLock(ports.session);
    if (!instanceLock.IsFirstInstance()) {
      dormil::AskFirstInstanceToShow(ports.session, ports.clock);
      return 0;
    }
    RegisterForRestart();
    dormil::shell::Application application(instance);
    application.SetTitle(dormil::kApplicationTitle);
    {
      // Creating the window loads its layout and components, adds the tray
      // icon and runs FormCreate; then it becomes the main window.
      dormil::shell::MainForm form(application, ports);
      application.SetMainForm(&form);
      // A verb from a later start runs here, on the window's own logic.
      const auto onVerb = [&form, &ports](HWND sender, ULONG_PTR tag, std::string_view bytes) {
        return static_cast<LRESULT>(
            dormil::ReceiveVerb(ports.session, reinterpret_cast<dormil::WindowHandle>(sender), tag,
                                bytes, [&form, &ports](const dormil::CommandVerb& verb) {
                                  return dormil::DispatchVerb(form.Logic(), ports, verb);
                                }));
      };
      const dormil::shell::InstanceWindow instanceWindow(
          instance, [&form] { form.RunOpen1Click(); }, [&form] { form.RunClose1Click(); }, onVerb);
      application.Run();
      // However the loop ended (Exit, Shut Down, "/exit", a WM_QUIT from
      // anywhere, one taken by the tray menu's pump, Restart Manager), the
      // end runs here, before the window goes: a pause switches the
      // screensaver back on.
      form.RunProgramEnd();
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
