// The search for screensaver files under a directory.
//
// Two walks give the same list, item for item and in the same order: every
// file of a directory that matches the mask, in the order the file search
// returns them, then the subtree of each subdirectory in that order (depth
// first). Directories whose name starts with "." are not entered.
//
// FindScreenSavers is the plain form: two searches per directory (the mask for
// the files, "*.*" for the subdirectories), recursing on the calling thread.
// It is the reference the tests hold the fast walk to.
//
// WalkScreenSavers reads each directory once ("*"), decides in-process which
// entries the mask matches (long or 8.3 name, by the file search's own rules),
// and with several threads reads directories ahead while the calling thread
// hands out the results in order. It can be stopped.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"
#include "lead_bytes.h"

namespace dormil {

// Where the reference walk appends what it finds: one full path per call.
using ScreenSaverSink = std::function<void(const std::string& path)>;

// Searches the pattern's directory for the pattern's mask and appends the
// full path of every matching file (directories excluded), then, when recurse
// is set, walks every subdirectory not starting with "." depth first. Never
// clears anything, reports no error. A directory link whose target is, or
// contains, a directory on the way down to it would repeat the walk without
// end: it is not entered.
//
// A name that comes back with "?" (a character the ANSI code page cannot hold,
// where Windows ignores the manifest's UTF-8 code page) is walked and stored by
// its 8.3 name; one without an 8.3 name is skipped, and, when `skipped` is
// given, added to *skipped (a matching file, or a subdirectory whose subtree
// is then missing, counts once).
void FindScreenSavers(FileSystem& port, const std::string& pattern, bool recurse,
                      const ScreenSaverSink& sink, std::size_t* skipped = nullptr);

// Where the fast walk hands out what it finds: full paths, in order, several
// at a time.
using ScreenSaverBatchSink = std::function<void(std::vector<std::string>&& paths)>;

struct WalkOptions {
  // Threads that read directories, the calling thread included (at most 8):
  // with n > 1 it starts n - 1 reader threads and reads, besides handing out
  // the results, each directory no reader has taken when its turn comes. 1
  // (or 0) reads on the calling thread alone.
  unsigned threads = 1;
  // The most paths one batch holds. A batch of more than one path is also
  // handed out early when the walk has to wait for a directory to be read.
  std::size_t batchSize = 64;
  // The stack of each reader thread; 0: the platform's default.
  std::size_t threadStackBytes = 0;
  // With threads, the most directories read ahead of the order in which the
  // walk hands out their files and not yet reached by it (at least 1): what
  // they hold waits in memory until then.
  std::size_t lookAhead = 256;
  // With threads, the directories the calling thread reads alone before the
  // reader threads start (0: they start with the walk).
  std::size_t readersAfter = 0;
};

// Threads that suit this machine (WalkOptions::threads): one per core, the
// calling thread included, at most 8.
unsigned DefaultWalkThreads();

// The list FindScreenSavers gives, delivered in batches to the sink on the
// calling thread. Every thread it starts has ended when it returns. Returns
// true when the whole tree was walked, false when `stop` was requested first
// (what was handed out stays valid; the rest is not delivered). An exception
// of the sink or the port ends the walk and is passed on. Names are handled as
// FindScreenSavers does; `skipped`, when given, gets what a complete walk
// skipped added.
bool WalkScreenSavers(FileSystem& port, const std::string& pattern, bool recurse,
                      const WalkOptions& options, std::stop_token stop,
                      const ScreenSaverBatchSink& sink, std::size_t* skipped = nullptr);

// The final path of the walk's top directory, asked of Windows the first
// time a directory link needs it (a walk without links never asks). Safe on
// several threads.
class TopFinalPath {
 public:
  TopFinalPath(FileSystem& port, std::string topDirectory)
      : port_(port), topDirectory_(std::move(topDirectory)) {}

  // The answer, asked of the port by the first caller. A port call that
  // throws passes the exception on and leaves the question open for the next
  // caller.
  const std::optional<std::string>& Get() {
    const std::lock_guard lock(mutex_);
    if (!asked_) {
      std::string path;
      if (port_.GetFinalPathNameA(topDirectory_ + ".", &path)) value_ = std::move(path);
      asked_ = true;
    }
    return value_;  // never changes once asked
  }

 private:
  FileSystem& port_;
  std::string topDirectory_;
  std::mutex mutex_;
  bool asked_ = false;
  std::optional<std::string> value_;
};

// Whether `path` names `root` or lies below it: per character, ASCII letters
// without regard to case, double-byte characters byte for byte, and only at
// a separator ("\" as a character of its own, never a trail byte).
bool PathIsWithin(std::string_view path, std::string_view root, const LeadByteTable& lead);

}  // namespace dormil
