// Screensaver discovery benchmark. In one process, over one tree, alternately
// and several times, it times:
//   - the two-search walk, FindScreenSavers (the reference);
//   - WalkScreenSavers on 1 thread, on DefaultWalkThreads() threads and on
//     one thread more (whether another reader would shorten the walk);
//   - the floor: one FindFirstFileA/FindNextFileA pass on "*" over every
//     directory, nothing else, on 1 thread and on 2 threads.
// Prints medians with min and max, and each figure's ratio to the 1-thread
// floor; and checks that every walk's list equals the reference's, item for
// item and in order.
//
// Usage: dormil_discovery_bench --dir DIR [--reps N]
//        dormil_discovery_bench --small [--dir DIR] [--reps N] [--keep]
//   --dir DIR  the tree to walk: by default one of Windows' size written
//              there beforehand (tools/bench.sh writes it from Linux with
//              dormil_windows_tree, which is much faster than Win32 calls
//              under Wine); with --small, where to build the small tree
//   --small    build a small tree here with Win32 calls (600 directories,
//              25,000 files, 1% *.scr; default: under the temporary
//              directory); an earlier --keep run's tree is reused
//   --reps N   timed repetitions of each (default 5)
//   --keep     leave the small tree in place afterwards
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery.h"
#include "win32_file_system.h"

namespace {

constexpr int kDirectories = 600;
constexpr int kFiles = 25000;
constexpr int kSaverEvery = 100;  // 1% *.scr
constexpr int kMaxDepth = 6;
constexpr const char* kMarker = "dormil-bench-tree-v1";

// A small deterministic generator, so that every run builds the same tree.
class Random {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_ = 20240601;
};

class Timer {
 public:
  Timer() {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    frequency_ = static_cast<double>(frequency.QuadPart);
    ::QueryPerformanceCounter(&start_);
  }
  double Seconds() const {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start_.QuadPart) / frequency_;
  }

 private:
  double frequency_;
  LARGE_INTEGER start_;
};

bool MakeDirectory(const std::string& path) {
  return ::CreateDirectoryA(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool MakeFile(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

// Directories: a few system-like top-level ones, the rest nested under random
// earlier ones up to kMaxDepth. Files: a quarter in one large directory (like
// System32), the rest spread at random, every 100th one a *.scr.
bool BuildTree(const std::string& root) {
  static const char* const kTopNames[] = {"System32", "SysWOW64", "WinSxS",    "Fonts", "Help",
                                          "INF",      "Web",      "Resources", "Logs",  "Temp"};
  static const char* const kExtensions[] = {".dll", ".exe", ".mui", ".inf", ".txt",
                                            ".png", ".xml", ".cat", ".sys", ".ttf"};
  Random random;
  std::vector<std::string> directories = {root};
  std::vector<int> depth = {0};
  if (!MakeDirectory(root)) return false;
  while (static_cast<int>(directories.size()) <= kDirectories) {
    const int index = static_cast<int>(directories.size());
    int parent = index <= 10 ? 0 : 1 + random.Below(index - 1);
    while (depth[parent] >= kMaxDepth) parent = random.Below(index);
    const std::string name =
        index <= 10 ? std::string(kTopNames[index - 1]) : "component_" + std::to_string(index);
    const std::string path = directories[parent] + "\\" + name;
    if (!MakeDirectory(path)) return false;
    directories.push_back(path);
    depth.push_back(depth[parent] + 1);
  }
  for (int file = 0; file < kFiles; ++file) {
    const int dir = file < kFiles / 4 ? 1 : random.Below(static_cast<int>(directories.size()));
    const bool saver = file % kSaverEvery == kSaverEvery / 2;
    const std::string name = "file" + std::to_string(file) +
                             (saver ? std::string(".scr") : std::string(kExtensions[file % 10]));
    if (!MakeFile(directories[dir] + "\\" + name)) return false;
  }
  return MakeFile(root + "\\" + kMarker);
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::DeleteFileA(child.c_str());
      }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(path.c_str());
}

// The floor: one search for "*" per directory, recursing into directories
// (not those starting with "."), on the calling thread. Counts what it saw.
struct FloorCount {
  long entries = 0;
  long directories = 0;
};

void Enumerate(const std::string& directory, FloorCount* count) {
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  ++count->directories;
  do {
    ++count->entries;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.') {
      Enumerate(directory + "\\" + found.cFileName, count);
    }
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
}

// The same pass on several threads: a shared queue of directories still to
// read; each thread takes one, reads it and queues its subdirectories.
FloorCount EnumerateOnThreads(const std::string& root, unsigned threads) {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> queue = {root};
  unsigned busy = 0;
  FloorCount total;
  auto work = [&] {
    FloorCount count;
    std::vector<std::string> subdirectories;
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return !queue.empty() || busy == 0; });
      if (queue.empty()) break;
      const std::string directory = std::move(queue.front());
      queue.pop_front();
      ++busy;
      lock.unlock();
      subdirectories.clear();
      WIN32_FIND_DATAA found;
      const HANDLE search = ::FindFirstFileA((directory + "\\*").c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        ++count.directories;
        do {
          ++count.entries;
          if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.') {
            subdirectories.push_back(directory + "\\" + found.cFileName);
          }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
      }
      lock.lock();
      --busy;
      for (std::string& subdirectory : subdirectories) queue.push_back(std::move(subdirectory));
      wake.notify_all();
    }
    total.entries += count.entries;
    total.directories += count.directories;
  };
  std::vector<std::jthread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  pool.clear();  // joins
  return total;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
  std::string label;
  std::function<void()> run;
  std::vector<double> seconds;
  std::vector<std::string>* list = nullptr;  // what a walk found, or none
};

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int reps = 5;
  bool keep = false;
  bool small = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--small") {
      small = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s --dir DIR [--reps N] | --small [--dir DIR] [--reps N] [--keep]\n",
                   argv[0]);
      return 2;
    }
  }
  if (root.empty() && !small) {
    std::fprintf(stderr, "--dir DIR: the tree to walk (or --small to build one)\n");
    return 2;
  }
  if (root.empty()) {
    char temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof temp, temp);
    if (length == 0 || length > MAX_PATH) return 1;
    root = std::string(temp) + "dormil-bench-" + std::to_string(::GetCurrentProcessId());
  }
  while (!root.empty() && root.back() == '\\') root.pop_back();

  bool built = false;
  if (small) {
    if (::GetFileAttributesA((root + "\\" + kMarker).c_str()) == INVALID_FILE_ATTRIBUTES) {
      const Timer build;
      if (!BuildTree(root)) {
        std::fprintf(stderr, "cannot build the tree under %s (error %lu)\n", root.c_str(),
                     ::GetLastError());
        return 1;
      }
      built = true;
      std::printf("small tree built in %.1f s: %s\n", build.Seconds(), root.c_str());
    } else {
      std::printf("small tree reused: %s\n", root.c_str());
    }
  } else {
    const DWORD attributes = ::GetFileAttributesA(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      std::fprintf(stderr, "no tree at %s\n", root.c_str());
      return 1;
    }
  }

  dormil::Win32FileSystem port;
  const std::string pattern = root + "\\*.scr";
  const unsigned threads = dormil::DefaultWalkThreads();
  std::vector<std::string> reference, single, several;
  FloorCount count;
  std::vector<Figures> figures;
  figures.push_back({"floor: one \"*\" pass, 1 thread",
                     [&] {
                       count = {};
                       Enumerate(root, &count);
                     },
                     {}});
  figures.push_back({"floor: one \"*\" pass, 2 threads", [&] { EnumerateOnThreads(root, 2); }, {}});
  figures.push_back({"FindScreenSavers (two searches)",
                     [&] {
                       reference.clear();
                       dormil::FindScreenSavers(port, pattern, true, [&](const std::string& path) {
                         reference.push_back(path);
                       });
                     },
                     {},
                     &reference});
  auto walk = [&](unsigned walkThreads, std::vector<std::string>* list,
                  std::size_t lookAhead = dormil::WalkOptions{}.lookAhead) {
    return [&port, &pattern, walkThreads, list, lookAhead] {
      list->clear();
      dormil::WalkScreenSavers(port, pattern, true,
                               dormil::WalkOptions{walkThreads, 64, 0, lookAhead}, {},
                               [list](std::vector<std::string>&& paths) {
                                 list->insert(list->end(), paths.begin(), paths.end());
                               });
    };
  };
  figures.push_back({"WalkScreenSavers, 1 thread", walk(1, &single), {}, &single});
  figures.push_back({"WalkScreenSavers, " + std::to_string(threads) + " threads",
                     walk(threads, &several),
                     {},
                     &several});
  // One thread more than the program uses: whether another reader would shorten the walk.
  std::vector<std::string> more;
  figures.push_back({"WalkScreenSavers, " + std::to_string(threads + 1) + " threads",
                     walk(threads + 1, &more),
                     {},
                     &more});
  // Two threads with a longer look-ahead than the program's: whether readers held back by it
  // would shorten the walk (what they read ahead waits in memory).
  std::deque<std::vector<std::string>> ahead;
  for (const std::size_t lookAhead : {std::size_t{2048}, std::size_t{16384}}) {
    std::vector<std::string>& list = ahead.emplace_back();
    figures.push_back({"WalkScreenSavers, 2 threads, ahead " + std::to_string(lookAhead),
                       walk(2, &list, lookAhead),
                       {},
                       &list});
  }

  // One untimed round, so that every figure starts from the same warm cache;
  // then the timed rounds, each in a different order.
  for (Figures& figure : figures) figure.run();
  const std::size_t n = figures.size();
  for (int rep = 0; rep < reps; ++rep) {
    for (std::size_t k = 0; k < n; ++k) {
      Figures& figure = figures[(k + static_cast<std::size_t>(rep)) % n];
      const Timer timer;
      figure.run();
      figure.seconds.push_back(timer.Seconds());
    }
  }

  const double floor = Median(figures[0].seconds);
  std::printf("tree %s: %ld directories, %ld entries (with . and ..)\n", root.c_str(),
              count.directories, count.entries);
  std::printf(
      "%d rounds in one process, each figure once per round, in rotating order; "
      "DefaultWalkThreads() = %u\n",
      reps, threads);
  std::printf("%-44s %10s %10s %10s %9s\n", "ms", "median", "min", "max", "x floor");
  for (const Figures& figure : figures) {
    const double median = Median(figure.seconds);
    std::printf("%-44s %10.1f %10.1f %10.1f %9.2f\n", figure.label.c_str(), median * 1e3,
                *std::min_element(figure.seconds.begin(), figure.seconds.end()) * 1e3,
                *std::max_element(figure.seconds.begin(), figure.seconds.end()) * 1e3,
                median / floor);
  }
  std::printf("floor per entry: %.2f us\n", floor * 1e6 / static_cast<double>(count.entries));
  bool same = true;
  for (const Figures& figure : figures) {
    if (figure.list == nullptr) continue;
    const bool identical = *figure.list == reference;
    same = same && identical;
    std::printf("list of %-40s %5zu items, %s\n", (figure.label + ":").c_str(), figure.list->size(),
                figure.list == &reference ? "the reference"
                : identical               ? "identical"
                                          : "DIFFERENT");
  }
  if (small && !keep && built) RemoveTree(root);
  return same ? 0 : 1;
}
