#include "walk_result_poster.h"

#include <utility>

namespace dormil::shell {

bool WalkResultPoster::OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) {
  auto result = std::make_unique<WalkResult>();
  result->generation = generation;
  result->paths = std::move(paths);
  return Post(std::move(result));
}

void WalkResultPoster::OnWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) {
  auto result = std::make_unique<WalkResult>();
  result->generation = generation;
  result->done = true;
  result->complete = complete;
  result->skipped = skipped;
  Post(std::move(result));
}

bool WalkResultPoster::Post(std::unique_ptr<WalkResult> result) {
  if (!PostMessageA(target_, kMsgWalkResult, 0, reinterpret_cast<LPARAM>(result.get()))) {
    return false;
  }
  result.release();  // the window owns it now
  return true;
}

void DiscardQueuedWalkResults(HWND target) {
  MSG msg;
  while (PeekMessageA(&msg, target, kMsgWalkResult, kMsgWalkResult, PM_REMOVE)) {
    TakeWalkResult(msg.lParam);
  }
}

}  // namespace dormil::shell
