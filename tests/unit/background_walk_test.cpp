// The owner of background walks: a cancel or a new walk never waits for the
// walk under way, a superseded walk reports its end once, a result that cannot
// be delivered makes the walk incomplete, and nothing is left running or open
// once the owner has waited for its walks. Runs under ThreadSanitizer, and on
// winpthreads under Wine.
#include "background_walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "discovery.h"
#include "fake_file_system.h"
#include "fake_ports.h"
#include "tform1.h"
#include "watchdog.h"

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
    std::size_t skipped = 0;  // with done
  };

  bool OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) override {
    std::lock_guard lock(mutex_);
    events_.push_back({generation, false, false, std::move(paths)});
    return true;
  }
  void OnWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({generation, true, complete, {}, skipped});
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

void AddTree(FakeFileSystem& port, int directories) {
  for (int d = 0; d < directories; ++d) {
    const std::string dir = "C:\\T\\d" + std::to_string(d % 10) + "\\e" + std::to_string(d);
    port.AddFile(dir + "\\s" + std::to_string(d) + ".scr");
    port.AddFile(dir + "\\x.dll");
  }
}

std::vector<std::string> Reference(FakeFileSystem& port) {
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
  FakeFileSystem port;
  AddTree(port, 200);
  // Two screensavers whose names the code page cannot hold, without 8.3 names:
  // counted in the end's report.
  port.AddFile("C:\\T\\d1\\\xCE\xA9.scr");
  port.SetUnicodeName("C:\\T\\d1\\\xCE\xA9.scr", "");
  port.AddFile("C:\\T\\d7\\\xCE\xA9\\x.scr");
  port.SetUnicodeName("C:\\T\\d7\\\xCE\xA9", "");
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
  EXPECT_EQ(events.back().skipped, 2u);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_FALSE(events[i].done);
  EXPECT_EQ(PathsOf(events, 7), expected);
  EXPECT_EQ(port.OpenFindCount(), 0);
}

TEST(BackgroundWalk, NewWalkSupersedesTheOneUnderWay) {
  FakeFileSystem port;
  AddTree(port, 600);
  const std::vector<std::string> expected = Reference(port);
  RecordingListener listener;
  BackgroundWalk walks(port, listener, WalkOptions{3, 8});
  walks.StartWalk("C:\\T\\*.scr", 1);
  walks.StartWalk("C:\\T\\*.scr", 2);
  ASSERT_TRUE(listener.WaitForEnd(2));
  ASSERT_TRUE(walks.WaitForWalks(std::chrono::seconds(60)));
  EXPECT_EQ(walks.WalkThreads(), 0u);
  const auto events = listener.Events();
  int endsOfFirst = 0;
  for (const auto& event : events) endsOfFirst += event.generation == 1 && event.done ? 1 : 0;
  EXPECT_EQ(endsOfFirst, 1);
  EXPECT_EQ(PathsOf(events, 2), expected);
  EXPECT_EQ(port.OpenFindCount(), 0);
}

// A port whose read of one directory blocks until the test releases it, as a
// cold disk or a network path that does not answer.
class BlockingPort : public FakeFileSystem {
 public:
  explicit BlockingPort(std::string blocked) : blocked_(std::move(blocked)) {}

  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override {
    if (pattern.rfind(blocked_, 0) == 0) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return FakeFileSystem::FindFirstFileA(pattern, data);
  }
  void WaitUntilBlocked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  const std::string blocked_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// The caller's thread never waits for a read: cancelling, starting anew and a
// bounded wait all return while the read still blocks. Had any of them waited
// for it, the test would stall (it releases the read only afterwards) and the
// watchdog would fail the run.
TEST(BackgroundWalk, CancelAndNewWalkDoNotWaitForABlockedRead) {
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    FakeFileSystem plain;
    AddTree(plain, 40);
    const std::vector<std::string> expected = Reference(plain);
    BlockingPort port("C:\\T\\d3\\");
    AddTree(port, 40);
    RecordingListener listener;
    {
      BackgroundWalk walks(port, listener, WalkOptions{threads, 4});
      const Watchdog watchdog(std::chrono::seconds(60),
                              Watchdog::FailTheRun("a cancel or a new walk"));
      walks.StartWalk("C:\\T\\*.scr", 1);
      port.WaitUntilBlocked();
      walks.CancelWalk();
      EXPECT_EQ(walks.WalkThreads(), 1u);  // still in its read
      EXPECT_FALSE(walks.WaitForWalks(std::chrono::milliseconds(20)));
      walks.StartWalk("C:\\X\\*.scr", 2);  // elsewhere: not blocked
      ASSERT_TRUE(listener.WaitForEnd(2));
      port.Release();
      ASSERT_TRUE(walks.WaitForWalks(std::chrono::seconds(60)));
      EXPECT_EQ(walks.WalkThreads(), 0u);
    }
    const auto events = listener.Events();
    int ends = 0;
    for (const auto& event : events) {
      if (event.generation == 1 && event.done) {
        ++ends;
        EXPECT_FALSE(event.complete);
      }
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(port.OpenFindCount(), 0);

    // The same port, released, walks to the end.
    RecordingListener again;
    BackgroundWalk walks(port, again, WalkOptions{threads, 4});
    walks.StartWalk("C:\\T\\*.scr", 3);
    ASSERT_TRUE(again.WaitForEnd(3));
    EXPECT_EQ(PathsOf(again.Events(), 3), expected);
  }
}

// The window's side, as the shell has it: results travel through a queue the
// test reads on its own thread, as the window reads its messages, into the
// list model. The queue can refuse one post, as a full message queue does.
class LossyQueue : public WalkListener {
 public:
  struct Message {
    std::uint64_t generation;
    std::optional<bool> done;  // the end, and whether complete
    std::vector<std::string> paths;
    std::size_t skipped = 0;  // with done
  };
  // Refuses the n-th batch (1-based; 0: none), or the end message.
  void Refuse(int batch, bool done) {
    std::lock_guard lock(mutex_);
    refuseBatch_ = batch;
    refuseDone_ = done;
    batches_ = 0;
  }
  int Batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }

  bool OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) override {
    std::lock_guard lock(mutex_);
    if (++batches_ == refuseBatch_) return false;
    queue_.push_back({generation, std::nullopt, std::move(paths)});
    return true;
  }
  void OnWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) override {
    std::lock_guard lock(mutex_);
    if (!refuseDone_) queue_.push_back({generation, complete, {}, skipped});
  }
  // Hands every queued message to the list model.
  void DeliverTo(TForm1& form) {
    std::deque<Message> messages;
    {
      std::lock_guard lock(mutex_);
      messages.swap(queue_);
    }
    for (Message& message : messages) {
      if (message.done) {
        form.OnScreenSaverWalkDone(message.generation, *message.done, message.skipped);
      } else {
        form.OnScreenSaverBatch(message.generation, std::move(message.paths));
      }
    }
  }

 private:
  std::mutex mutex_;
  std::deque<Message> queue_;
  int refuseBatch_ = 0;
  bool refuseDone_ = false;
  int batches_ = 0;
};

// A list view: its rows, and nothing else.
class RowsView : public FormView {
 public:
  std::vector<std::string> rows;
  std::string GetText(Control) override { return ""; }
  void SetText(Control, const std::string&) override {}
  void ClearList() override { rows.clear(); }
  void AppendListItem(const std::string& caption) override { rows.push_back(caption); }
  void InsertListItem(std::size_t index, const std::string& caption) override {
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), caption);
  }
  void DeleteListItem(std::size_t index) override {
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
  }
  bool IsEditingListItem() override { return false; }
  bool SelectedListItem(std::string*) override { return false; }
  void SetDisableMenuCaption(const std::string&) override {}
  void SetTrayPicture(int) override {}
  void RefreshTrayIcon() override {}
  void SetTrayHint(const std::string&) override {}
  void ShowTrayNotice(const std::string&) override {}
  void EnableCommand(Command, bool) override {}
  void ShowMainWindow() override {}
  void HideMainWindow() override {}
  void Terminate() override {}
  void ShowMessage(const std::string&) override {}
  void ShowErrorBox(const std::string&) override {}
};

// A batch or an end that cannot be posted leaves a complete list as it was
// (no row of a screensaver that exists is deleted) and not complete; the next
// opening walks again and puts it right.
TEST(BackgroundWalk, AResultThatCannotBePostedDeletesNoRow) {
  struct Case {
    const char* name;
    int refuseBatch;  // 1-based; -1: the last one
    bool refuseDone;
  };
  const Case cases[] = {{"first batch", 1, false}, {"last batch", -1, false}, {"the end", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePorts windows;
    FakeFileSystem& port = windows.files;
    port.SetWindowsDirectory("C:\\T");
    AddTree(port, 100);
    std::vector<std::string> expected;
    FindScreenSavers(port, "C:\\T\\*.scr", true,
                     [&](const std::string& path) { expected.push_back(path); });
    LossyQueue queue;
    RowsView view;
    BackgroundWalk walks(port, queue, WalkOptions{1, 16});  // batches as many every time
    TForm1 form(windows.ports(), view, &walks);
    const auto walkAndDeliver = [&] {
      ASSERT_TRUE(walks.WaitForWalks(std::chrono::seconds(60)));
      queue.DeliverTo(form);
    };
    form.FormCreate();
    walkAndDeliver();
    ASSERT_EQ(view.rows, expected);
    ASSERT_TRUE(form.ListIsComplete());
    const int batches = queue.Batches();
    ASSERT_GT(batches, 2);

    queue.Refuse(c.refuseBatch < 0 ? batches : c.refuseBatch, c.refuseDone);
    form.FormShow();
    walkAndDeliver();
    EXPECT_EQ(view.rows, expected);
    EXPECT_FALSE(form.ListIsComplete());

    port.AddFile("C:\\T\\new.scr");
    queue.Refuse(0, false);
    form.FormShow();
    walkAndDeliver();
    EXPECT_TRUE(form.ListIsComplete());
    EXPECT_EQ(view.rows.size(), expected.size() + 1);
  }
}

// Nothing leaves a walk's thread (it would end the process): not a port
// that throws, not a listener that throws at the batch or at the end.
class ThrowingListener : public RecordingListener {
 public:
  explicit ThrowingListener(bool atEnd) : atEnd_(atEnd) {}
  bool OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) override {
    if (!atEnd_) throw std::bad_alloc();
    return RecordingListener::OnWalkBatch(generation, std::move(paths));
  }
  void OnWalkDone(std::uint64_t generation, bool complete, std::size_t skipped) override {
    RecordingListener::OnWalkDone(generation, complete, skipped);
    if (atEnd_) throw std::bad_alloc();
  }

 private:
  const bool atEnd_;
};

TEST(BackgroundWalk, NothingEscapesTheWalkThread) {
  for (bool atEnd : {false, true}) {
    SCOPED_TRACE(atEnd ? "at the end" : "at a batch");
    FakeFileSystem port;
    AddTree(port, 50);
    ThrowingListener listener(atEnd);
    BackgroundWalk walks(port, listener, WalkOptions{2, 4});
    walks.StartWalk("C:\\T\\*.scr", 1);
    ASSERT_TRUE(walks.WaitForWalks(std::chrono::seconds(60)));
    ASSERT_TRUE(listener.WaitForEnd(1));
    EXPECT_EQ(listener.Events().back().complete, atEnd);
    EXPECT_EQ(port.OpenFindCount(), 0);
  }
}

TEST(BackgroundWalk, EndingDuringAWalkWaitsForItsThreads) {
  FakeFileSystem port;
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
