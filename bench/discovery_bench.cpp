// Screensaver discovery benchmark: builds a tree shaped like a Windows
// directory (about 25,000 files in 600 directories, 1% of them *.scr), then
// times FindScreenSavers over it against the floor, a bare one-pass
// enumeration of the same tree (FindFirstFileA on "*" in every directory,
// nothing else), both in this process, alternately, several times. Prints the
// medians and the ratio walk/floor.
//
// Usage: dormil_discovery_bench [--dir DIR] [--reps N] [--keep]
//   --dir DIR  where to build the tree (default: a new directory under the
//              temporary directory); an existing tree made by an earlier
//              --keep run with the same shape is reused
//   --reps N   timed repetitions of each (default 7)
//   --keep     leave the tree in place afterwards
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "discovery.h"
#include "win32_port.h"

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

struct FloorCount {
  long entries = 0;
  long directories = 0;
};

// The floor: one search per directory for "*", recursing into directories.
// Collects the directories when asked (for the breakdown below).
void Enumerate(const std::string& directory, FloorCount* count,
               std::vector<std::string>* directories = nullptr) {
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  ++count->directories;
  if (directories != nullptr) directories->push_back(directory);
  do {
    ++count->entries;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.') {
      Enumerate(directory + "\\" + found.cFileName, count, directories);
    }
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
}

// One search for the mask in each directory, read to its end: what the walk's
// file passes cost on their own.
long SearchEach(const std::vector<std::string>& directories, const char* mask) {
  long entries = 0;
  WIN32_FIND_DATAA found;
  for (const std::string& directory : directories) {
    const HANDLE search = ::FindFirstFileA((directory + "\\" + mask).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      ++entries;
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  return entries;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int reps = 7;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--dir DIR] [--reps N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  if (root.empty()) {
    char temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof temp, temp);
    if (length == 0 || length > MAX_PATH) return 1;
    root = std::string(temp) + "dormil-bench-" + std::to_string(::GetCurrentProcessId());
  }
  while (!root.empty() && root.back() == '\\') root.pop_back();

  const bool reused =
      ::GetFileAttributesA((root + "\\" + kMarker).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!reused) {
    const Timer build;
    if (!BuildTree(root)) {
      std::fprintf(stderr, "cannot build the tree under %s (error %lu)\n", root.c_str(),
                   ::GetLastError());
      return 1;
    }
    std::printf("tree built in %.1f s: %s\n", build.Seconds(), root.c_str());
  } else {
    std::printf("tree reused: %s\n", root.c_str());
  }

  dormil::Win32Port port;
  std::vector<std::string> found;
  found.reserve(1024);
  auto walk = [&] {
    found.clear();
    dormil::FindScreenSavers(port, root + "\\*.scr", true,
                             [&found](const std::string& path) { found.push_back(path); });
  };
  FloorCount count;
  auto floor = [&] {
    count = {};
    Enumerate(root, &count);
  };

  // One untimed round of each, so that both start from a warm cache.
  walk();
  std::vector<std::string> directories;
  Enumerate(root, &count, &directories);
  std::vector<double> walkTimes;
  std::vector<double> floorTimes;
  std::vector<double> maskTimes;
  long maskEntries = 0;
  for (int rep = 0; rep < reps; ++rep) {
    {
      const Timer timer;
      maskEntries = SearchEach(directories, "*.scr");
      maskTimes.push_back(timer.Seconds());
    }
    {
      const Timer timer;
      walk();
      walkTimes.push_back(timer.Seconds());
    }
    {
      const Timer timer;
      floor();
      floorTimes.push_back(timer.Seconds());
    }
  }

  const double walkMedian = Median(walkTimes);
  const double floorMedian = Median(floorTimes);
  std::printf("tree: %ld directories, %ld entries (with . and ..), %zu screensavers found\n",
              count.directories, count.entries, found.size());
  std::printf("walk  (FindScreenSavers): median %8.1f ms of %d (min %.1f, max %.1f)\n",
              walkMedian * 1e3, reps, *std::min_element(walkTimes.begin(), walkTimes.end()) * 1e3,
              *std::max_element(walkTimes.begin(), walkTimes.end()) * 1e3);
  std::printf("floor (bare enumeration): median %8.1f ms of %d (min %.1f, max %.1f)\n",
              floorMedian * 1e3, reps,
              *std::min_element(floorTimes.begin(), floorTimes.end()) * 1e3,
              *std::max_element(floorTimes.begin(), floorTimes.end()) * 1e3);
  std::printf("floor per entry: %.2f us\n", floorMedian * 1e6 / static_cast<double>(count.entries));
  const double maskMedian = Median(maskTimes);
  std::printf(
      "breakdown: the \"*.scr\" searches alone (one per directory, %ld entries): median %.1f ms "
      "= %.2f of the floor\n",
      maskEntries, maskMedian * 1e3, maskMedian / floorMedian);
  std::printf(
      "what the walk adds beyond the floor and those searches: %.1f ms = %.2f of the floor\n",
      (walkMedian - floorMedian - maskMedian) * 1e3,
      (walkMedian - floorMedian - maskMedian) / floorMedian);
  std::printf("ratio walk/floor: %.2f\n", walkMedian / floorMedian);

  if (!keep && !reused) RemoveTree(root);
  return 0;
}
