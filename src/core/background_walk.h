// The one owner of background discovery: at most one walk at a time, on a
// thread of its own (with its reader threads). A new walk cancels the one
// before and waits for its threads; so does destruction. Results go to a
// listener, on the walk's thread, tagged with the generation the walk was
// started with, so that the receiver can tell a superseded walk's results.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "discovery.h"
#include "port.h"

namespace dormil {

class WalkListener {
 public:
  virtual ~WalkListener() = default;
  // Called on the walk's thread.
  virtual void OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) = 0;
  // The last call of a walk: complete is false when it was cancelled.
  virtual void OnWalkDone(std::uint64_t generation, bool complete) = 0;
};

// What the window's logic asks of whoever runs its walks.
class WalkScheduler {
 public:
  virtual ~WalkScheduler() = default;
  // Starts walking pattern (recursively), superseding any walk under way.
  virtual void StartWalk(const std::string& pattern, std::uint64_t generation) = 0;
  // Cancels the walk under way, if any, and returns once its threads ended.
  virtual void CancelWalk() = 0;
};

class BackgroundWalk final : public WalkScheduler {
 public:
  // The port must be safe to call from several threads.
  BackgroundWalk(WinPort& port, WalkListener& listener, WalkOptions options);
  ~BackgroundWalk() override;
  BackgroundWalk(const BackgroundWalk&) = delete;
  BackgroundWalk& operator=(const BackgroundWalk&) = delete;

  void StartWalk(const std::string& pattern, std::uint64_t generation) override;
  void CancelWalk() override;

 private:
  WinPort& port_;
  WalkListener& listener_;
  const WalkOptions options_;
  std::jthread thread_;
};

}  // namespace dormil
