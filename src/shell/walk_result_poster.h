// Hands what a background walk finds to the window's thread: every batch, and
// the walk's end, go into a queue the window owns, and a posted message wakes
// the window to take the oldest one. The message carries nothing: a message
// of the same number that the program did not post finds the queue empty or
// takes a result early, in order, and does nothing else.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "background_walk.h"

namespace dormil::shell {

// The message that wakes the window; wParam and lParam are not used.
inline constexpr UINT kMsgWalkResult = WM_APP + 20;

struct WalkResult {
  std::uint64_t generation = 0;
  std::vector<std::string> paths;  // a batch, in order
  bool done = false;               // the walk's end, with no paths
  bool complete = false;           // with done: whether it walked the whole tree
  std::size_t skipped = 0;         // with done: what it could not list
};

// The walks' results, oldest first. Any thread may push; the window's thread
// takes them.
class WalkResultQueue {
 public:
  // Returns the result's number, by which a push whose wake-up could not be
  // posted takes it back.
  std::uint64_t Push(WalkResult result);
  // Takes back the result of that number, if it is still queued.
  void Withdraw(std::uint64_t number);
  // The oldest result; none when the queue is empty.
  std::optional<WalkResult> Take();
  void Clear();

 private:
  struct Entry {
    std::uint64_t number;
    WalkResult result;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;
  std::uint64_t next_ = 0;
};

class WalkResultPoster final : public WalkListener {
 public:
  explicit WalkResultPoster(HWND target) : target_(target) {}

  // False when the window could not be woken (a full queue, a window gone):
  // the batch is dropped and the walk ends incomplete.
  bool OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) override;
  void OnWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) override;

  // On the window's thread, for each kMsgWalkResult: the oldest result, if
  // any.
  std::optional<WalkResult> Take() { return queue_.Take(); }
  // Drops the results still queued and their wake-ups (after the walk has
  // ended, before the window goes).
  void Discard();

 private:
  bool Post(WalkResult result);

  const HWND target_;
  WalkResultQueue queue_;
};

}  // namespace dormil::shell
