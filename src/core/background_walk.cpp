#include "background_walk.h"

#include <exception>
#include <utility>

namespace dormil {

BackgroundWalk::BackgroundWalk(WinPort& port, WalkListener& listener, WalkOptions options)
    : port_(port), listener_(listener), options_(options) {}

BackgroundWalk::~BackgroundWalk() { CancelWalk(); }

void BackgroundWalk::CancelWalk() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void BackgroundWalk::StartWalk(const std::string& pattern, std::uint64_t generation) {
  CancelWalk();
  thread_ = std::jthread([this, pattern, generation](std::stop_token stop) {
    bool complete = false;
    try {
      complete = WalkScreenSavers(port_, pattern, true, options_, stop,
                                  [this, generation](std::vector<std::string>&& paths) {
                                    listener_.OnWalkBatch(generation, std::move(paths));
                                  });
    } catch (...) {
      // Nothing of the walk reaches the user; the list lacks what it missed.
      complete = false;
    }
    listener_.OnWalkDone(generation, complete);
  });
}

}  // namespace dormil
