// The installer's custom actions (packaging/dormil.wxs, from the MSI's Binary
// table): EndRunningCopy ends the running Dormil of this session before
// Windows Installer checks which files are in use (InstallValidate), and
// tells the installer whether one ran; StartDormil starts the installed
// program afterwards, as the user's shell runs, never with an elevated
// installer's token.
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

#include <string>
#include <vector>

#include "single_instance.h"
#include "win32_clock.h"
#include "win32_scoped_handle.h"
#include "win32_session.h"

namespace {

// Whether this process runs with an elevated token. Windows without the query
// (XP) has no elevation.
bool IsElevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const dormil::ScopedHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

// The installed program's full path: the file key formatted by the
// installer; empty when it cannot be.
std::wstring ProgramPath(MSIHANDLE install) {
  PMSIHANDLE record = MsiCreateRecord(0);  // closed at the end of the scope
  if (static_cast<MSIHANDLE>(record) == 0 ||
      MsiRecordSetStringW(record, 0, L"[#dormil.exe]") != ERROR_SUCCESS) {
    return {};
  }
  DWORD size = 0;
  wchar_t none[1] = {};
  if (MsiFormatRecordW(install, record, none, &size) != ERROR_MORE_DATA) return {};
  std::vector<wchar_t> buffer(size + 1);
  ++size;
  if (MsiFormatRecordW(install, record, buffer.data(), &size) != ERROR_SUCCESS) return {};
  return std::wstring(buffer.data(), size);
}

// Starts the program in its own folder. With `token`, as that token's user
// (CreateProcessWithTokenW); otherwise with this process's token.
bool Start(const std::wstring& program, HANDLE token) {
  const std::size_t slash = program.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  const std::wstring folder = program.substr(0, slash);
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = token != nullptr
                           ? CreateProcessWithTokenW(token, 0, program.c_str(), commandLine.data(),
                                                     0, nullptr, folder.c_str(), &startup, &process)
                           : CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                            FALSE, 0, nullptr, folder.c_str(), &startup, &process);
  if (!started) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Starts the program with the token of the user's shell (the process of the
// shell's desktop window; Wine sets none, and its desktop window belongs to
// its shell): the user's own, unelevated where the user's session is. Only a
// process of this process's user is taken (never a system process). False
// when there is no such shell or its token cannot be had.
bool StartAsShellUser(const std::wstring& program) {
  HWND shell = GetShellWindow();
  if (shell == nullptr) shell = GetDesktopWindow();
  DWORD processId = 0;
  if (shell == nullptr || GetWindowThreadProcessId(shell, &processId) == 0 || processId == 0) {
    return false;
  }
  dormil::Win32Session session;
  if (!session.IsProcessOfCurrentUser(processId)) return false;
  const dormil::ScopedHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process.valid()) return false;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw)) return false;
  const dormil::ScopedHandle shellToken(raw);
  HANDLE copy = nullptr;
  if (!DuplicateTokenEx(shellToken.get(),
                        TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                            TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                        nullptr, SecurityImpersonation, TokenPrimary, &copy)) {
    return false;
  }
  const dormil::ScopedHandle token(copy);
  return Start(program, token.get());
}

}  // namespace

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

// Starts the installed program (after InstallFinalize, when the sequence's
// condition says so). An installer that runs elevated (an administrator's
// console, a deployment tool) would give it its elevated token: the user's
// own commands would then be dropped by UIPI, the next unelevated upgrade
// could not end it, and the screensavers it starts would run elevated. So an
// elevated installer starts it as the user's shell runs, or not at all.
extern "C" __declspec(dllexport) UINT __stdcall StartDormil(MSIHANDLE install) {
  try {
    const std::wstring program = ProgramPath(install);
    if (program.empty()) return ERROR_SUCCESS;
    if (IsElevated()) {
      StartAsShellUser(program);
    } else {
      Start(program, nullptr);
    }
  } catch (...) {
    // Nothing leaves a custom action: the install is complete either way.
  }
  return ERROR_SUCCESS;
}
