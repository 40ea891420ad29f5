// FakePower's requests and execution state. (To be written.)
#include "fake_power.h"

namespace dormil {

KernelHandle FakePower::PowerCreateRequest(const std::string&, long* error) {
  if (error != nullptr) *error = kErrorCallNotImplemented;
  return 0;
}
int FakePower::PowerSetRequest(KernelHandle, PowerRequestType) { return 0; }
int FakePower::PowerClearRequest(KernelHandle, PowerRequestType) { return 0; }
int FakePower::CloseRequest(KernelHandle) { return 0; }
std::uint32_t FakePower::SetThreadExecutionState(std::uint32_t) { return 0; }
void FakePower::RemovePowerRequests() {}
void FakePower::UserSleeps() {}
bool FakePower::RequestHeld(PowerRequestType) const { return false; }
std::size_t FakePower::OpenRequests() const { return 0; }
std::uint32_t FakePower::ExecutionState() const { return 0; }
bool FakePower::Keeps(PowerRequestType) const { return false; }

}  // namespace dormil
