// Win32Power's requests and execution state. (To be written.)
#include "win32_power.h"

namespace dormil {

KernelHandle Win32Power::PowerCreateRequest(const std::string&, long* error) {
  if (error != nullptr) *error = kErrorCallNotImplemented;
  return 0;
}
int Win32Power::PowerSetRequest(KernelHandle, PowerRequestType) { return 0; }
int Win32Power::PowerClearRequest(KernelHandle, PowerRequestType) { return 0; }
int Win32Power::CloseRequest(KernelHandle) { return 0; }
std::uint32_t Win32Power::SetThreadExecutionState(std::uint32_t) { return 0; }

}  // namespace dormil
