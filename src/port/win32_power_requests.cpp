// Win32Power's requests and execution state. The power requests came with
// Windows 7: they are looked up in kernel32 at run time, so that the program
// still starts where they are missing (and the caller falls back to the
// thread's execution state).
#include <string>

#include "win32_power.h"
#include "win32_system_library.h"

namespace dormil {
namespace {

// From <winnt.h>, for every target version.
constexpr ULONG kPowerRequestContextVersion = 0;       // POWER_REQUEST_CONTEXT_VERSION
constexpr DWORD kPowerRequestContextSimpleString = 1;  // POWER_REQUEST_CONTEXT_SIMPLE_STRING

// REASON_CONTEXT with its simple string, as kernel32 reads it.
struct ReasonContext {
  ULONG version;
  DWORD flags;
  union {
    struct {
      HMODULE localizedReasonModule;
      ULONG localizedReasonId;
      ULONG reasonStringCount;
      LPWSTR* reasonStrings;
    } detailed;
    LPWSTR simpleReasonString;
  } reason;
};
static_assert(sizeof(ReasonContext) == sizeof(REASON_CONTEXT));

using CreateFunction = HANDLE(WINAPI*)(ReasonContext*);
using SetFunction = BOOL(WINAPI*)(HANDLE, int);

template <typename Function>
Function Kernel32(const char* name) {
  // kernel32 is in every process and never unloaded.
  return FindFunction<Function>(GetModuleHandleA("kernel32.dll"), name);
}

HANDLE HandleOf(KernelHandle request) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request));
}

// The ANSI text as UTF-16 (empty when the code page cannot convert it).
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

int SetOrClear(const char* name, KernelHandle request, PowerRequestType type) {
  const auto function = Kernel32<SetFunction>(name);
  if (function == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  return function(HandleOf(request), static_cast<int>(type)) != FALSE ? 1 : 0;
}

}  // namespace

KernelHandle Win32Power::PowerCreateRequest(const std::string& reason, long* error) {
  const auto create = Kernel32<CreateFunction>("PowerCreateRequest");
  if (create == nullptr) {
    if (error != nullptr) *error = kErrorProcNotFound;
    return 0;
  }
  // The string is read during the call only.
  std::wstring text = Wide(reason);
  ReasonContext context{};
  context.version = kPowerRequestContextVersion;
  context.flags = kPowerRequestContextSimpleString;
  context.reason.simpleReasonString = text.data();
  HANDLE request = create(&context);
  if (request == INVALID_HANDLE_VALUE || request == nullptr) {
    if (error != nullptr) *error = static_cast<long>(GetLastError());
    return 0;
  }
  return static_cast<KernelHandle>(reinterpret_cast<std::uintptr_t>(request));
}

int Win32Power::PowerSetRequest(KernelHandle request, PowerRequestType type) {
  return SetOrClear("PowerSetRequest", request, type);
}

int Win32Power::PowerClearRequest(KernelHandle request, PowerRequestType type) {
  return SetOrClear("PowerClearRequest", request, type);
}

int Win32Power::CloseRequest(KernelHandle request) {
  return CloseHandle(HandleOf(request)) != FALSE ? 1 : 0;
}

std::uint32_t Win32Power::SetThreadExecutionState(std::uint32_t flags) {
  return static_cast<std::uint32_t>(::SetThreadExecutionState(flags));
}

}  // namespace dormil
