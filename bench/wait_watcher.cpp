// The user's-wait benchmark's watcher (tools/bench-wait.sh): a Windows
// program that starts Dormil's test build, or the bare window program, and
// watches it from outside, as a user would wait for it.
//
//   dormil_wait_watcher reference LISTFILE [--floor-reps N]
//     Walks the Windows directory with FindScreenSavers (the two-search
//     reference walk) and writes the list to LISTFILE, one path a line; then
//     times the floor, one "*" pass over every directory on one thread, N
//     times (default 3). Prints "reference items=<n> ms=<t>" and
//     "floor ms=<t>" per pass.
//
//   dormil_wait_watcher watch dormil|shipped|minimal EXE LOGFILE LISTFILE NEWSCR
//                       [--check-order]
//     Starts EXE (DORMIL_TEST_LOG=LOGFILE must be in the environment) and
//     pings its main window with SendMessageTimeout(WM_NULL) from
//     a thread of its own every 5 ms, keeping the longest stretch between two answers
//     per phase. For Dormil:
//       start    window found .. the first "list complete" line, whose time
//                (us since process creation) is the start-up figure; the
//                list must then equal LISTFILE item for item
//       open     "&Open", as a double click on the icon gives it, until
//                the window answers, is visible and ListView1 holds exactly
//                LISTFILE's list; then hidden (WM_CLOSE) and opened again
//                at once, while that opening's walk still runs (reopen_ms
//                until it answers; reopened_during_walk=1 when no walk had
//                ended in between); the phase runs on to the end of the walk
//                that the second opening starts
//       new      window closed (WM_CLOSE hides it); NEWSCR created; Open
//                again, until ListView1 lists NEWSCR, and on to that walk's
//                end; the list must then be LISTFILE's with NEWSCR added
//                (--check-order: at the place a fresh reference walk gives)
//     then NEWSCR is deleted and the program ended with the menu's Exit.
//     "shipped": the shipped dormil.exe, which writes no log, watched from
//     outside only: start-up until ListView1 holds as many items as LISTFILE
//     (polled every 50 ms; ready_ms from launch, not from process creation),
//     and no figure that needs the log (a walk's end, the loop's start).
//     For the bare window (class DormilMinimalWindow): start (until its
//     timing line, then 1 s more), open (ShowWindowAsync until it answers
//     and is visible, then 1 s more), then WM_CLOSE, which ends it.
//     Prints one line "result key=value ...".
//
//   dormil_wait_watcher blocked dormil|minimal EXE OPENINGS
//     Starts EXE, Dormil's test build, whose every directory read blocks
//     (DORMIL_TEST_READ_DELAY_MS in the environment, e.g. 10000), or the
//     bare window program as the floor (opened with ShowWindowAsync, hidden
//     with ShowWindowAsync, ended with WM_CLOSE), and pings
//     its main window every 5 ms. Half a second after the window appears
//     (its first walk now blocked in a read) it opens the window OPENINGS
//     times (the tray menu's Open, then WM_CLOSE to hide it again), each
//     opening cancelling a walk blocked in a read and starting another, and
//     then ends it with the menu's Exit. Prints "result kind=blocked" with
//     the longest opening (posted command until visible and answering) and
//     each (open_each_ms, comma-separated), the
//     longest stretch without an answer over the openings, and from Exit's
//     command: until the main window is gone (exit_window_gone_ms) and until
//     the process has ended (exit_process_ms; Wine's tray takes about 2 s of
//     that to remove the last icon).
//
//   dormil_wait_watcher memory dormil|minimal EXE ITEMS
//     Starts EXE (the shipped dormil.exe, its test build or the bare window
//     program) and reads its committed private pages from outside
//     (VirtualQueryEx: committed, private), every 20 ms while its walk runs
//     until ListView1 holds ITEMS items (the bare window: for 2 s), keeping
//     the largest; then, once the walk's threads have ended (Dormil: fewer
//     threads than at the most, for 1 s), once more. Ends it the normal
//     way. Dormil is first opened three times (Open, then WM_CLOSE once its
//     walk's threads have ended). Prints "result kind=memory
//     walking_max_kib=<n> idle_kib=<n> idle_after_3_openings_kib=<n>
//     threads_walking_max=<n> threads_idle=<n>". With --regions, also lists
//     the committed private regions at the largest sample and once idle, one
//     "region when=walking|idle base=<hex> alloc=<hex> kib=<n>" line each
//     (alloc: the base of the allocation the region belongs to), to tell
//     heap, stacks and other allocations apart.
#include <windows.h>
// tlhelp32.h needs the types of windows.h.
#include <tlhelp32.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "discovery.h"
#include "win32_file_system.h"

namespace {

constexpr const char* kMinimalClass = "DormilMinimalWindow";

std::int64_t NowUs() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::int64_t>(now.QuadPart) * 1000000 / frequency;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, std::size_t size)
      : process_(process),
        p_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  ~RemoteMemory() {
    if (p_ != nullptr) VirtualFreeEx(process_, p_, 0, MEM_RELEASE);
  }
  char* bytes() const { return static_cast<char*>(p_); }

 private:
  HANDLE process_;
  void* p_;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string WindowsDirectory() {
  char buffer[MAX_PATH + 1] = {};
  GetWindowsDirectoryA(buffer, MAX_PATH);
  return buffer;
}

std::vector<std::string> ReferenceWalk() {
  dormil::Win32FileSystem port;
  std::vector<std::string> list;
  dormil::FindScreenSavers(port, WindowsDirectory() + "\\*.scr", true,
                           [&list](const std::string& path) { list.push_back(path); });
  return list;
}

void Floor(const std::string& directory) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.') {
      Floor(directory + "\\" + found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

int Reference(const std::string& listFile, int floorReps) {
  const std::int64_t start = NowUs();
  const std::vector<std::string> list = ReferenceWalk();
  const std::int64_t walked = NowUs();
  std::FILE* out = std::fopen(listFile.c_str(), "wb");
  if (out == nullptr) return 1;
  for (const std::string& path : list) std::fprintf(out, "%s\n", path.c_str());
  std::fclose(out);
  std::printf("reference items=%zu ms=%.1f\n", list.size(), (walked - start) / 1e3);
  for (int i = 0; i < floorReps; ++i) {
    const std::int64_t t = NowUs();
    Floor(WindowsDirectory());
    std::printf("floor ms=%.1f\n", (NowUs() - t) / 1e3);
    std::fflush(stdout);
  }
  return 0;
}

constexpr DWORD kPingEveryMs = 5;

// The phases of a watch; the pinger keeps the longest stretch of each.
enum Phase { kStart, kOpen, kNew, kPhases };

class Pinger {
 public:
  explicit Pinger(HWND window) : window_(window), thread_([this] { Run(); }) {}
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;
  ~Pinger() { Stop(); }

  void SetPhase(Phase phase) {
    phaseStart_[phase] = NowUs();
    phase_ = phase;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::int64_t LongestUs(Phase phase) const { return longest_[phase]; }
  // When the phase's longest stretch ended, from the phase's start.
  std::int64_t LongestEndUs(Phase phase) const { return longestEnd_[phase] - phaseStart_[phase]; }
  std::int64_t FirstAnswerUs() const { return firstAnswer_; }
  std::int64_t LastAnswerUs() const { return lastAnswer_; }

 private:
  void Run() {
    const std::int64_t start = NowUs();
    std::int64_t previous = start;
    while (!stop_) {
      DWORD_PTR result = 0;
      if (SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0) {
        const std::int64_t now = NowUs();
        if (firstAnswer_ == 0) firstAnswer_ = now - start;
        const Phase phase = phase_;
        if (now - previous > longest_[phase]) {
          longest_[phase] = now - previous;
          longestEnd_[phase] = now;
        }
        previous = now;
        lastAnswer_ = now;
      } else if (!IsWindow(window_)) {
        break;
      }
      Sleep(kPingEveryMs);
    }
  }

  HWND window_;
  std::atomic<Phase> phase_{kStart};
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> longest_[kPhases] = {};
  std::atomic<std::int64_t> longestEnd_[kPhases] = {};
  std::atomic<std::int64_t> phaseStart_[kPhases] = {};
  std::atomic<std::int64_t> firstAnswer_{0};
  std::atomic<std::int64_t> lastAnswer_{0};
  std::thread thread_;
};

struct Found {
  DWORD process;
  const char* className;
  HWND window = nullptr;
};

BOOL CALLBACK FindWindowOf(HWND window, LPARAM lParam) {
  auto* found = reinterpret_cast<Found*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (process == found->process && std::strcmp(name, found->className) == 0) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

// "&Open" as the user gives it: a double click on the icon (the menu's default
// item), by the icon's callback message to the process's tray window. A menu
// command posted from outside runs nothing.
void OpenByIcon(DWORD process) {
  Found tray{process, dormil::ids::kTrayWindowClass};
  EnumWindows(&FindWindowOf, reinterpret_cast<LPARAM>(&tray));
  PostMessageA(tray.window, dormil::ids::kTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
}

// The ListView1 items of another process. The form's window exists before
// its controls: the list is looked up when first needed.
class ListReader {
 public:
  ListReader(HANDLE process, HWND form) : process_(process), form_(form), remote_(process, 4096) {}

  int Count() const {
    if (list_ == nullptr) list_ = GetDlgItem(form_, dormil::ids::kListView1);
    if (list_ == nullptr) return -1;
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutA(list_, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 10000, &count)) return -1;
    return static_cast<int>(count);
  }

  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    const int count = Count();
    constexpr std::size_t kText = 2048;
    for (int i = 0; i < count; ++i) {
      LVITEMA item{};
      item.iSubItem = 0;
      item.cchTextMax = kText - 1;
      item.pszText = remote_.bytes() + 1024;
      SIZE_T written = 0;
      WriteProcessMemory(process_, remote_.bytes(), &item, sizeof item, &written);
      DWORD_PTR length = 0;
      SendMessageTimeoutA(list_, LVM_GETITEMTEXTA, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(remote_.bytes()), SMTO_NORMAL, 10000, &length);
      std::string text(kText, '\0');
      SIZE_T read = 0;
      ReadProcessMemory(process_, remote_.bytes() + 1024, text.data(), kText - 1, &read);
      text.resize(std::strlen(text.c_str()));
      items.push_back(text);
    }
    return items;
  }

 private:
  HANDLE process_;
  HWND form_;
  mutable HWND list_ = nullptr;
  RemoteMemory remote_;
};

// The "list complete" lines of the log so far: their us= values.
std::vector<std::int64_t> ListCompleteTimes(const std::string& log) {
  std::vector<std::int64_t> times;
  for (const std::string& line : ReadLines(log)) {
    if (line.rfind("list complete ", 0) != 0) continue;
    const std::size_t at = line.find(" us=");
    if (at != std::string::npos) times.push_back(std::atoll(line.c_str() + at + 4));
  }
  return times;
}

std::int64_t LoopStartUs(const std::string& log) {
  for (const std::string& line : ReadLines(log)) {
    const std::size_t at = line.find("loop_start_us=");
    if (line.rfind("timing ", 0) == 0 && at != std::string::npos) {
      return std::atoll(line.c_str() + at + 14);
    }
  }
  return -1;
}

// Polls `done` every `everyMs` for at most `limitMs`; true when it held.
// Short waits poll every millisecond; waits for a walk's end poll the log
// seldom, so as to take little from the program watched.
template <typename Condition>
bool WaitFor(int limitMs, Condition done, DWORD everyMs = 1) {
  const std::int64_t end = NowUs() + static_cast<std::int64_t>(limitMs) * 1000;
  while (!done()) {
    if (NowUs() > end) return false;
    Sleep(everyMs);
  }
  return true;
}

constexpr DWORD kLogPollMs = 50;
// How long a walk, and an opening, may take before the watch gives up on
// it (its figure then reads the limit, its list check 0).
constexpr int kWalkLimitMs = 150000;
constexpr int kOpenLimitMs = 30000;

bool Answers(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
}

int Watch(bool dormil, bool outside, const std::string& exe, const std::string& log,
          const std::string& listFile, const std::string& newScr, bool checkOrder) {
  const std::vector<std::string> reference = ReadLines(listFile);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::string commandLine = "\"" + exe + "\"";
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    std::fprintf(stderr, "cannot start %s (error %lu)\n", exe.c_str(), GetLastError());
    return 1;
  }
  const Handle process(info.hProcess);
  const Handle thread(info.hThread);
  const std::int64_t launched = NowUs();

  Found found{info.dwProcessId, dormil ? dormil::ids::kFormClass : kMinimalClass};
  if (!WaitFor(120000, [&] {
        EnumWindows(&FindWindowOf, reinterpret_cast<LPARAM>(&found));
        return found.window != nullptr;
      })) {
    std::fprintf(stderr, "no window of %s within 120 s\n", exe.c_str());
    TerminateProcess(process.get(), 1);
    return 1;
  }
  const std::int64_t windowFound = NowUs() - launched;
  const HWND window = found.window;
  Pinger pinger(window);
  pinger.SetPhase(kStart);
  std::string result = std::string("result kind=") +
                       (outside  ? "shipped"
                        : dormil ? "dormil"
                                 : "minimal") +
                       " window_found_ms=" + std::to_string(windowFound / 1000);
  auto add = [&result](const char* key, double value) {
    char text[64];
    std::snprintf(text, sizeof text, " %s=%.1f", key, value);
    result += text;
  };
  auto addFlag = [&result](const char* key, bool value) {
    result += std::string(" ") + key + "=" + (value ? "1" : "0");
  };

  if (!dormil) {
    WaitFor(
        60000, [&] { return LoopStartUs(log) >= 0; }, kLogPollMs);
    add("ready_ms", LoopStartUs(log) / 1e3);
    Sleep(1000);
    pinger.SetPhase(kOpen);
    const std::int64_t open = NowUs();
    ShowWindowAsync(window, SW_SHOWNOACTIVATE);
    WaitFor(30000, [&] { return IsWindowVisible(window) && Answers(window); });
    add("open_ms", (NowUs() - open) / 1e3);
    Sleep(1000);
  } else {
    const ListReader reader(process.get(), window);
    // Start-up until the list is complete: as the test build's log says, or,
    // from outside only, once the list holds as many items as the reference.
    const bool ready = WaitFor(
        kWalkLimitMs,
        [&] {
          return outside ? reader.Count() == static_cast<int>(reference.size())
                         : !ListCompleteTimes(log).empty();
        },
        kLogPollMs);
    if (!ready) std::fprintf(stderr, "no complete list within %d s\n", kWalkLimitMs / 1000);
    const std::vector<std::int64_t> startTimes = ListCompleteTimes(log);
    if (outside) {
      add("ready_ms", ready ? (NowUs() - launched) / 1e3 : -1);
    } else {
      add("ready_ms", startTimes.empty() ? -1 : startTimes[0] / 1e3);
    }
    addFlag("start_list_equal", reader.Items() == reference);
    Sleep(300);

    // Opening with nothing changed on disk.
    pinger.SetPhase(kOpen);
    const std::int64_t open = NowUs();
    OpenByIcon(info.dwProcessId);
    // The time is taken when the window, visible, has answered and shows the
    // list's count: the visible style is set early in ShowWindow, and the
    // answer comes only once the opening's handler has returned. Reading the
    // items across the process boundary, to compare them, comes after the
    // time and takes longer than the wait itself.
    std::int64_t polled = 0;
    const bool shown = WaitFor(kOpenLimitMs, [&] {
      if (!IsWindowVisible(window) || !Answers(window) ||
          reader.Count() != static_cast<int>(reference.size())) {
        return false;
      }
      polled = NowUs();
      return reader.Items() == reference;
    });
    add("open_ms", (polled - open) / 1e3);
    addFlag("open_list_equal", shown);

    // Hidden and opened again while that opening's walk still runs: the walk
    // is cancelled and a new one starts.
    PostMessageA(window, WM_CLOSE, 0, 0);
    WaitFor(30000, [&] { return !IsWindowVisible(window); });
    const bool walkStillRan = ListCompleteTimes(log).size() == startTimes.size();
    const std::int64_t reopen = NowUs();
    OpenByIcon(info.dwProcessId);
    WaitFor(kOpenLimitMs, [&] { return IsWindowVisible(window) && Answers(window); });
    add("reopen_ms", (NowUs() - reopen) / 1e3);
    if (!outside) {
      addFlag("reopened_during_walk",
              walkStillRan && ListCompleteTimes(log).size() == startTimes.size());
      WaitFor(
          kWalkLimitMs, [&] { return ListCompleteTimes(log).size() > startTimes.size(); },
          kLogPollMs);
      add("open_walk_ms", (NowUs() - open) / 1e3);
      addFlag("open_walk_list_equal", reader.Items() == reference);
    }

    // Hidden again; a new screensaver deep down; opened again.
    PostMessageA(window, WM_CLOSE, 0, 0);
    WaitFor(30000, [&] { return !IsWindowVisible(window); });
    Sleep(300);
    const std::size_t walksBefore = ListCompleteTimes(log).size();
    pinger.SetPhase(kNew);
    const std::int64_t created = NowUs();
    {
      const Handle file(CreateFileA(newScr.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file.get() == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot create %s (error %lu)\n", newScr.c_str(), GetLastError());
      }
    }
    OpenByIcon(info.dwProcessId);
    const bool listed = WaitFor(kWalkLimitMs, [&] {
      if (reader.Count() != static_cast<int>(reference.size()) + 1) return false;
      polled = NowUs();
      const std::vector<std::string> items = reader.Items();
      return std::find(items.begin(), items.end(), newScr) != items.end();
    });
    add("new_listed_ms", (polled - created) / 1e3);
    if (!outside) {
      WaitFor(
          kWalkLimitMs, [&] { return ListCompleteTimes(log).size() > walksBefore; }, kLogPollMs);
    }
    std::vector<std::string> items = reader.Items();
    std::vector<std::string> withoutNew = items;
    withoutNew.erase(std::remove(withoutNew.begin(), withoutNew.end(), newScr), withoutNew.end());
    addFlag("new_list_equal", listed && items.size() == reference.size() + 1 &&
                                  withoutNew == reference &&
                                  (!checkOrder || items == ReferenceWalk()));
    PostMessageA(window, WM_CLOSE, 0, 0);
    WaitFor(30000, [&] { return !IsWindowVisible(window); });
    DeleteFileA(newScr.c_str());
  }

  pinger.Stop();
  add("first_answer_ms", pinger.FirstAnswerUs() / 1e3);
  add("gap_start_ms", pinger.LongestUs(kStart) / 1e3);
  add("gap_open_ms", pinger.LongestUs(kOpen) / 1e3);
  add("gap_open_end_at_ms", pinger.LongestEndUs(kOpen) / 1e3);
  if (dormil) {
    add("gap_new_ms", pinger.LongestUs(kNew) / 1e3);
    add("gap_new_end_at_ms", pinger.LongestEndUs(kNew) / 1e3);
  }
  if (!outside) add("loop_start_ms", LoopStartUs(log) / 1e3);

  // Ended from outside: its message loop told to quit (a menu command posted
  // from outside runs nothing), or the bare window closed.
  if (dormil) {
    PostMessageA(window, WM_QUIT, 0, 0);  // its loop ends, and the program with it
  } else {
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "%s did not end within 30 s; terminated\n", exe.c_str());
    TerminateProcess(process.get(), 1);
  }
  std::printf("%s\n", result.c_str());
  return 0;
}

// Committed private pages of another process, as the test build counts its
// own.
std::uint64_t PrivateCommitOf(HANDLE process) {
  std::uint64_t total = 0;
  const char* address = nullptr;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQueryEx(process, address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

// The committed private regions of another process, as lines.
std::string PrivateRegionsOf(HANDLE process, const char* when) {
  std::string lines;
  const char* address = nullptr;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQueryEx(process, address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      char line[160];
      std::snprintf(line, sizeof line, "region when=%s base=%p alloc=%p kib=%llu\n", when,
                    region.BaseAddress, region.AllocationBase,
                    static_cast<unsigned long long>(region.RegionSize / 1024));
      lines += line;
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return lines;
}

int ThreadsOf(DWORD processId) {
  const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == processId) ++count;
  }
  return count;
}

int ItemCount(HWND form) {
  const HWND list = GetDlgItem(form, dormil::ids::kListView1);
  DWORD_PTR count = 0;
  if (list == nullptr ||
      !SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 10000, &count)) {
    return -1;
  }
  return static_cast<int>(count);
}

struct Started {
  PROCESS_INFORMATION info{};
  HWND window = nullptr;
};

bool StartAndFind(const std::string& exe, const char* className, Started* started) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string commandLine = "\"" + exe + "\"";
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started->info)) {
    std::fprintf(stderr, "cannot start %s (error %lu)\n", exe.c_str(), GetLastError());
    return false;
  }
  Found found{started->info.dwProcessId, className};
  if (!WaitFor(120000, [&] {
        EnumWindows(&FindWindowOf, reinterpret_cast<LPARAM>(&found));
        return found.window != nullptr;
      })) {
    std::fprintf(stderr, "no window of %s within 120 s\n", exe.c_str());
    TerminateProcess(started->info.hProcess, 1);
    return false;
  }
  started->window = found.window;
  return true;
}

int Blocked(bool dormil, const std::string& exe, int openings) {
  Started started;
  if (!StartAndFind(exe, dormil ? dormil::ids::kFormClass : kMinimalClass, &started)) return 1;
  const Handle process(started.info.hProcess);
  const Handle thread(started.info.hThread);
  const HWND window = started.window;
  Pinger pinger(window);
  pinger.SetPhase(kStart);
  Sleep(500);
  pinger.SetPhase(kOpen);
  std::int64_t longestOpen = 0;
  std::string each;
  for (int i = 0; i < openings; ++i) {
    const std::int64_t open = NowUs();
    if (dormil) {
      OpenByIcon(started.info.dwProcessId);
    } else {
      ShowWindowAsync(window, SW_SHOWNOACTIVATE);
    }
    if (!WaitFor(kOpenLimitMs, [&] { return IsWindowVisible(window) && Answers(window); })) {
      std::fprintf(stderr, "opening %d: not shown within %d s\n", i + 1, kOpenLimitMs / 1000);
    }
    const std::int64_t took = NowUs() - open;
    longestOpen = std::max(longestOpen, took);
    char figure[32];
    std::snprintf(figure, sizeof figure, "%s%.1f", i == 0 ? "" : ",", took / 1e3);
    each += figure;
    if (dormil) {
      PostMessageA(window, WM_CLOSE, 0, 0);
    } else {
      ShowWindowAsync(window, SW_HIDE);
    }
    WaitFor(30000, [&] { return !IsWindowVisible(window); });
    Sleep(300);
  }
  pinger.SetPhase(kNew);
  const std::int64_t exitClicked = NowUs();
  if (dormil) {
    PostMessageA(window, WM_QUIT, 0, 0);  // its loop ends, and the program with it
  } else {
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  WaitFor(30000, [&] { return !IsWindow(window); });
  const std::int64_t windowGone = NowUs() - exitClicked;
  const bool ended = WaitForSingleObject(process.get(), 30000) == WAIT_OBJECT_0;
  const std::int64_t processEnded = NowUs() - exitClicked;
  pinger.Stop();
  if (!ended) {
    std::fprintf(stderr, "%s did not end within 30 s of Exit; terminated\n", exe.c_str());
    TerminateProcess(process.get(), 1);
  }
  std::printf(
      "result kind=blocked openings=%d open_max_ms=%.1f open_each_ms=%s gap_open_ms=%.1f "
      "gap_start_ms=%.1f exit_window_gone_ms=%.1f exit_process_ms=%.1f ended=%d\n",
      openings, longestOpen / 1e3, each.c_str(), pinger.LongestUs(kOpen) / 1e3,
      pinger.LongestUs(kStart) / 1e3, windowGone / 1e3, processEnded / 1e3, ended ? 1 : 0);
  return ended ? 0 : 1;
}

int Memory(bool dormil, const std::string& exe, int items, bool regions) {
  Started started;
  if (!StartAndFind(exe, dormil ? dormil::ids::kFormClass : kMinimalClass, &started)) return 1;
  const Handle process(started.info.hProcess);
  const Handle thread(started.info.hThread);
  const HWND window = started.window;
  std::uint64_t walkingMax = 0;
  std::string walkingRegions;
  int threadsMax = 0;
  const std::int64_t found = NowUs();
  WaitFor(
      150000,
      [&] {
        const std::uint64_t now = PrivateCommitOf(process.get());
        if (now > walkingMax) {
          walkingMax = now;
          if (regions) walkingRegions = PrivateRegionsOf(process.get(), "walking");
        }
        threadsMax = std::max(threadsMax, ThreadsOf(started.info.dwProcessId));
        return dormil ? ItemCount(window) == items : NowUs() - found > 2000000;
      },
      20);
  // The list may be whole before the walk has read the rest of the tree: wait
  // until the walk's threads have gone (Dormil: fewer threads than at the
  // most) and the count has not changed for a second.
  int threads = ThreadsOf(started.info.dwProcessId);
  std::int64_t stableSince = NowUs();
  WaitFor(
      120000,
      [&] {
        const int now = ThreadsOf(started.info.dwProcessId);
        if (now != threads) {
          threads = now;
          stableSince = NowUs();
        }
        return (!dormil || threads < threadsMax) && NowUs() - stableSince > 1000000;
      },
      20);
  const std::uint64_t idle = PrivateCommitOf(process.get());
  if (regions) {
    std::printf("%s%s", walkingRegions.c_str(), PrivateRegionsOf(process.get(), "idle").c_str());
  }
  // Dormil: three openings, each walking the tree again, and idle once more
  // after each walk: what a walk leaves behind would add up here.
  std::uint64_t idleAfterOpenings = idle;
  for (int i = 0; dormil && i < 3; ++i) {
    OpenByIcon(started.info.dwProcessId);
    WaitFor(kOpenLimitMs, [&] { return IsWindowVisible(window) && Answers(window); });
    int most = ThreadsOf(started.info.dwProcessId);
    WaitFor(
        kWalkLimitMs,
        [&] {
          const int now = ThreadsOf(started.info.dwProcessId);
          most = std::max(most, now);
          return now < most;
        },
        20);
    PostMessageA(window, WM_CLOSE, 0, 0);
    Sleep(1000);
    idleAfterOpenings = PrivateCommitOf(process.get());
  }
  if (regions && dormil) std::printf("%s", PrivateRegionsOf(process.get(), "reopened").c_str());
  if (dormil) {
    PostMessageA(window, WM_QUIT, 0, 0);  // its loop ends, and the program with it
  } else {
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
  }
  std::printf(
      "result kind=memory walking_max_kib=%llu idle_kib=%llu idle_after_3_openings_kib=%llu "
      "threads_walking_max=%d threads_idle=%d\n",
      static_cast<unsigned long long>(walkingMax / 1024),
      static_cast<unsigned long long>(idle / 1024),
      static_cast<unsigned long long>(idleAfterOpenings / 1024), threadsMax, threads);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "reference") {
    const int reps = args.size() >= 4 && args[2] == "--floor-reps" ? std::atoi(args[3].c_str()) : 3;
    return Reference(args[1], reps);
  }
  if (args.size() >= 6 && args[0] == "watch" &&
      (args[1] == "dormil" || args[1] == "shipped" || args[1] == "minimal")) {
    return Watch(args[1] != "minimal", args[1] == "shipped", args[2], args[3], args[4], args[5],
                 args.size() >= 7 && args[6] == "--check-order");
  }
  if (args.size() == 4 && args[0] == "blocked" && (args[1] == "dormil" || args[1] == "minimal")) {
    return Blocked(args[1] == "dormil", args[2], std::atoi(args[3].c_str()));
  }
  if ((args.size() == 4 || (args.size() == 5 && args[4] == "--regions")) && args[0] == "memory" &&
      (args[1] == "dormil" || args[1] == "minimal")) {
    return Memory(args[1] == "dormil", args[2], std::atoi(args[3].c_str()), args.size() == 5);
  }
  std::fprintf(stderr,
               "usage: %s reference LISTFILE [--floor-reps N]\n"
               "       %s watch dormil|shipped|minimal EXE LOGFILE LISTFILE NEWSCR "
               "[--check-order]\n"
               "       %s blocked dormil|minimal EXE OPENINGS\n"
               "       %s memory dormil|minimal EXE ITEMS [--regions]\n",
               argv[0], argv[0], argv[0], argv[0]);
  return 2;
}
