// FakePower: power requests, the thread's execution state and a power plan in
// memory. Requests are counted per type as Windows counts them; the computer
// can be put to sleep by the user (UserSleeps), which ends what the requests
// hold, as Windows does. The plan's answers are set by the test; an answer not
// set fails as Windows does for a setting it does not have.
// Requests fail as Windows' do: an unknown or closed request is refused
// (ERROR_INVALID_HANDLE), a count is never taken below zero, and a failed call
// keeps nothing.
// Logged calls:
//   PowerCreateRequest "reason"   PowerSetRequest "0xrequest, type"
//   PowerClearRequest "0xrequest, type"   CloseRequest "0xrequest"
//   SetThreadExecutionState "0xflags" (eight digits)   GetSystemPowerStatus ""
//   PowerGetActiveScheme ""   PowerReadValueIndex "ac|dc, setting"
// (type: 0 display, 1 system; setting: the setting GUID's first byte, 0x)
// Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "fake_call_recorder.h"
#include "power.h"

namespace dormil {

class FakePower : public Power, public FakeCallRecorder {
 public:
  KernelHandle PowerCreateRequest(const std::string& reason, long* error) override;
  int PowerSetRequest(KernelHandle request, PowerRequestType type) override;
  int PowerClearRequest(KernelHandle request, PowerRequestType type) override;
  int CloseRequest(KernelHandle request) override;
  std::uint32_t SetThreadExecutionState(std::uint32_t flags) override;
  bool GetSystemPowerStatus(std::uint8_t* acLineStatus) override;
  long PowerGetActiveScheme(PowerGuid* scheme) override;
  long PowerReadValueIndex(bool pluggedIn, const PowerGuid& scheme, const PowerGuid& subgroup,
                           const PowerGuid& setting, std::uint32_t* value) override;

  // Set-up (not logged) -------------------------------------------------------
  // kernel32 without power requests (before Windows 7): PowerCreateRequest
  // fails with kErrorProcNotFound.
  void RemovePowerRequests();
  // The user puts the computer to sleep: every request is ended (its counts
  // go to zero; the request itself stays open).
  void UserSleeps();
  // The power source and the plan's answers.
  void SetPowerStatus(bool answers, std::uint8_t acLineStatus);
  void SetActiveScheme(long error, const PowerGuid& scheme);
  void SetValueIndex(bool pluggedIn, const PowerGuid& subgroup, const PowerGuid& setting,
                     long error, std::uint32_t value);

  // What is held now (not logged) ---------------------------------------------
  // Whether an open request has `type` set at least once.
  bool RequestHeld(PowerRequestType type) const;
  // The requests made and not closed.
  std::size_t OpenRequests() const;
  // The thread's continuous execution state (kEs* flags without
  // kEsContinuous); 0 when none is held.
  std::uint32_t ExecutionState() const;
  // Whether the display (or the system) is kept on, by a request or by the
  // execution state.
  bool Keeps(PowerRequestType type) const;

 private:
  struct Request {
    std::string reason;
    std::uint32_t display = 0;  // how often set and not cleared
    std::uint32_t system = 0;
  };
  mutable std::mutex mutex_;
  bool requestsMissing_ = false;
  KernelHandle nextRequest_ = 0x7000;
  std::map<KernelHandle, Request> requests_;
  std::uint32_t executionState_ = 0;
  bool statusAnswers_ = true;
  std::uint8_t acLineStatus_ = kAcLineOnline;
  long schemeError_ = kErrorCallNotImplemented;
  PowerGuid scheme_{};
  struct Answer {
    long error;
    std::uint32_t value;
  };
  std::map<std::tuple<bool, PowerGuid, PowerGuid>, Answer> values_;
};

}  // namespace dormil
