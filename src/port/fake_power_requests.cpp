// FakePower's requests and execution state.
#include <cstdio>

#include "fake_names.h"
#include "fake_power.h"

namespace dormil {

using fake_names::Hex;

namespace {

// The flags SetThreadExecutionState takes (ES_AWAYMODE_REQUIRED among them);
// ES_USER_PRESENT and unknown bits are refused.
constexpr std::uint32_t kEsAwayModeRequired = 0x00000040;
constexpr std::uint32_t kEsKnown =
    kEsContinuous | kEsSystemRequired | kEsDisplayRequired | kEsAwayModeRequired;

std::string TypeText(PowerRequestType type) {
  return std::to_string(static_cast<std::uint32_t>(type));
}

bool KnownType(PowerRequestType type) {
  return type == PowerRequestType::DisplayRequired || type == PowerRequestType::SystemRequired;
}

}  // namespace

// Returns 0 on failure. The error starts as kErrorProcNotFound, which is what the caller gets once
// RemovePowerRequests has run, because ShouldFail is then not asked.
KernelHandle FakePower::PowerCreateRequest(const std::string& reason, long* error) {
  std::lock_guard lock(mutex_);
  Log("PowerCreateRequest", reason);
  long failure = kErrorProcNotFound;
  if (requestsMissing_ || ShouldFail("PowerCreateRequest", &failure)) {
    if (error != nullptr) *error = failure;
    return 0;
  }
  const KernelHandle request = nextRequest_;
  // A number is not given out again, so a closed request stays unknown to the later calls: 0x7000
  // is followed by 0x7004 even after 0x7000 is closed.
  nextRequest_ += 4;
  requests_.emplace(request, Request{reason});
  return request;
}

int FakePower::PowerSetRequest(KernelHandle request, PowerRequestType type) {
  std::lock_guard lock(mutex_);
  Log("PowerSetRequest", Hex(request) + ", " + TypeText(type));
  const auto it = requests_.find(request);
  // ShouldFail comes last, so a prepared failure is asked for only when the request is open and
  // the type known.
  if (it == requests_.end() || !KnownType(type) || ShouldFail("PowerSetRequest", nullptr)) {
    return 0;
  }
  // Two sets of one type need two clears before that type is let go; display and system are
  // counted apart.
  ++(type == PowerRequestType::DisplayRequired ? it->second.display : it->second.system);
  return 1;
}

int FakePower::PowerClearRequest(KernelHandle request, PowerRequestType type) {
  std::lock_guard lock(mutex_);
  Log("PowerClearRequest", Hex(request) + ", " + TypeText(type));
  const auto it = requests_.find(request);
  if (it == requests_.end() || !KnownType(type)) return 0;
  std::uint32_t& count =
      type == PowerRequestType::DisplayRequired ? it->second.display : it->second.system;
  // A count of zero is not taken below zero.
  if (count == 0 || ShouldFail("PowerClearRequest", nullptr)) return 0;
  --count;
  return 1;
}

int FakePower::CloseRequest(KernelHandle request) {
  std::lock_guard lock(mutex_);
  Log("CloseRequest", Hex(request));
  const auto it = requests_.find(request);
  if (it == requests_.end() || ShouldFail("CloseRequest", nullptr)) return 0;
  // The counts go with the entry, so closing a request that is still set ends its hold without any
  // clear.
  requests_.erase(it);
  return 1;
}

std::uint32_t FakePower::SetThreadExecutionState(std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(flags));
  Log("SetThreadExecutionState", text);
  if ((flags & ~kEsKnown) != 0 || ShouldFail("SetThreadExecutionState", nullptr)) return 0;
  // Read before the state changes. kEsContinuous is added so that a success with nothing held
  // differs from the 0 of a failure: the first kEsContinuous | kEsDisplayRequired returns
  // kEsContinuous, and a following kEsContinuous alone returns both flags and leaves the state 0.
  const std::uint32_t previous = kEsContinuous | executionState_;
  // Without ES_CONTINUOUS the call only resets the idle timers once.
  if ((flags & kEsContinuous) != 0) executionState_ = flags & ~kEsContinuous;
  return previous;
}

void FakePower::RemovePowerRequests() {
  std::lock_guard lock(mutex_);
  requestsMissing_ = true;
}

// The entries stay, so a later PowerClearRequest finds its count at zero and returns 0, while
// PowerSetRequest can hold again. executionState_ is not touched.
void FakePower::UserSleeps() {
  std::lock_guard lock(mutex_);
  for (auto& [handle, request] : requests_) {
    request.display = 0;
    request.system = 0;
  }
}

bool FakePower::RequestHeld(PowerRequestType type) const {
  std::lock_guard lock(mutex_);
  for (const auto& [handle, request] : requests_) {
    if ((type == PowerRequestType::DisplayRequired ? request.display : request.system) > 0) {
      return true;
    }
  }
  return false;
}

std::size_t FakePower::OpenRequests() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::uint32_t FakePower::ExecutionState() const {
  std::lock_guard lock(mutex_);
  return executionState_;
}

// Takes no lock itself: RequestHeld and ExecutionState each lock mutex_, which is not recursive,
// so locking here would block.
bool FakePower::Keeps(PowerRequestType type) const {
  const std::uint32_t flag =
      type == PowerRequestType::DisplayRequired ? kEsDisplayRequired : kEsSystemRequired;
  return RequestHeld(type) || (ExecutionState() & flag) != 0;
}

}  // namespace dormil
