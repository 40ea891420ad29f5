// The owner of background walks: one walk at a time, superseded or cancelled
// walks end before anything of the next one is reported, and nothing is left
// running or open. Runs under ThreadSanitizer too.
#include "background_walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "discovery.h"
#include "fake_port.h"

namespace dormil {
namespace {

// Records what the walk reports, from whatever thread, and lets the test
// wait for a walk's end.
class RecordingListener : public WalkListener {
 public:
  struct Event {
    std::uint64_t generation;
    bool done;
    bool complete;
    std::vector<std::string> paths;
  };

  void OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) override {
    std::lock_guard lock(mutex_);
    events_.push_back({generation, false, false, std::move(paths)});
  }
  void OnWalkDone(std::uint64_t generation, bool complete) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({generation, true, complete, {}});
    }
    changed_.notify_all();
  }

  bool WaitForEnd(std::uint64_t generation) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const Event& event : events_) {
        if (event.generation == generation && event.done) return true;
      }
      return false;
    });
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

void AddTree(FakePort& port, int directories) {
  for (int d = 0; d < directories; ++d) {
    const std::string dir = "C:\\T\\d" + std::to_string(d % 10) + "\\e" + std::to_string(d);
    port.AddFile(dir + "\\s" + std::to_string(d) + ".scr");
    port.AddFile(dir + "\\x.dll");
  }
}

std::vector<std::string> Reference(FakePort& port) {
  std::vector<std::string> found;
  FindScreenSavers(port, "C:\\T\\*.scr", true,
                   [&](const std::string& path) { found.push_back(path); });
  return found;
}

std::vector<std::string> PathsOf(const std::vector<RecordingListener::Event>& events,
                                 std::uint64_t generation) {
  std::vector<std::string> paths;
  for (const auto& event : events) {
    if (event.generation == generation)
      paths.insert(paths.end(), event.paths.begin(), event.paths.end());
  }
  return paths;
}

TEST(BackgroundWalk, WalksAndReportsItsEndOnce) {
  FakePort port;
  AddTree(port, 200);
  const std::vector<std::string> expected = Reference(port);
  RecordingListener listener;
  BackgroundWalk walks(port, listener, WalkOptions{4, 16});
  walks.StartWalk("C:\\T\\*.scr", 7);
  ASSERT_TRUE(listener.WaitForEnd(7));
  walks.CancelWalk();  // has ended already: nothing more happens
  const auto events = listener.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().done);
  EXPECT_TRUE(events.back().complete);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_FALSE(events[i].done);
  EXPECT_EQ(PathsOf(events, 7), expected);
  EXPECT_EQ(port.OpenFindCount(), 0);
}

TEST(BackgroundWalk, NewWalkEndsTheOneUnderWayFirst) {
  FakePort port;
  AddTree(port, 600);
  const std::vector<std::string> expected = Reference(port);
  RecordingListener listener;
  BackgroundWalk walks(port, listener, WalkOptions{3, 8});
  walks.StartWalk("C:\\T\\*.scr", 1);
  walks.StartWalk("C:\\T\\*.scr", 2);
  ASSERT_TRUE(listener.WaitForEnd(2));
  const auto events = listener.Events();
  // Everything of walk 1, its end included, comes before anything of walk 2.
  std::size_t firstOfSecond = events.size();
  int endsOfFirst = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].generation == 2 && firstOfSecond == events.size()) firstOfSecond = i;
    if (events[i].generation == 1) {
      EXPECT_LT(i, firstOfSecond);
      if (events[i].done) ++endsOfFirst;
    }
  }
  EXPECT_EQ(endsOfFirst, 1);
  EXPECT_EQ(PathsOf(events, 2), expected);
  EXPECT_EQ(port.OpenFindCount(), 0);
}

TEST(BackgroundWalk, EndingDuringAWalkWaitsForItsThreads) {
  FakePort port;
  AddTree(port, 2000);
  RecordingListener listener;
  {
    BackgroundWalk walks(port, listener, WalkOptions{4, 8});
    walks.StartWalk("C:\\T\\*.scr", 1);
  }
  // Gone: every thread has ended, every search is closed, and the walk
  // reported its end exactly once, as the last thing.
  EXPECT_EQ(port.OpenFindCount(), 0);
  const auto events = listener.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().done);
  int ends = 0;
  for (const auto& event : events) ends += event.done ? 1 : 0;
  EXPECT_EQ(ends, 1);

  BackgroundWalk idle(port, listener, WalkOptions{});
  idle.CancelWalk();  // nothing under way: harmless
}

}  // namespace
}  // namespace dormil
