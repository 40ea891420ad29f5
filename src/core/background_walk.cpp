#include "background_walk.h"

#include <utility>

namespace dormil {

namespace {

// Thrown through the walk when the listener could not take a batch.
struct BatchNotDelivered {};

}  // namespace

BackgroundWalk::BackgroundWalk(FileSystem& port, WalkListener& listener, WalkOptions options)
    : port_(port), listener_(listener), options_([options] {
        WalkOptions withStack = options;
        withStack.threadStackBytes = kThreadStackBytes;
        return withStack;
      }()) {}

BackgroundWalk::~BackgroundWalk() {
  CancelWalk();
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] {
    for (const Walk& walk : walks_) {
      if (!walk.ended) return false;
    }
    return true;
  });
  lock.unlock();
  JoinEnded();
}

void BackgroundWalk::CancelWalk() {
  for (Walk& walk : walks_) walk.stop.request_stop();
  JoinEnded();
}

void BackgroundWalk::JoinEnded() {
  for (auto it = walks_.begin(); it != walks_.end();) {
    bool ended = false;
    {
      std::lock_guard lock(mutex_);
      ended = it->ended;
    }
    if (ended) {
      it->thread.Join();  // it has returned from Run: nothing is left to wait for
      it = walks_.erase(it);
    } else {
      ++it;
    }
  }
}

bool BackgroundWalk::WaitForWalks(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const bool allEnded = ended_.wait_for(lock, limit, [this] {
    for (const Walk& walk : walks_) {
      if (!walk.ended) return false;
    }
    return true;
  });
  lock.unlock();
  JoinEnded();
  return allEnded;
}

std::size_t BackgroundWalk::WalkThreads() {
  JoinEnded();
  return walks_.size();
}

void BackgroundWalk::StartWalk(const std::string& pattern, std::uint64_t generation) {
  CancelWalk();
  Walk& walk = walks_.emplace_back();
  try {
    walk.thread = SmallThread(
        kThreadStackBytes, [this, &walk, pattern, generation] { Run(walk, pattern, generation); });
  } catch (...) {
    walks_.pop_back();
    throw;
  }
}

void BackgroundWalk::Run(Walk& walk, const std::string& pattern, std::uint64_t generation) {
  // Nothing leaves this thread: an exception here would end the process.
  bool complete = false;
  try {
    complete = WalkScreenSavers(port_, pattern, true, options_, walk.stop.get_token(),
                                [this, generation](std::vector<std::string>&& paths) {
                                  if (!listener_.OnWalkBatch(generation, std::move(paths))) {
                                    throw BatchNotDelivered{};
                                  }
                                });
  } catch (...) {
    // Nothing of the walk reaches the user; the list lacks what it missed.
    complete = false;
  }
  try {
    listener_.OnWalkDone(generation, complete);
  } catch (...) {
    // The receiver never learns this walk ended; it does not count on it.
  }
  {
    std::lock_guard lock(mutex_);
    walk.ended = true;
    ended_.notify_all();  // under the lock: the owner may go as soon as it sees the mark
  }
}

}  // namespace dormil
