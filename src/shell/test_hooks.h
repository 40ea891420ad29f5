// Observation points for the GUI tests, compiled only into the test build
// (dormil_testhooks, compile definition DORMIL_TEST_HOOKS). In the real
// program every macro below expands to nothing.
//
// When the environment variable DORMIL_TEST_LOG names a file, the test build
// appends one line per event to it:
//   menu <item>|<item>|...    when the tray menu opens; each item is its
//                             caption, "[sep]" for a separator, and the
//                             default item carries "[default]" after it,
//                             a greyed one "[grey]", one with a submenu
//                             its items in braces: "caption{<item>|...}"
//   pause timer on <ms>|off   the pause timer started (or got a new
//                             interval) or stopped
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
//   fault message <hex> to a destroyed MainForm
//                             a message reached the main window's procedure
//                             after its object had gone (never expected)
//   tray retry on|off         the tray icon's retry timer started or stopped
//   resources handles=<n> gdi=<n> user=<n> handles_scan=<n> gdi_table=<n>
//             user_scan=<n> private_commit_bytes=<n>
//                             on the registered message "DormilTestReport":
//                             the process's handle count, its GDI and USER
//                             objects as Windows reports them (Wine 8: 0),
//                             the same counted by trying handle values and
//                             from Wine's GDI handle table, and its committed
//                             private pages (VirtualQuery)
//
// On the registered message "DormilTestSetSysColor" (wParam a COLOR_ index,
// lParam the colour) the test build calls SetSysColors itself: Wine keeps
// each process's system colours in that process, so a change made by another
// program does not reach GetSysColor here; made here, it reaches this process
// and WM_SYSCOLORCHANGE is broadcast as usual.
//
// Faults on request, for the tests of the failure paths:
//   DORMIL_TEST_FAIL_AT=<point>   throws std::runtime_error("test failure at
//                                 <point>") when the program passes <point>
//                                 (DORMIL_HOOK_FAIL_POINT)
//   DORMIL_TEST_TRAY_ADD_FAILS=<n> the first n adds of the tray icon fail as
//                                 they do while Explorer is busy, without
//                                 reaching the shell
//
// With DORMIL_TEST_READ_DELAY_MS=<n>, every directory read of the screensaver
// walk first waits n milliseconds, as on a cold or slow disk, so that a
// scenario can act while a walk is under way on a small tree.
//
// With DORMIL_TEST_PAUSE_SECONDS=<n>, every length of the tray menu's pause
// lasts n seconds, so that a scenario sees a pause end.
//
// With DORMIL_BENCH_EXIT=1 as well (the start-up benchmark), the program ends
// the normal way right after the timing line: the loop gets WM_QUIT at once.
#pragma once

#ifdef DORMIL_TEST_HOOKS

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

inline std::string MenuItems(HMENU menu) {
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

inline void Menu(HMENU menu) { AppendLine("menu " + MenuItems(menu)); }

inline std::uint64_t PauseSeconds(std::uint64_t seconds) {
  const char* value = std::getenv("DORMIL_TEST_PAUSE_SECONDS");
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : seconds;
}

inline void PauseTimer(std::uint32_t ms) {
  std::string line = "pause timer ";
  if (ms == 0) {
    line += "off";
  } else {
    line += "on ";
    line += std::to_string(ms);
  }
  AppendLine(line);
}

inline void FailPoint(const char* point) {
  const char* wanted = std::getenv("DORMIL_TEST_FAIL_AT");
  if (wanted != nullptr && std::string(wanted) == point) {
    throw std::runtime_error(std::string("test failure at ") + point);
  }
}

// True when this add of the tray icon is to fail (DORMIL_TEST_TRAY_ADD_FAILS).
inline bool TrayAddFails() {
  static long remaining = [] {
    const char* value = std::getenv("DORMIL_TEST_TRAY_ADD_FAILS");
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
  }();
  if (remaining <= 0) return false;
  --remaining;
  return true;
}

// The objects whose constructor has begun and whose members are not yet
// destroyed (a member of the object marks it).
class Lifetime {
 public:
  explicit Lifetime(const void* object) : object_(object) { Live().insert(object); }
  ~Lifetime() { Live().erase(object_); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  static bool Alive(const void* object) { return Live().count(object) != 0; }

 private:
  static std::set<const void*>& Live() {
    static std::set<const void*> live;
    return live;
  }
  const void* object_;
};

inline void MessageToDeadForm(unsigned message) {
  char text[64];
  std::snprintf(text, sizeof text, "fault message 0x%04x to a destroyed MainForm", message);
  AppendLine(text);
}

// Counts of this process's handles and objects found by trying every handle
// value: Wine 8 answers GetProcessHandleCount and GetGuiResources with 0.
inline unsigned CountKernelHandles() {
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
inline unsigned CountGdiTableEntries() {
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

inline BOOL CALLBACK CountChildWindow(HWND, LPARAM counter) {
  ++*reinterpret_cast<unsigned*>(counter);
  return TRUE;
}

inline BOOL CALLBACK CountWindow(HWND window, LPARAM counter) {
  ++*reinterpret_cast<unsigned*>(counter);
  EnumChildWindows(window, &CountChildWindow, counter);
  return TRUE;
}

// USER objects of this thread: its windows with their children, and the menus,
// icons and cursors found by trying every 16-bit user handle (Wine takes a
// handle without its generation).
inline unsigned CountUserObjects() {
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

inline std::string ResourcesLine() {
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  return "resources handles=" + std::to_string(handles) + " gdi=" + std::to_string(gdi) +
         " user=" + std::to_string(user) + " handles_scan=" + std::to_string(CountKernelHandles()) +
         " gdi_table=" + std::to_string(gdi == 0 ? CountGdiTableEntries() : 0) +
         " user_scan=" + std::to_string(CountUserObjects()) +
         " private_commit_bytes=" + std::to_string(CurrentMemory().privateCommit);
}

inline bool SetSysColorOnRequest(UINT message, WPARAM wParam, LPARAM lParam) {
  static const UINT request = RegisterWindowMessageA("DormilTestSetSysColor");
  if (message != request) return false;
  const int index = static_cast<int>(wParam);
  const auto color = static_cast<COLORREF>(lParam);
  SetSysColors(1, &index, &color);
  return true;
}

// The registered message on which the test build reports its resources.
inline UINT ReportMessage() {
  static const UINT message = RegisterWindowMessageA("DormilTestReport");
  return message;
}

}  // namespace dormil::shell::testhooks

#define DORMIL_HOOK_FAIL_POINT(point) ::dormil::shell::testhooks::FailPoint(point)
#define DORMIL_HOOK_TRAY_ADD_FAILS() ::dormil::shell::testhooks::TrayAddFails()
#define DORMIL_HOOK_TRAY_RETRY(on) \
  ::dormil::shell::testhooks::AppendLine((on) ? "tray retry on" : "tray retry off")
#define DORMIL_HOOK_TRAY_PICTURE(name, size, loaded)                                   \
  ::dormil::shell::testhooks::AppendLine(std::string("tray picture ") + (name) + " " + \
                                         std::to_string(size) + ((loaded) ? "" : " failed"))
#define DORMIL_HOOK_ALIVE(object) ::dormil::shell::testhooks::Lifetime::Alive(object)
#define DORMIL_HOOK_DEAD_FORM_MESSAGE(message) \
  ::dormil::shell::testhooks::MessageToDeadForm(message)
#define DORMIL_HOOK_REPORT(message)                            \
  ((message) == ::dormil::shell::testhooks::ReportMessage() && \
   (::dormil::shell::testhooks::AppendLine(::dormil::shell::testhooks::ResourcesLine()), true))

#define DORMIL_HOOK_SET_SYS_COLOR(message, wParam, lParam) \
  ::dormil::shell::testhooks::SetSysColorOnRequest(message, wParam, lParam)
#define DORMIL_HOOK_HANDLER(name) \
  ::dormil::shell::testhooks::AppendLine(std::string("handler ") + (name))
#define DORMIL_HOOK_MENU(menu) ::dormil::shell::testhooks::Menu(menu)
#define DORMIL_HOOK_PAUSE_SECONDS(seconds) ::dormil::shell::testhooks::PauseSeconds(seconds)
#define DORMIL_HOOK_PAUSE_TIMER(ms) ::dormil::shell::testhooks::PauseTimer(ms)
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
#define DORMIL_HOOK_PAUSE_SECONDS(seconds) (seconds)
#define DORMIL_HOOK_PAUSE_TIMER(ms) ((void)(ms))
#define DORMIL_HOOK_FORMCREATE_END() ((void)0)
#define DORMIL_HOOK_LOOP_START() ((void)0)
#define DORMIL_HOOK_LAYOUT(textHeight) ((void)(textHeight))
#define DORMIL_HOOK_LIST_COMPLETE(items) ((void)(items))
#define DORMIL_HOOK_WALK_CANCEL_BEGIN() ((void)0)
#define DORMIL_HOOK_WALK_CANCEL_END() ((void)0)
#define DORMIL_HOOK_INFOTIP(item, name) ((void)(item), (void)(name))
#define DORMIL_HOOK_FAIL_POINT(point) ((void)(point))
#define DORMIL_HOOK_TRAY_ADD_FAILS() false
#define DORMIL_HOOK_TRAY_RETRY(on) ((void)(on))
#define DORMIL_HOOK_TRAY_PICTURE(name, size, loaded) ((void)(name), (void)(size), (void)(loaded))
#define DORMIL_HOOK_ALIVE(object) ((void)(object), true)
#define DORMIL_HOOK_DEAD_FORM_MESSAGE(message) ((void)(message))
#define DORMIL_HOOK_REPORT(message) ((void)(message), false)
#define DORMIL_HOOK_SET_SYS_COLOR(message, wParam, lParam) \
  ((void)(message), (void)(wParam), (void)(lParam), false)

namespace dormil::shell::testhooks {
// Marks nothing outside the test build.
class Lifetime {
 public:
  explicit Lifetime(const void*) {}
};
}  // namespace dormil::shell::testhooks

#endif
