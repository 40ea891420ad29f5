// What every in-memory port shares: a log of the calls made to it, and
// failures a test injects into chosen calls.
//
// Each fake logs into a log of its own unless it is given one to share with
// other fakes (ShareCallLog), so that a test sees the order of calls across
// ports. A logged call is the function's name and its key arguments, as each
// fake's header lists them (numbers decimal unless marked 0x).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "port_types.h"

namespace dormil {

struct FakeCall {
  std::string function;
  std::string args;
  bool operator==(const FakeCall&) const = default;
};

// A call log; safe to use from several threads at once.
class FakeCallLog {
 public:
  void Add(const char* function, std::string args);
  std::vector<FakeCall> Calls() const;
  // The args of every logged call of one function, in order.
  std::vector<std::string> CallsTo(const std::string& function) const;
  void Clear();
  // Stops (or resumes) logging calls, for runs of many thousand calls that
  // never read the log.
  void Keep(bool keep);
  bool Keeping() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FakeCall> calls_;
  bool keep_ = true;
};

class FakeCallRecorder {
 public:
  using Call = FakeCall;

  // Every call so far, in order. The set-up helpers of the fakes are not
  // logged.
  std::vector<Call> Calls() const { return log_->Calls(); }
  std::vector<std::string> CallsTo(const std::string& function) const {
    return log_->CallsTo(function);
  }
  void ClearCalls() { log_->Clear(); }
  void KeepCallLog(bool keep) { log_->Keep(keep); }
  // Logs this fake's calls into `log` from now on (set up before any call).
  void ShareCallLog(std::shared_ptr<FakeCallLog> log) { log_ = std::move(log); }

  // Makes calls of `function` (a method name of the fake's port) fail: the
  // nth call counted from now (1-based), or every call when nth is 0. A
  // failing call changes nothing and returns 0/false, or `error` where the
  // call returns an error code.
  void FailCall(const std::string& function, int nth = 0, long error = kErrorAccessDenied);

 protected:
  FakeCallRecorder() : log_(std::make_shared<FakeCallLog>()) {}
  ~FakeCallRecorder() = default;
  FakeCallRecorder(const FakeCallRecorder&) = delete;
  FakeCallRecorder& operator=(const FakeCallRecorder&) = delete;

  void Log(const char* function, std::string args) { log_->Add(function, std::move(args)); }
  bool Logging() const { return log_->Keeping(); }
  // Whether this call of `function` is to fail; *error (may be null) gets
  // the error to report.
  bool ShouldFail(const char* function, long* error);

 private:
  struct Injection {
    std::string function;
    int nth;  // 0 = always
    int seen = 0;
    long error;
  };

  std::shared_ptr<FakeCallLog> log_;
  std::mutex mutex_;
  std::vector<Injection> injections_;
};

}  // namespace dormil
