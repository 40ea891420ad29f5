// A deadline for a test that could hang: when the guarded scope has not ended
// within the limit, the watchdog acts (stops a walk, or ends the test program
// with a failure), so that a hang fails the run instead of stalling it.
//
// A plain std::condition_variable: winpthreads hangs on a
// condition_variable_any waiting with a stop token.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace dormil {

class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds limit, std::function<void()> onTimeout)
      : thread_([this, limit, onTimeout = std::move(onTimeout)] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) onTimeout();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Ends the test program with a failure: a thread that hangs cannot be
  // joined, so nothing after it could run anyway.
  static std::function<void()> FailTheRun(const char* what) {
    return [what] {
      std::fprintf(stderr, "watchdog: %s did not end in time\n", what);
      std::fflush(stderr);
      std::_Exit(3);
    };
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: it uses the members above
};

}  // namespace dormil
