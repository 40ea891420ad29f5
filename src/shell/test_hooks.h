// Observation points for the GUI tests, compiled only into the test build
// (dormil_testhooks, compile definition DORMIL_TEST_HOOKS). In the real
// program every macro below expands to nothing.
//
// When the environment variable DORMIL_TEST_LOG names a file, the test build
// appends one line per event to it:
//   menu <item>|<item>|...    when the tray menu opens; each item is its
//                             caption, "[sep]" for a separator, and the
//                             default item carries "[default]" after it
//   handler <name>            when a handler of TForm1 runs
//   list complete items=<n> us=<t>
//                             when the list shows a walk's complete result;
//                             t: microseconds since the process was created
//   walk cancel_us=<n>        at the end, how long cancelling the walk (and
//                             waiting for its threads) took
//   infotip <index> <name>    when the list asks for an item's info tip:
//                             the friendly name found (may be empty)
//   layout text_height=<n>    once, at creation: the measured height of the
//                             window's font; positions and sizes of the
//                             layout (made for 13) are scaled by n/13
//   timing formcreate_end_us=<n> loop_start_us=<n> private_bytes=<n>
//          pagefile_bytes=<n> working_set_bytes=<n> private_commit_bytes=<n>
//                             once, at the start of the message loop:
//                             microseconds since the process was created;
//                             then the process's memory, taken right after
//                             the loop-start time: private bytes
//                             (PrivateUsage), commit charge (PagefileUsage;
//                             Windows gives both the same value, Wine 8
//                             leaves PrivateUsage 0 and reports the Unix
//                             process's anonymous memory here) and working
//                             set as GetProcessMemoryInfo reports them (0
//                             when it fails), and the committed private pages
//                             of the address space (VirtualQuery), which
//                             under Wine leaves out the emulator's own
//                             Unix-side memory
//
// With DORMIL_TEST_READ_DELAY_MS=<n>, every directory read of the screensaver
// walk first waits n milliseconds, as on a cold or slow disk, so that a
// scenario can act while a walk is under way on a small tree.
//
// With DORMIL_BENCH_EXIT=1 as well (the start-up benchmark), the program ends
// the normal way right after the timing line: the loop gets WM_QUIT at once.
#pragma once

#ifdef DORMIL_TEST_HOOKS

#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32_port.h"

namespace dormil::shell::testhooks {

inline void AppendLine(const std::string& line) {
  const char* path = std::getenv("DORMIL_TEST_LOG");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* file = std::fopen(path, "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

inline std::uint64_t FileTimeTo100ns(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Microseconds since this process was created.
inline std::uint64_t MicrosecondsSinceProcessStart() {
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

struct MemoryFigures {
  std::uint64_t privateBytes = 0;
  std::uint64_t pagefileUsage = 0;
  std::uint64_t workingSet = 0;
  std::uint64_t privateCommit = 0;
};

// GetProcessMemoryInfo is looked up at run time (kernel32 from Windows 7 on,
// psapi.dll before), so that the test build links no psapi library.
inline MemoryFigures CurrentMemory() {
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
inline std::string TimingLine(std::uint64_t formCreateEnd, std::uint64_t loopStart) {
  const MemoryFigures memory = CurrentMemory();
  return "timing formcreate_end_us=" + std::to_string(formCreateEnd) +
         " loop_start_us=" + std::to_string(loopStart) +
         " private_bytes=" + std::to_string(memory.privateBytes) +
         " pagefile_bytes=" + std::to_string(memory.pagefileUsage) +
         " working_set_bytes=" + std::to_string(memory.workingSet) +
         " private_commit_bytes=" + std::to_string(memory.privateCommit);
}

inline bool BenchExitRequested() {
  const char* value = std::getenv("DORMIL_BENCH_EXIT");
  return value != nullptr && std::string(value) == "1";
}

inline std::uint64_t& FormCreateEnd() {
  static std::uint64_t value = 0;
  return value;
}

inline void LoopStart() {
  static bool written = false;
  if (written) return;
  written = true;
  AppendLine(TimingLine(FormCreateEnd(), MicrosecondsSinceProcessStart()));
  if (BenchExitRequested()) PostQuitMessage(0);
}

// The real Windows, with the directory reads slowed down on request.
class SlowReadingPort final : public Win32Port {
 public:
  SlowReadingPort() {
    const char* value = std::getenv("DORMIL_TEST_READ_DELAY_MS");
    delayMs_ = value != nullptr ? static_cast<DWORD>(std::strtoul(value, nullptr, 10)) : 0;
  }
  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override {
    if (delayMs_ != 0) Sleep(delayMs_);
    return Win32Port::FindFirstFileA(pattern, data);
  }

 private:
  DWORD delayMs_ = 0;
};

inline void Menu(HMENU menu) {
  std::string line = "menu ";
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += '|';
    char text[256] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text - 1;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.fType & MFT_SEPARATOR) {
      line += "[sep]";
      continue;
    }
    line += text;
    if (info.fState & MFS_DEFAULT) line += "[default]";
  }
  AppendLine(line);
}

}  // namespace dormil::shell::testhooks

#define DORMIL_HOOK_HANDLER(name) \
  ::dormil::shell::testhooks::AppendLine(std::string("handler ") + (name))
#define DORMIL_HOOK_MENU(menu) ::dormil::shell::testhooks::Menu(menu)
#define DORMIL_HOOK_FORMCREATE_END()             \
  (::dormil::shell::testhooks::FormCreateEnd() = \
       ::dormil::shell::testhooks::MicrosecondsSinceProcessStart())
#define DORMIL_HOOK_LOOP_START() ::dormil::shell::testhooks::LoopStart()
#define DORMIL_HOOK_LAYOUT(textHeight) \
  ::dormil::shell::testhooks::AppendLine("layout text_height=" + std::to_string(textHeight))
#define DORMIL_HOOK_LIST_COMPLETE(items)               \
  ::dormil::shell::testhooks::AppendLine(              \
      "list complete items=" + std::to_string(items) + \
      " us=" + std::to_string(::dormil::shell::testhooks::MicrosecondsSinceProcessStart()))
#define DORMIL_HOOK_WALK_CANCEL_BEGIN()   \
  const std::uint64_t dormilCancelStart = \
      ::dormil::shell::testhooks::MicrosecondsSinceProcessStart()
#define DORMIL_HOOK_WALK_CANCEL_END()                                              \
  ::dormil::shell::testhooks::AppendLine(                                          \
      "walk cancel_us=" +                                                          \
      std::to_string(::dormil::shell::testhooks::MicrosecondsSinceProcessStart() - \
                     dormilCancelStart))
#define DORMIL_HOOK_INFOTIP(item, name) \
  ::dormil::shell::testhooks::AppendLine("infotip " + std::to_string(item) + " " + (name))

#else

#define DORMIL_HOOK_HANDLER(name) ((void)(name))
#define DORMIL_HOOK_MENU(menu) ((void)(menu))
#define DORMIL_HOOK_FORMCREATE_END() ((void)0)
#define DORMIL_HOOK_LOOP_START() ((void)0)
#define DORMIL_HOOK_LAYOUT(textHeight) ((void)(textHeight))
#define DORMIL_HOOK_LIST_COMPLETE(items) ((void)(items))
#define DORMIL_HOOK_WALK_CANCEL_BEGIN() ((void)0)
#define DORMIL_HOOK_WALK_CANCEL_END() ((void)0)
#define DORMIL_HOOK_INFOTIP(item, name) ((void)(item), (void)(name))

#endif
