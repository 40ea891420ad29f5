/*
 * Keeps calls as name and argument text under the log's lock, and decides under the recorder's
 * separate lock whether a call is to fail.
 */
#include "fake_call_recorder.h"

#include <utility>

namespace dormil {

void FakeCallLog::Add(const char* function, std::string args) {
  std::lock_guard lock(mutex_);
  // Calls made while keeping is off are lost for good; those logged before stay.
  if (keep_) calls_.push_back(FakeCall{function, std::move(args)});
}

std::vector<FakeCall> FakeCallLog::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeCallLog::CallsTo(const std::string& function) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const FakeCall& call : calls_) {
    if (call.function == function) out.push_back(call.args);
  }
  return out;
}

void FakeCallLog::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void FakeCallLog::Keep(bool keep) {
  std::lock_guard lock(mutex_);
  keep_ = keep;
}

bool FakeCallLog::Keeping() const {
  std::lock_guard lock(mutex_);
  return keep_;
}

void FakeCallRecorder::FailCall(const std::string& function, int nth, long error) {
  std::lock_guard lock(mutex_);
  injections_.push_back(Injection{function, nth, 0, error});
}

bool FakeCallRecorder::ShouldFail(const char* function, long* error) {
  std::lock_guard lock(mutex_);
  bool fail = false;
  // No early exit: each injection for this function must count the call. With nth 1 and nth 2 both
  // set, calls 1 and 2 fail and call 3 passes. If several match, the last one's error is reported.
  for (Injection& injection : injections_) {
    if (injection.function != function) continue;
    ++injection.seen;
    if (injection.nth == 0 || injection.seen == injection.nth) {
      fail = true;
      if (error != nullptr) *error = injection.error;
    }
  }
  return fail;
}

}  // namespace dormil
