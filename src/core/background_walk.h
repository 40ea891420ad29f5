// The one owner of background discovery. Each walk runs on a thread of its
// own (with its reader threads); results go to a listener, on the walk's
// thread, tagged with the generation the walk was started with, so that the
// receiver can tell a superseded walk's results from the newest.
//
// Nothing here waits for a file-system call on the caller's thread: a new
// walk, or a cancel, asks the walk under way to stop and returns at once. The
// stopped walk ends on its own once its read in progress returns (which may
// take as long as a cold disk or a network path that does not answer), and
// its thread is joined by whichever call comes after it has ended. At the
// end, the owner waits for its walks with a deadline (WaitForWalks); its
// destructor waits without one, since the walks use it.
//
// A walk starts no thread before it runs and leaves none behind: no thread
// lives while no walk runs, and what a walk allocated is released when it
// ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "discovery.h"
#include "file_system.h"
#include "small_thread.h"

namespace dormil {

class WalkListener {
 public:
  virtual ~WalkListener() = default;
  // Called on the walk's thread. Returns false when the batch could not be
  // delivered: the walk then stops and ends incomplete, so that the receiver
  // never takes a list with a hole in it for complete.
  virtual bool OnWalkBatch(std::uint64_t generation, std::vector<std::string>&& paths) = 0;
  // The last call of a walk: complete is false when it was cancelled, when a
  // read or a batch failed, or when a batch could not be delivered. When this
  // call itself cannot deliver, the receiver never learns the walk ended: it
  // must not count on it (see TForm1: the next opening walks again).
  virtual void OnWalkDone(std::uint64_t generation, bool complete) = 0;
};

// What the window's logic asks of whoever runs its walks.
class WalkScheduler {
 public:
  virtual ~WalkScheduler() = default;
  // Starts walking pattern (recursively), superseding any walk under way.
  virtual void StartWalk(const std::string& pattern, std::uint64_t generation) = 0;
  // Asks the walk under way, if any, to stop, and returns at once; what it
  // reports from now on is superseded by the next generation.
  virtual void CancelWalk() = 0;
};

class BackgroundWalk final : public WalkScheduler {
 public:
  // The stack of every walk and reader thread: the walk's recursion is as
  // deep as the tree (a path holds at most 260 characters) and its frames
  // are small; the rest is the port's calls.
  static constexpr std::size_t kThreadStackBytes = 256 * 1024;

  // The port must be safe to call from several threads.
  BackgroundWalk(FileSystem& port, WalkListener& listener, WalkOptions options);
  // Cancels every walk and waits until their threads have ended.
  ~BackgroundWalk() override;
  BackgroundWalk(const BackgroundWalk&) = delete;
  BackgroundWalk& operator=(const BackgroundWalk&) = delete;

  void StartWalk(const std::string& pattern, std::uint64_t generation) override;
  void CancelWalk() override;

  // Waits at most `limit` for every walk thread to end (cancel them first to
  // end them early). True when none runs any more (all joined); false when
  // one still runs, e.g. blocked in a read: then the owner must stay, or the
  // process end without destroying what the walks use.
  bool WaitForWalks(std::chrono::milliseconds limit);
  // Walk threads that exist: running, or ended and not yet joined.
  std::size_t WalkThreads();

 private:
  struct Walk {
    std::stop_source stop;
    bool ended = false;  // guarded by mutex_
    SmallThread thread;
  };
  void Run(Walk& walk, const std::string& pattern, std::uint64_t generation);
  // Joins the walks that have ended; never waits for one that runs.
  void JoinEnded();

  FileSystem& port_;
  WalkListener& listener_;
  const WalkOptions options_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Walk> walks_;  // touched by the owner's thread only
};

}  // namespace dormil
