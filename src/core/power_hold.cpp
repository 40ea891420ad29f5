#include "power_hold.h"

namespace dormil {

void PowerHold::Hold(const std::string& reason) {
  if (wanted_ && reason == reason_) {
    Apply();
    return;
  }
  reason_ = reason;
  wanted_ = true;
  // The old request holds until the new one does.
  const KernelHandle old = request_;
  request_ = 0;
  displaySet_ = false;
  systemSet_ = false;
  noRequest_ = false;
  Apply();
  if (old != 0) power_.CloseRequest(old);
}

void PowerHold::Release() {
  wanted_ = false;
  lockAsked_ = false;
  Apply();
}

void PowerHold::OnSessionLocked() {
  locked_ = true;
  lockAsked_ = false;
  if (wanted_) Apply();
}

void PowerHold::OnSessionUnlocked() {
  locked_ = false;
  lockAsked_ = false;
  if (wanted_) Apply();
}

void PowerHold::BeforeLock() {
  if (!wanted_) return;
  lockAsked_ = true;
  Apply();
}

void PowerHold::LockRefused() {
  if (!lockAsked_) return;
  lockAsked_ = false;
  Apply();
}

void PowerHold::OnResumed() {
  // Asleep, Windows ended what the request held, and may have counted it
  // down: a request of its own, rather than setting the old one again, holds
  // exactly once.
  if (!wanted_) return;
  wanted_ = false;
  Hold(std::string(reason_));
}

bool PowerHold::KeepsDisplay() const {
  return (request_ != 0 && displaySet_) || (executionState_ & kEsDisplayRequired) != 0;
}

void PowerHold::Apply() {
  if (!wanted_) {
    CloseRequest();
    SetExecutionState(kEsContinuous);
    return;
  }
  const bool display = !locked_ && !lockAsked_;
  if (request_ == 0 && !noRequest_) {
    request_ = power_.PowerCreateRequest(reason_, nullptr);
    noRequest_ = request_ == 0;
  }
  if (request_ != 0) {
    bool taken = true;
    if (!systemSet_) {
      systemSet_ = power_.PowerSetRequest(request_, PowerRequestType::SystemRequired) != 0;
      taken = systemSet_;
    }
    if (taken && display && !displaySet_) {
      displaySet_ = power_.PowerSetRequest(request_, PowerRequestType::DisplayRequired) != 0;
      taken = displaySet_;
    }
    if (taken && !display && displaySet_) {
      taken = power_.PowerClearRequest(request_, PowerRequestType::DisplayRequired) != 0;
      if (taken) displaySet_ = false;
    }
    if (taken) {
      SetExecutionState(kEsContinuous);  // what held it before the request, if anything
      return;
    }
    // A request that holds only part of it (or keeps the display on over
    // the lock screen) is no hold: the execution state takes its place.
    CloseRequest();
    noRequest_ = true;
  }
  SetExecutionState(kEsContinuous | kEsSystemRequired | (display ? kEsDisplayRequired : 0));
}

void PowerHold::CloseRequest() {
  if (request_ != 0) power_.CloseRequest(request_);
  request_ = 0;
  displaySet_ = false;
  systemSet_ = false;
}

void PowerHold::SetExecutionState(std::uint32_t flags) {
  const std::uint32_t held = flags & ~kEsContinuous;
  if (held == executionState_) return;
  if (power_.SetThreadExecutionState(flags) != 0) executionState_ = held;
}

}  // namespace dormil
