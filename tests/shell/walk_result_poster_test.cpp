// The walk's results on their way to the window: threads push into the
// window's queue and post wake-ups that carry nothing; the window's thread
// takes one result per wake-up. Checked on the real Windows API (under Wine
// with winpthreads): every result arrives once, in each walk's order, a
// wake-up the program did not post takes nothing that was not due, and a
// result whose wake-up cannot be posted is withdrawn.
#include "walk_result_poster.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace dormil::shell {
namespace {

// A message-only window: the wake-ups' target.
class Target {
 public:
  Target()
      : window_(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr)) {}
  ~Target() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  HWND get() const { return window_; }

  // Takes the wake-ups waiting now; how many.
  std::size_t DrainWakeUps() {
    std::size_t count = 0;
    MSG msg;
    while (PeekMessageA(&msg, window_, kMsgWalkResult, kMsgWalkResult, PM_REMOVE)) ++count;
    return count;
  }

 private:
  HWND window_;
};

std::vector<std::string> One(const std::string& path) { return {path}; }

TEST(WalkResultPoster, ResultsFromManyThreadsArriveOnceInEachWalksOrder) {
  Target target;
  ASSERT_NE(target.get(), nullptr);
  WalkResultPoster poster(target.get());
  constexpr std::uint64_t kThreads = 4;
  constexpr int kBatches = 500;
  std::vector<std::thread> walks;
  for (std::uint64_t walk = 0; walk < kThreads; ++walk) {
    walks.emplace_back([&poster, walk] {
      for (int i = 0; i < kBatches; ++i) {
        ASSERT_TRUE(poster.OnWalkBatch(walk, One(std::to_string(i))));
      }
      poster.OnWalkDone(walk, true, 0);
    });
  }
  // The window's thread takes one result per wake-up while the walks push.
  std::vector<int> next(kThreads, 0);
  std::vector<bool> done(kThreads, false);
  std::size_t wakeUps = 0;
  std::size_t taken = 0;
  const std::size_t expected = kThreads * (kBatches + 1);
  const auto takeOne = [&] {
    auto result = poster.Take();
    ASSERT_TRUE(result.has_value()) << "a wake-up of the program's own found the queue empty";
    ++taken;
    ASSERT_LT(result->generation, kThreads);
    const auto walk = static_cast<std::size_t>(result->generation);
    ASSERT_FALSE(done[walk]) << "a result after its walk's end";
    if (result->done) {
      EXPECT_TRUE(result->complete);
      EXPECT_EQ(next[walk], kBatches);
      done[walk] = true;
      return;
    }
    ASSERT_EQ(result->paths, One(std::to_string(next[walk]))) << "walk " << walk;
    ++next[walk];
  };
  while (taken < expected) {
    MSG msg;
    if (GetMessageA(&msg, target.get(), kMsgWalkResult, kMsgWalkResult) <= 0) break;
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
    ++wakeUps;
    takeOne();
    if (HasFatalFailure()) break;
  }
  for (std::thread& walk : walks) walk.join();
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(wakeUps, expected);
  EXPECT_FALSE(poster.Take().has_value());
  EXPECT_EQ(target.DrainWakeUps(), 0u);
}

TEST(WalkResultPoster, WakeUpsFromOutsideTakeNothingThatWasNotDue) {
  Target target;
  ASSERT_NE(target.get(), nullptr);
  WalkResultPoster poster(target.get());
  // A stray wake-up with a pointer-like lParam, the queue empty: nothing.
  ASSERT_TRUE(PostMessageA(target.get(), kMsgWalkResult, 7, static_cast<LPARAM>(0x12345678)));
  EXPECT_EQ(target.DrainWakeUps(), 1u);
  EXPECT_FALSE(poster.Take().has_value());

  // Two results queued, three more wake-ups from outside: the results come
  // in order, then nothing.
  ASSERT_TRUE(poster.OnWalkBatch(1, One("a")));
  poster.OnWalkDone(1, false, 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessageA(target.get(), kMsgWalkResult, 0, 0));
  EXPECT_EQ(target.DrainWakeUps(), 5u);
  auto first = poster.Take();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->paths, One("a"));
  auto second = poster.Take();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->done);
  EXPECT_FALSE(second->complete);
  EXPECT_FALSE(poster.Take().has_value());
}

TEST(WalkResultPoster, AResultWhoseWakeUpCannotBePostedIsWithdrawn) {
  HWND gone = nullptr;
  {
    Target target;
    gone = target.get();
  }
  WalkResultPoster poster(gone);
  EXPECT_FALSE(poster.OnWalkBatch(3, One("lost")));
  poster.OnWalkDone(3, true, 0);
  EXPECT_FALSE(poster.Take().has_value());
}

TEST(WalkResultPoster, DiscardDropsTheQueueAndItsWakeUps) {
  Target target;
  ASSERT_NE(target.get(), nullptr);
  WalkResultPoster poster(target.get());
  ASSERT_TRUE(poster.OnWalkBatch(1, One("a")));
  poster.OnWalkDone(1, true, 0);
  poster.Discard();
  EXPECT_FALSE(poster.Take().has_value());
  EXPECT_EQ(target.DrainWakeUps(), 0u);
}

}  // namespace
}  // namespace dormil::shell
