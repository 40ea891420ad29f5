// The bodies of the test build's observation points (declared in
// src/shell/test_hooks.h, which describes the log lines). Linked into
// dormil_testhooks only; the benchmarks' yardstick uses the timing line.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>
#if defined(_MSC_VER)
#include <intrin.h>  // __readgsqword, __readfsdword
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "test_hooks.h"

namespace dormil::shell::testhooks {

void AppendLine(const std::string& line) {
  const char* path = std::getenv("DORMIL_TEST_LOG");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* file = std::fopen(path, "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

static std::uint64_t FileTimeTo100ns(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Microseconds since this process was created.
std::uint64_t MicrosecondsSinceProcessStart() {
  FILETIME creation{}, exit{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
  FILETIME now{};
  using PreciseFn = void(WINAPI*)(LPFILETIME);
  static const auto precise = reinterpret_cast<PreciseFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
  if (precise != nullptr) {
    precise(&now);
  } else {
    GetSystemTimeAsFileTime(&now);
  }
  const std::uint64_t start = FileTimeTo100ns(creation);
  const std::uint64_t current = FileTimeTo100ns(now);
  return current > start ? (current - start) / 10 : 0;
}

namespace {
struct MemoryFigures {
  std::uint64_t privateBytes = 0;
  std::uint64_t pagefileUsage = 0;
  std::uint64_t workingSet = 0;
  std::uint64_t privateCommit = 0;
};
}  // namespace

// GetProcessMemoryInfo is looked up at run time (kernel32 from Windows 7 on,
// psapi.dll before), so that the test build links no psapi library.
static MemoryFigures CurrentMemory() {
  MemoryFigures figures;
  using MemoryInfoFn = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);
  auto find = [](const char* module) -> MemoryInfoFn {
    HMODULE handle = GetModuleHandleA(module);
    if (handle == nullptr) handle = LoadLibraryA(module);  // psapi.dll stays loaded: once
    if (handle == nullptr) return nullptr;
    const char* name = module[0] == 'k' ? "K32GetProcessMemoryInfo" : "GetProcessMemoryInfo";
    return reinterpret_cast<MemoryInfoFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
  };
  MemoryInfoFn memoryInfo = find("kernel32.dll");
  if (memoryInfo == nullptr) memoryInfo = find("psapi.dll");
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (memoryInfo != nullptr &&
      memoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                 sizeof counters)) {
    figures.privateBytes = counters.PrivateUsage;
    figures.pagefileUsage = counters.PagefileUsage;
    figures.workingSet = counters.WorkingSetSize;
  }
  const char* address = nullptr;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      figures.privateCommit += region.RegionSize;
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return figures;
}

// The timing line: shared with the benchmark's minimal window program, so
// that both are measured the same way.
std::string TimingLine(std::uint64_t formCreateEnd, std::uint64_t loopStart) {
  const MemoryFigures memory = CurrentMemory();
  return "timing formcreate_end_us=" + std::to_string(formCreateEnd) +
         " loop_start_us=" + std::to_string(loopStart) +
         " private_bytes=" + std::to_string(memory.privateBytes) +
         " pagefile_bytes=" + std::to_string(memory.pagefileUsage) +
         " working_set_bytes=" + std::to_string(memory.workingSet) +
         " private_commit_bytes=" + std::to_string(memory.privateCommit);
}

bool BenchExitRequested() {
  const char* value = std::getenv("DORMIL_BENCH_EXIT");
  return value != nullptr && std::string(value) == "1";
}

namespace {
std::uint64_t formCreateEnd = 0;
}  // namespace

void RecordFormCreateEnd() { formCreateEnd = MicrosecondsSinceProcessStart(); }

void LoopStart() {
  static bool written = false;
  if (written) return;
  written = true;
  AppendLine(TimingLine(formCreateEnd, MicrosecondsSinceProcessStart()));
  if (BenchExitRequested()) PostQuitMessage(0);
}

static std::string MenuItems(HMENU menu) {
  std::string line;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += '|';
    char text[256] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = sizeof text - 1;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.fType & MFT_SEPARATOR) {
      line += "[sep]";
      continue;
    }
    line += text;
    if (info.fState & MFS_DEFAULT) line += "[default]";
    if (info.fState & MFS_GRAYED) line += "[grey]";
    if (info.hSubMenu != nullptr) {
      line += '{';
      line += MenuItems(info.hSubMenu);
      line += '}';
    }
  }
  return line;
}

void Menu(HMENU menu) { AppendLine("menu " + MenuItems(menu)); }

std::uint64_t PauseSeconds(std::uint64_t seconds) {
  const char* value = std::getenv("DORMIL_TEST_PAUSE_SECONDS");
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : seconds;
}

void PauseTimer(std::uint32_t ms) {
  AppendLine(ms == 0 ? std::string("pause timer off") : "pause timer on " + std::to_string(ms));
}

void TrayPicture(const char* name, int size, bool loaded) {
  AppendLine(std::string("tray picture ") + name + " " + std::to_string(size) +
             (loaded ? "" : " failed"));
}

void TrayNotice(const std::string& text, bool shown) {
  AppendLine(std::string("tray notice ") + (shown ? "1 " : "0 ") + text);
}

void FailPoint(const char* point) {
  const char* wanted = std::getenv("DORMIL_TEST_FAIL_AT");
  if (wanted != nullptr && std::string(wanted) == point) {
    throw std::runtime_error(std::string("test failure at ") + point);
  }
}

// True when this add of the tray icon is to fail (DORMIL_TEST_TRAY_ADD_FAILS).
bool TrayAddFails() {
  static long remaining = [] {
    const char* value = std::getenv("DORMIL_TEST_TRAY_ADD_FAILS");
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
  }();
  if (remaining <= 0) return false;
  --remaining;
  return true;
}

namespace {

// The objects whose constructor has begun and whose members are not yet destroyed.
std::set<const void*>& Live() {
  static std::set<const void*> live;
  return live;
}

}  // namespace

Lifetime::Lifetime(const void* object) : object_(object) { Live().insert(object); }
Lifetime::~Lifetime() { Live().erase(object_); }

void CheckAlive(const void* object, unsigned message) {
  if (Live().count(object) != 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "fault message 0x%04x to a destroyed MainForm", message);
  AppendLine(text);
}

// Counts of this process's handles and objects found by trying every handle
// value: Wine 8 answers GetProcessHandleCount and GetGuiResources with 0.
static unsigned CountKernelHandles() {
  unsigned count = 0;
  for (UINT_PTR value = 4; value < 0x4000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// Wine keeps a GDI handle table per process, reached from the PEB like
// Windows' shared one; an entry in use has a non-zero type. Read only when
// GetGuiResources gives nothing (Wine): Windows lays its table out otherwise
// and shares it between processes.
static unsigned CountGdiTableEntries() {
  struct Entry {
    std::uint64_t object;
    std::uint16_t processId;
    std::uint16_t count;
    std::uint8_t type;
    std::uint8_t stock;
    std::uint8_t generation;
    std::uint8_t any;
    std::uint64_t user;
  };
  static_assert(sizeof(Entry) == 24);
  const char* peb = nullptr;
#if defined(_MSC_VER) && defined(_WIN64)
  peb = reinterpret_cast<const char*>(__readgsqword(0x60));
#elif defined(_MSC_VER)
  peb = reinterpret_cast<const char*>(__readfsdword(0x30));
#elif defined(_WIN64)
  asm("movq %%gs:0x60, %0" : "=r"(peb));
#else
  asm("movl %%fs:0x30, %0" : "=r"(peb));
#endif
  constexpr std::size_t kGdiTableOffset = sizeof(void*) == 8 ? 0xF8 : 0x94;
  const auto* table = *reinterpret_cast<const Entry* const*>(peb + kGdiTableOffset);
  if (table == nullptr) return 0;
  unsigned count = 0;
  for (int i = 0; i < 0x10000; ++i) {
    if (table[i].type != 0) ++count;
  }
  return count;
}

static BOOL CALLBACK CountChildWindow(HWND, LPARAM counter) {
  ++*reinterpret_cast<unsigned*>(counter);
  return TRUE;
}

static BOOL CALLBACK CountWindow(HWND window, LPARAM counter) {
  ++*reinterpret_cast<unsigned*>(counter);
  EnumChildWindows(window, &CountChildWindow, counter);
  return TRUE;
}

// USER objects of this thread: its windows with their children, and the menus,
// icons and cursors found by trying every 16-bit user handle (Wine takes a
// handle without its generation).
static unsigned CountUserObjects() {
  unsigned count = 0;
  EnumThreadWindows(GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&count));
  using FrameInfoFn = HCURSOR(WINAPI*)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);
  static const auto frameInfo = reinterpret_cast<FrameInfoFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "GetCursorFrameInfo")));
  for (UINT_PTR value = 0x20; value < 0x4000; value += 2) {
    if (IsMenu(reinterpret_cast<HMENU>(value))) {
      ++count;
    } else if (frameInfo != nullptr) {
      DWORD rate = 0;
      DWORD steps = 0;
      if (frameInfo(reinterpret_cast<HCURSOR>(value), 0, 0, &rate, &steps) != nullptr) ++count;
    }
  }
  return count;
}

static std::string ResourcesLine(std::size_t walkThreads) {
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  return "resources handles=" + std::to_string(handles) + " gdi=" + std::to_string(gdi) +
         " user=" + std::to_string(user) + " handles_scan=" + std::to_string(CountKernelHandles()) +
         " gdi_table=" + std::to_string(gdi == 0 ? CountGdiTableEntries() : 0) +
         " user_scan=" + std::to_string(CountUserObjects()) +
         " private_commit_bytes=" + std::to_string(CurrentMemory().privateCommit) +
         " walk_threads=" + std::to_string(walkThreads);
}

bool SetSysColorOnRequest(UINT message, WPARAM wParam, LPARAM lParam) {
  static const UINT request = RegisterWindowMessageA("DormilTestSetSysColor");
  if (message != request) return false;
  const int index = static_cast<int>(wParam);
  const auto color = static_cast<COLORREF>(lParam);
  SetSysColors(1, &index, &color);
  return true;
}

// On the registered message "DormilTestReport": the resources line; with
// wParam 1 only when no walk thread exists (answer 2 when written, 1 when not).
bool ReportOnRequest(UINT message, WPARAM wParam, const std::function<std::size_t()>& walkThreads,
                     LRESULT& answer) {
  static const UINT request = RegisterWindowMessageA("DormilTestReport");
  if (message != request) return false;
  const std::size_t threads = walkThreads();
  if (wParam == 1 && threads > 0) {
    answer = 1;
    return true;
  }
  AppendLine(ResourcesLine(threads));
  answer = 2;
  return true;
}

void Handler(const std::string& name) { AppendLine("handler " + name); }

void TrayRetry(bool on) { AppendLine(on ? "tray retry on" : "tray retry off"); }

void TrayMouseMessage(LPARAM notification) {
  char text[32];
  std::snprintf(text, sizeof text, "tray mouse 0x%04x", static_cast<unsigned>(notification));
  AppendLine(text);
}

void Layout(int textHeight) { AppendLine("layout text_height=" + std::to_string(textHeight)); }

void ListComplete(long long items) {
  AppendLine("list complete items=" + std::to_string(items) +
             " us=" + std::to_string(MicrosecondsSinceProcessStart()));
}

void WalkCancelled(std::uint64_t startUs) {
  AppendLine("walk cancel_us=" + std::to_string(MicrosecondsSinceProcessStart() - startUs));
}

void Span(const char* name, std::uint64_t startUs) {
  AppendLine(std::string("span ") + name +
             " us=" + std::to_string(MicrosecondsSinceProcessStart() - startUs));
}

void StartStep(const char* step) {
  AppendLine(std::string("start ") + step +
             " at_us=" + std::to_string(MicrosecondsSinceProcessStart()));
}

namespace {

// Microseconds on the performance counter: read in the process, with no call
// to the server as GetProcessTimes makes under Wine, so cheap enough for
// every message.
std::int64_t CounterUs() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::int64_t>(now.QuadPart / frequency * 1000000 +
                                   now.QuadPart % frequency * 1000000 / frequency);
}

std::int64_t SlowMessageUs() {
  static const std::int64_t threshold = [] {
    const char* value = std::getenv("DORMIL_TEST_SLOW_MESSAGE_MS");
    return value != nullptr && *value != '\0' ? std::strtoll(value, nullptr, 10) * 1000 : 5000;
  }();
  return threshold;
}

// How many timed messages are under way on the window thread.
thread_local int messageDepth = 0;

}  // namespace

MessageTimer::MessageTimer(HWND window, UINT message)
    : window_(window),
      message_(message),
      timed_(messageDepth++ == 0),
      start_(timed_ ? CounterUs() : 0) {}

MessageTimer::~MessageTimer() {
  --messageDepth;
  if (!timed_) return;
  const std::int64_t took = CounterUs() - start_;
  if (took < SlowMessageUs()) return;
  char name[128] = "-";
  if (window_ != nullptr && GetClassNameA(window_, name, sizeof name) == 0) {
    std::snprintf(name, sizeof name, "?");
  }
  const std::uint64_t now = MicrosecondsSinceProcessStart();
  char text[256];
  std::snprintf(
      text, sizeof text, "slow message 0x%04x class=%s us=%lld at_us=%llu", message_, name,
      static_cast<long long>(took),
      static_cast<unsigned long long>(now > static_cast<std::uint64_t>(took) ? now - took : 0));
  AppendLine(text);
}

void InfoTip(int item, const std::string& name) {
  AppendLine("infotip " + std::to_string(item) + " " + name);
}

}  // namespace dormil::shell::testhooks
