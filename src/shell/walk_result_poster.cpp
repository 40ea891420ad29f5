#include "walk_result_poster.h"

#include <algorithm>
#include <utility>

namespace dormil::shell {

std::uint64_t WalkResultQueue::Push(WalkResult result) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t number = next_++;
  entries_.push_back(Entry{number, std::move(result)});
  return number;
}

void WalkResultQueue::Withdraw(std::uint64_t number) {
  const std::lock_guard lock(mutex_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [number](const Entry& entry) { return entry.number == number; });
  if (found != entries_.end()) entries_.erase(found);
}

std::optional<WalkResult> WalkResultQueue::Take() {
  const std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  WalkResult result = std::move(entries_.front().result);
  entries_.pop_front();
  return result;
}

void WalkResultQueue::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}

bool WalkResultPoster::OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) {
  WalkResult result;
  result.generation = generation;
  result.paths = std::move(paths);
  return Post(std::move(result));
}

void WalkResultPoster::OnWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) {
  WalkResult result;
  result.generation = generation;
  result.done = true;
  result.complete = complete;
  result.skipped = skipped;
  Post(std::move(result));
}

bool WalkResultPoster::Post(WalkResult result) {
  const std::uint64_t number = queue_.Push(std::move(result));
  if (PostMessageA(target_, kMsgWalkResult, 0, 0)) return true;
  // No wake-up for it: it is dropped, and the walk ends incomplete. (Should
  // a wake-up from outside have taken it already, it has arrived; the walk
  // ends incomplete all the same, which never shortens the list.)
  queue_.Withdraw(number);
  return false;
}

void WalkResultPoster::Discard() {
  MSG msg;
  while (PeekMessageA(&msg, target_, kMsgWalkResult, kMsgWalkResult, PM_REMOVE)) {
  }
  queue_.Clear();
}

}  // namespace dormil::shell
