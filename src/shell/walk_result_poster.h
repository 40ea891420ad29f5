// Hands what a background walk finds to the window's thread: every batch, and
// the walk's end, travel as one posted message each, carrying a heap object
// the window takes ownership of. Nothing is shared between the threads but the
// message queue.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "background_walk.h"

namespace dormil::shell {

// The message the window receives; lParam is a WalkResult* it must adopt
// (TakeWalkResult), wParam is unused.
inline constexpr UINT kMsgWalkResult = WM_APP + 20;

struct WalkResult {
  std::uint64_t generation = 0;
  std::vector<std::string> paths;  // a batch, in order
  bool done = false;               // the walk's end, with no paths
  bool complete = false;           // with done: whether it walked the whole tree
  std::size_t skipped = 0;         // with done: what it could not list
};

class WalkResultPoster final : public WalkListener {
 public:
  explicit WalkResultPoster(HWND target) : target_(target) {}

  // False when the message could not be posted (a full queue, a window
  // gone): the batch is freed and the walk ends incomplete.
  bool OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) override;
  void OnWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) override;

 private:
  bool Post(std::unique_ptr<WalkResult> result);

  const HWND target_;
};

// Adopts the object a kMsgWalkResult message carries.
inline std::unique_ptr<WalkResult> TakeWalkResult(LPARAM lParam) {
  return std::unique_ptr<WalkResult>(reinterpret_cast<WalkResult*>(lParam));
}

// Frees the results still queued for the window (after the walk has ended,
// before the window goes: a destroyed window's messages are dropped unread).
void DiscardQueuedWalkResults(HWND target);

}  // namespace dormil::shell
