#include "discovery.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "file_mask.h"
#include "small_thread.h"

namespace dormil {

// Paths ------------------------------------------------------------------------

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The index just past the last "\" or ":" of text at or after `from` (which
// lies on a character boundary), or `found` when there is none. A trail byte
// never counts.
std::size_t LastDelimiterEnd(std::string_view text, std::size_t from, std::size_t found,
                             const LeadByteTable& lead) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ':') {
      found = i + 1;
    } else if (lead.IsLead(c)) {
      ++i;
    }
  }
  return found;
}

// Whether the last character of path is a "\" of its own.
bool EndsWithSeparator(std::string_view path, const LeadByteTable& lead) {
  bool separator = false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    separator = path[i] == '\\';
    if (!separator && lead.IsLead(path[i])) ++i;
  }
  return separator;
}

std::string JoinPath(std::string_view directory, std::string_view name, const LeadByteTable& lead) {
  std::string path(directory);
  if (!path.empty() && !EndsWithSeparator(path, lead)) path += '\\';
  path += name;
  return path;
}

}  // namespace

bool PathIsWithin(std::string_view path, std::string_view root, const LeadByteTable& lead) {
  if (root.empty() || path.size() < root.size()) return false;
  bool rootEndsWithSeparator = false;
  for (std::size_t i = 0; i < root.size();) {
    if (lead.IsLead(root[i]) && i + 1 < root.size()) {
      if (path[i] != root[i] || path[i + 1] != root[i + 1]) return false;
      rootEndsWithSeparator = false;
      i += 2;
    } else {
      if (Fold(path[i]) != Fold(root[i])) return false;
      rootEndsWithSeparator = root[i] == '\\';
      ++i;
    }
  }
  // Both strings agree character for character up to here, so path's next
  // byte starts a character.
  return path.size() == root.size() || rootEndsWithSeparator || path[root.size()] == '\\';
}

// Directory links -----------------------------------------------------------------

namespace {

// One directory on the way down: the top (no parent), a plain subdirectory,
// or a link entered with its resolved target.
struct DirLevel {
  const DirLevel* parent = nullptr;
  std::string name;                       // as the search returned it; empty for the top
  std::optional<std::string> linkTarget;  // final path of a link that was entered
};

enum class LinkVerdict { kSkip, kWalkAsDirectory, kWalkTarget };

// linkPath names a reparse-point directory found in `parent`. A link whose
// final path is, or contains, a directory on the way down to it (parent and
// its ancestors) would lead the walk round in a circle: it is skipped. Any
// other link is walked, its target recorded as the final path of what lies
// below. One that cannot be resolved is walked as a plain directory.
LinkVerdict CheckLink(FileSystem& port, const LeadByteTable& lead, TopFinalPath& top,
                      const DirLevel& parent, const std::string& linkPath, std::string* target) {
  std::string resolved;
  if (!port.GetFinalPathNameA(linkPath, &resolved)) return LinkVerdict::kWalkAsDirectory;

  // The final paths of the descent, top first; unknown below an unresolved top.
  std::vector<const DirLevel*> chain;
  for (const DirLevel* level = &parent; level != nullptr; level = level->parent) {
    chain.push_back(level);
  }
  std::optional<std::string> final;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const DirLevel& level = **it;
    if (level.linkTarget) {
      final = level.linkTarget;
    } else if (level.parent == nullptr) {
      final = top.Get();
    } else if (final) {
      final = JoinPath(*final, level.name, lead);
    }
    if (final && PathIsWithin(*final, resolved, lead)) return LinkVerdict::kSkip;
  }
  *target = std::move(resolved);
  return LinkVerdict::kWalkTarget;
}

// Closes a file search when it goes out of scope.
class SearchGuard {
 public:
  SearchGuard(FileSystem& port, FindHandle handle) : port_(port), handle_(handle) {}
  ~SearchGuard() {
    if (handle_ != 0) port_.FindClose(handle_);
  }
  SearchGuard(const SearchGuard&) = delete;
  SearchGuard& operator=(const SearchGuard&) = delete;

 private:
  FileSystem& port_;
  FindHandle handle_;
};

bool IsWalkedDirectory(const FindData& entry) {
  return (entry.attributes & kFileAttributeDirectory) != 0 && !entry.name.empty() &&
         entry.name[0] != '.';
}

// A name that comes back with "?" in it, which no real name holds, had a
// character the ANSI code page cannot hold (Windows before 10 1903 ignores the
// manifest's UTF-8 code page): nothing opens by it. The 8.3 name opens the same
// entry: the walk goes on, and stores the path, by that. False when there is
// none that opens (the volume makes no 8.3 names): the entry is skipped.
bool TakeNameThatOpens(FindData& entry) {
  if (entry.name.find('?') == std::string::npos) return true;
  if (entry.shortName.empty() || entry.shortName.find('?') != std::string::npos) return false;
  entry.name = entry.shortName;
  return true;
}

// The reference walk ----------------------------------------------------------------

// `path_` is one buffer shared by every level: on entry to a level it holds
// that level's whole pattern, and the level keeps its directory part as the
// buffer's prefix while it works, so that an entry costs no string of its own.
class ReferenceWalk {
 public:
  ReferenceWalk(FileSystem& port, bool recurse, const ScreenSaverSink& sink,
                const std::string& pattern, std::size_t* skipped)
      : port_(port),
        lead_(LeadByteTable::FromPort(port)),
        recurse_(recurse),
        sink_(sink),
        path_(pattern),
        topDirLength_(LastDelimiterEnd(path_, 0, 0, lead_)),
        top_(port, path_.substr(0, topDirLength_)),
        skipped_(skipped) {}

  void Run() {
    const DirLevel top;
    Level(topDirLength_, top);
  }

 private:
  void Level(std::size_t dirLength, const DirLevel& level) {
    const std::string mask = path_.substr(dirLength);

    // File pass: the whole pattern; directories are passed over.
    {
      const FindHandle search = port_.FindFirstFileA(path_, &entry_);
      const SearchGuard guard(port_, search);
      if (search != 0) {
        do {
          if ((entry_.attributes & kFileAttributeDirectory) != 0) continue;
          if (!TakeNameThatOpens(entry_)) {
            Skip();
            continue;
          }
          path_.resize(dirLength);
          path_ += entry_.name;
          sink_(path_);
        } while (port_.FindNextFileA(search, &entry_) != 0);
      }
    }
    if (!recurse_) return;

    // Directory pass: every subdirectory whose name does not start with ".".
    path_.resize(dirLength);
    path_ += "*.*";
    const FindHandle search = port_.FindFirstFileA(path_, &entry_);
    const SearchGuard guard(port_, search);
    if (search == 0) return;
    do {
      if (!IsWalkedDirectory(entry_)) continue;
      if (!TakeNameThatOpens(entry_)) {
        Skip();
        continue;
      }
      path_.resize(dirLength);
      path_ += entry_.name;
      DirLevel child{&level, entry_.name, std::nullopt};
      if ((entry_.attributes & kFileAttributeReparsePoint) != 0) {
        std::string target;
        const LinkVerdict verdict = CheckLink(port_, lead_, top_, level, path_, &target);
        if (verdict == LinkVerdict::kSkip) continue;
        if (verdict == LinkVerdict::kWalkTarget) child.linkTarget = std::move(target);
      }
      path_ += '\\';
      path_ += mask;
      // The child's directory part, as a fresh split of its pattern finds it;
      // the first dirLength bytes end on a separator, so the scan starts there.
      Level(LastDelimiterEnd(path_, dirLength, dirLength, lead_), child);
    } while (port_.FindNextFileA(search, &entry_) != 0);
  }

  void Skip() {
    if (skipped_ != nullptr) ++*skipped_;
  }

  FileSystem& port_;
  const LeadByteTable lead_;
  const bool recurse_;
  const ScreenSaverSink& sink_;
  std::string path_;
  const std::size_t topDirLength_;
  TopFinalPath top_;
  std::size_t* const skipped_;
  FindData entry_;
};

// The fast walk ---------------------------------------------------------------------

// One directory of the fast walk. Made when a reader or the visitor takes it
// (from its parent's list of subdirectories); read once; then only read until
// the walk has handed out its subtree.
//
// A directory can hold tens of thousands of subdirectories (WinSxS), all
// waiting to be walked at once: each waits as its name in its parent's one
// buffer and a slot of a few bytes, not as a node with strings of its own, so
// that the walk holds little while it runs, and in few large blocks, which
// the heap hands back whole when the walk is done with them.
struct Node : DirLevel {
  std::string directory;  // the directory part of this level's pattern
  std::vector<std::string> files;
  // Matching files and subdirectories to walk that no name opens (TakeNameThatOpens).
  std::size_t skipped = 0;
  struct Child {
    std::uint32_t nameStart = 0;  // in childNames
    std::uint32_t nameLength = 0;
    std::unique_ptr<std::string> linkTarget;  // of a link to walk at its target
    std::unique_ptr<Node> node;               // once taken, until its subtree is handed out
  };
  std::string childNames;  // the subdirectories' names, one after the other
  std::vector<Child> children;
  // Queued (for the readers), taken (by a reader or the visitor), read.
  // Guarded by the walk's mutex when threads run.
  enum class State { kQueued, kTaken, kRead } state = State::kQueued;

  std::string_view ChildName(const Child& child) const {
    return std::string_view(childNames).substr(child.nameStart, child.nameLength);
  }
};

// Room for `more` elements in a buffer that a directory's entries fill one by
// one. Up to kSmallBufferBytes it grows as usual. Past that, it goes straight
// to kLargeBufferBytes at least, and doubles from there: the heap serves a
// block that large from pages of its own and hands them back when it is
// freed, whereas each of a run of ever larger blocks below that size is
// carved from the heap's own pages, which it keeps committed. A directory of
// 18,000 subdirectories (WinSxS) grows its two buffers past 1 MiB; this way
// the walk's largest commit is 1.4 MiB lower (tools/bench-wait.sh).
constexpr std::size_t kSmallBufferBytes = 64 * 1024;
constexpr std::size_t kLargeBufferBytes = 1024 * 1024;
template <class Buffer>
void MakeRoom(Buffer& buffer, std::size_t more) {
  const std::size_t needed = buffer.size() + more;
  if (needed <= buffer.capacity()) return;
  const std::size_t element = sizeof(typename Buffer::value_type);
  if (needed * element <= kSmallBufferBytes) return;
  buffer.reserve(std::max({needed, 2 * buffer.capacity(), kLargeBufferBytes / element}));
}

// Reads one directory with a single "*" search and sorts its entries into
// matching files and subdirectories to walk, exactly as the two searches of
// the reference walk would have: a pattern longer than the file functions
// take finds nothing, so each of the two is kept only where its own pattern
// (directory + mask, directory + "*.*") would have fitted. Lengths count
// UTF-16 units, as the file functions do once they have converted a pattern.
class DirectoryReader {
 public:
  DirectoryReader(FileSystem& port, const LeadByteTable& lead, std::string mask, bool recurse,
                  TopFinalPath& top)
      : port_(port),
        lead_(lead),
        mask_(std::move(mask)),
        maskLength_(lead_.Utf16Length(mask_)),
        fileMask_(mask_, lead_),
        recurse_(recurse),
        top_(top) {}

  void Read(Node& node, const std::stop_token& stop) const {
    const std::size_t length = lead_.Utf16Length(node.directory);
    if (length + 1 > kMaxFindPatternLength) return;
    const bool filesFit = length + maskLength_ <= kMaxFindPatternLength;
    const bool directoriesFit = recurse_ && length + 3 <= kMaxFindPatternLength;

    FindData entry;
    const FindHandle search = port_.FindFirstFileA(node.directory + "*", &entry);
    const SearchGuard guard(port_, search);
    if (search == 0) return;
    do {
      if (stop.stop_requested()) return;
      if ((entry.attributes & kFileAttributeDirectory) == 0) {
        if (!filesFit || !fileMask_.Matches(entry)) continue;
        if (TakeNameThatOpens(entry)) {
          node.files.push_back(node.directory + entry.name);
        } else {
          ++node.skipped;
        }
      } else if (directoriesFit && IsWalkedDirectory(entry)) {
        if (TakeNameThatOpens(entry)) {
          AddChild(node, entry);
        } else {
          ++node.skipped;
        }
      }
    } while (port_.FindNextFileA(search, &entry) != 0);
    // Exact sizes: what waits to be walked holds no spare room.
    node.childNames.shrink_to_fit();
    node.children.shrink_to_fit();
  }

  // Makes the node of one of parent's subdirectories, to be read.
  std::unique_ptr<Node> MakeChild(Node& parent, Node::Child& slot) const {
    auto child = std::make_unique<Node>();
    child->parent = &parent;
    child->name = parent.ChildName(slot);
    // The child's directory part, as a fresh split of its pattern would find it.
    std::string pattern = parent.directory + child->name + '\\' + mask_;
    const std::size_t length =
        LastDelimiterEnd(pattern, parent.directory.size(), parent.directory.size(), lead_);
    pattern.resize(length);
    child->directory = std::move(pattern);
    if (slot.linkTarget) {  // last: nothing that can fail comes after
      child->linkTarget = std::move(*slot.linkTarget);
      slot.linkTarget.reset();
    }
    return child;
  }

 private:
  void AddChild(Node& node, const FindData& entry) const {
    Node::Child child;
    if ((entry.attributes & kFileAttributeReparsePoint) != 0) {
      std::string target;
      const LinkVerdict verdict =
          CheckLink(port_, lead_, top_, node, node.directory + entry.name, &target);
      if (verdict == LinkVerdict::kSkip) return;
      if (verdict == LinkVerdict::kWalkTarget) {
        child.linkTarget = std::make_unique<std::string>(std::move(target));
      }
    }
    child.nameStart = static_cast<std::uint32_t>(node.childNames.size());
    child.nameLength = static_cast<std::uint32_t>(entry.name.size());
    MakeRoom(node.childNames, entry.name.size());
    node.childNames += entry.name;
    MakeRoom(node.children, 1);
    node.children.push_back(std::move(child));
  }

  FileSystem& port_;
  const LeadByteTable& lead_;
  const std::string mask_;
  const std::size_t maskLength_;
  const FileMask fileMask_;
  const bool recurse_;
  TopFinalPath& top_;
};

// Collects paths and hands them to the sink in batches.
class Batcher {
 public:
  Batcher(const ScreenSaverBatchSink& sink, std::size_t size)
      : sink_(sink), size_(std::max<std::size_t>(size, 1)) {}

  // The files of one directory, and what it skipped.
  void Add(std::vector<std::string>& files, std::size_t skipped) {
    skipped_ += skipped;
    for (std::string& file : files) {
      batch_.push_back(std::move(file));
      if (batch_.size() >= size_) Flush();
    }
    files.clear();
    files.shrink_to_fit();
  }
  // Hands out what is collected before the walk waits, when it is more than
  // one path: a message per single path costs more than it shows early.
  void FlushBeforeWait() {
    if (batch_.size() > 1) Flush();
  }
  void Flush() {
    if (batch_.empty()) return;
    std::vector<std::string> full;
    full.swap(batch_);
    sink_(std::move(full));
  }
  std::size_t Skipped() const { return skipped_; }

 private:
  const ScreenSaverBatchSink& sink_;
  const std::size_t size_;
  std::vector<std::string> batch_;
  std::size_t skipped_ = 0;
};

// Reads on the calling thread, depth first, handing out each directory's
// files as soon as it is read.
bool WalkOnThisThread(const DirectoryReader& reader, Node& node, const std::stop_token& stop,
                      Batcher& batcher) {
  if (stop.stop_requested()) return false;
  reader.Read(node, stop);
  if (stop.stop_requested()) return false;
  batcher.Add(node.files, node.skipped);
  for (Node::Child& slot : node.children) {
    const std::unique_ptr<Node> child = reader.MakeChild(node, slot);
    if (!WalkOnThisThread(reader, *child, stop, batcher)) return false;
  }  // each child's subtree has been handed out when it goes
  return true;
}

// The calling thread visits the tree depth first and hands out the files in
// order; reader threads read ahead of it. The frontier lists, in the order of
// the walk, every subdirectory that is known and not yet read: its front is
// always the directory the visitor needs next. A directory being read keeps
// its place there until it is read, and its subdirectories then take that
// place, so the frontier never leaves the walk's order.
// - The visitor reads its next directory itself when no one has taken it.
//   When a reader is reading it, the visitor reads further ahead meanwhile,
//   and waits only when there is nothing else to read.
// - Readers take the first directory after the front that no one has taken,
//   so they never race the visitor for its next one, and they follow the walk
//   just ahead of it.
// - At most `lookAhead` directories are read ahead of the visitor and not yet
//   reached by it: what they hold waits in memory, and a reader far ahead
//   would keep much of the tree there.
// One mutex guards the frontier, the read marks, the counts, the stop flag
// and who waits. Readers wait for work on one condition variable, the visitor
// for its directory on another, and a change wakes only those it concerns: on
// Windows a wake-up is a kernel call, paid for every directory if every
// change woke everyone.
class ParallelWalk {
 public:
  ParallelWalk(const DirectoryReader& reader, unsigned threads, const WalkOptions& options,
               std::stop_token outerStop, Batcher& batcher)
      : stackBytes_(options.threadStackBytes),
        lookAhead_(std::max<std::size_t>(options.lookAhead, 1)),
        readersAfter_(options.readersAfter),
        reader_(reader),
        batcher_(batcher),
        outerStop_(std::move(outerStop)),
        forwardStop_(outerStop_, [this] { Stop(); }),
        threads_(threads) {}

  ~ParallelWalk() { StopReaders(); }

  bool Run(Node& top) {
    if (readersAfter_ == 0) StartReaders();
    top.state = Node::State::kTaken;
    Place place;
    {
      std::lock_guard lock(mutex_);
      place = frontier_.insert(frontier_.end(), Span{nullptr, 0, 0, true});
    }
    reader_.Read(top, readStop_.get_token());
    Finish(top, place, false);
    const bool complete = !Stopping() && Visit(top);
    StopReaders();
    if (failure_) std::rethrow_exception(failure_);
    return complete && !outerStop_.stop_requested();
  }

 private:
  // A run of one directory's subdirectories in the frontier, [first, end) of
  // its children: untaken, or one being read. A directory of thousands of
  // subdirectories is one run, not thousands of entries.
  struct Span {
    Node* parent;
    std::uint32_t first;
    std::uint32_t end;
    bool taken;
  };
  using Place = std::list<Span>::iterator;
  struct Work {
    Place run;
    std::uint32_t index = 0;
  };

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  // On the visitor's thread.
  void StartReaders() {
    readersStarted_ = true;
    readers_.reserve(threads_);
    for (unsigned i = 0; i < threads_; ++i) {
      readers_.emplace_back(stackBytes_, [this] { ReadLoop(); });
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    readStop_.request_stop();  // ends a read between two entries
    work_.notify_all();
    read_.notify_all();
  }

  // The first directory after the front that no one has taken, while fewer
  // than lookAhead_ are ahead; run is end() otherwise. Few runs are taken at
  // a time (one per thread), so the search is short. Under the walk's mutex.
  Work FindWork() {
    if (ahead_ >= lookAhead_ || frontier_.empty()) return Work{frontier_.end()};
    Place run = frontier_.begin();
    if (!run->taken && run->end - run->first >= 2) return Work{run, run->first + 1};
    for (++run; run != frontier_.end(); ++run) {
      if (!run->taken) return Work{run, run->first};
    }
    return Work{frontier_.end()};
  }

  // Takes the subdirectory at work (under the walk's mutex): it leaves its
  // run for a run of its own, marked taken, which it returns. A failure
  // changes nothing.
  Place Take(Work work, bool ahead) {
    Span& run = *work.run;
    Node::Child& slot = run.parent->children[work.index];
    std::unique_ptr<Node> node = reader_.MakeChild(*run.parent, slot);
    const Place taken =
        frontier_.insert(work.run, Span{run.parent, work.index, work.index + 1, true});
    if (work.index > run.first) {
      try {
        frontier_.insert(taken, Span{run.parent, run.first, work.index, false});
      } catch (...) {
        frontier_.erase(taken);
        throw;
      }
    }
    run.first = work.index + 1;
    if (run.first == run.end) frontier_.erase(work.run);
    node->state = Node::State::kTaken;
    slot.node = std::move(node);
    if (ahead) ++ahead_;
    return taken;
  }

  void ReadLoop() {
    const std::stop_token stop = readStop_.get_token();
    try {
      for (;;) {
        Node* node = nullptr;
        Place place;
        {
          std::unique_lock lock(mutex_);
          Work work;
          ++idleReaders_;
          work_.wait(lock, [this, &work] {
            if (stopping_) return true;
            work = FindWork();
            return work.run != frontier_.end();
          });
          --idleReaders_;
          if (stopping_) return;
          place = Take(work, true);
          node = place->parent->children[place->first].node.get();
        }
        reader_.Read(*node, stop);
        Finish(*node, place, true);
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      Stop();
    }
  }

  // Marks a directory read, and puts its subdirectories in its place in the
  // frontier. A reader that calls it goes on to take work itself.
  void Finish(Node& node, Place place, bool byReader) {
    bool wakeVisitor = false;
    std::size_t wakeReaders = 0;
    {
      std::lock_guard lock(mutex_);
      const auto children = static_cast<std::uint32_t>(node.children.size());
      if (children > 0) frontier_.insert(place, Span{&node, 0, children, false});
      frontier_.erase(place);
      node.state = Node::State::kRead;
      wakeVisitor = awaited_ == &node;
      std::size_t work = children;
      if (byReader && work > 0) --work;
      const std::size_t room = lookAhead_ > ahead_ ? lookAhead_ - ahead_ : 0;
      wakeReaders = std::min({idleReaders_, work, room});
    }
    if (wakeVisitor) read_.notify_one();
    for (; wakeReaders > 0; --wakeReaders) work_.notify_one();
  }

  // Takes and reads the subdirectory at work, off the walk's mutex (held by
  // `lock` on entry and on return). Returns its node.
  Node& ReadHere(std::unique_lock<std::mutex>& lock, Work work, bool ahead) {
    const Place place = Take(work, ahead);
    Node& node = *place->parent->children[place->first].node;
    lock.unlock();
    reader_.Read(node, readStop_.get_token());
    Finish(node, place, false);
    lock.lock();
    return node;
  }

  // The node of parent's subdirectory in slot, once read; null when the walk
  // stops first.
  Node* WaitUntilRead(Node& parent, Node::Child& slot) {
    if (!readersStarted_ && ownReads_ >= readersAfter_) StartReaders();
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopping_) return nullptr;
      if (slot.node == nullptr) {
        // No one has taken it: it is the front of the frontier.
        const Place front = frontier_.begin();
        if (front == frontier_.end() || front->taken || front->parent != &parent ||
            &parent.children[front->first] != &slot) {
          return nullptr;  // cannot be
        }
        Node& node = ReadHere(lock, Work{front, front->first}, false);
        ++ownReads_;
        return stopping_ ? nullptr : &node;
      }
      Node& node = *slot.node;
      if (node.state == Node::State::kRead) {
        // Taken ahead, and now reached: room for one more ahead.
        if (ahead_-- == lookAhead_ && idleReaders_ > 0) work_.notify_one();
        return &node;
      }
      // A reader is reading it: read further ahead meanwhile, if there is
      // anything to read.
      const Work work = FindWork();
      if (work.run != frontier_.end()) {
        ReadHere(lock, work, true);
        continue;
      }
      lock.unlock();
      batcher_.FlushBeforeWait();  // what is ready goes out before the wait
      lock.lock();
      awaited_ = &node;
      read_.wait(lock, [this, &node] { return stopping_ || node.state == Node::State::kRead; });
      awaited_ = nullptr;
    }
  }

  bool Visit(Node& node) {
    batcher_.Add(node.files, node.skipped);
    for (Node::Child& slot : node.children) {
      Node* child = WaitUntilRead(node, slot);
      if (child == nullptr || !Visit(*child)) return false;
      slot.node.reset();  // read, and its subtree handed out: no reader holds it
    }
    return true;
  }

  void StopReaders() {
    Stop();
    readers_.clear();  // joins
  }

  const std::size_t stackBytes_;
  const std::size_t lookAhead_;
  const std::size_t readersAfter_;
  // The visitor's own: directories it read for itself, and whether the
  // readers have started.
  std::size_t ownReads_ = 0;
  bool readersStarted_ = false;
  const DirectoryReader& reader_;
  Batcher& batcher_;
  std::stop_token outerStop_;
  std::stop_source readStop_;
  std::mutex mutex_;
  std::condition_variable work_;  // readers: work or room came, or stop
  std::condition_variable read_;  // the visitor: its directory was read, or stop
  bool stopping_ = false;
  std::list<Span> frontier_;
  std::size_t ahead_ = 0;  // taken ahead of the visitor and not yet reached by it
  std::size_t idleReaders_ = 0;
  const Node* awaited_ = nullptr;  // the directory the visitor waits for
  std::exception_ptr failure_;
  std::vector<SmallThread> readers_;
  // Last: a stop from outside may come as soon as it exists.
  std::stop_callback<std::function<void()>> forwardStop_;
  const unsigned threads_;
};

}  // namespace

void FindScreenSavers(FileSystem& port, const std::string& pattern, bool recurse,
                      const ScreenSaverSink& sink, std::size_t* skipped) {
  ReferenceWalk walk(port, recurse, sink, pattern, skipped);
  walk.Run();
}

unsigned DefaultWalkThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // On two cores too: with readers just ahead of the walk's order, the walk
  // on two threads took 0.90 x the one-thread floor on a tree of Windows'
  // size, 0.97 x on one (tools/bench.sh).
  return std::clamp(cores, 1u, 8u);
}

bool WalkScreenSavers(FileSystem& port, const std::string& pattern, bool recurse,
                      const WalkOptions& options, std::stop_token stop,
                      const ScreenSaverBatchSink& sink, std::size_t* skipped) {
  const LeadByteTable lead = LeadByteTable::FromPort(port);
  const std::size_t topLength = LastDelimiterEnd(pattern, 0, 0, lead);
  TopFinalPath top(port, pattern.substr(0, topLength));
  const DirectoryReader reader(port, lead, pattern.substr(topLength), recurse, top);
  Node root;
  root.directory = pattern.substr(0, topLength);
  Batcher batcher(sink, options.batchSize);

  bool complete = false;
  if (options.threads <= 1) {
    complete = WalkOnThisThread(reader, root, stop, batcher);
  } else {
    // The calling thread reads as well (each directory no reader has taken
    // when its turn comes): it counts as one of the threads.
    ParallelWalk walk(reader, std::min(options.threads, 8u) - 1, options, stop, batcher);
    complete = walk.Run(root);
  }
  if (complete) batcher.Flush();
  if (skipped != nullptr) *skipped += batcher.Skipped();
  return complete;
}

}  // namespace dormil
