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
//   layout text_height=<n>    once, at creation: the measured height of the
//                             window's font; positions and sizes of the
//                             layout (made for 13) are scaled by n/13
//   timing formcreate_end_us=<n> loop_start_us=<n>
//                             once, at the start of the message loop:
//                             microseconds since the process was created
#pragma once

#ifdef DORMIL_TEST_HOOKS

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

inline std::uint64_t& FormCreateEnd() {
  static std::uint64_t value = 0;
  return value;
}

inline void LoopStart() {
  static bool written = false;
  if (written) return;
  written = true;
  AppendLine("timing formcreate_end_us=" + std::to_string(FormCreateEnd()) +
             " loop_start_us=" + std::to_string(MicrosecondsSinceProcessStart()));
}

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

#else

#define DORMIL_HOOK_HANDLER(name) ((void)(name))
#define DORMIL_HOOK_MENU(menu) ((void)(menu))
#define DORMIL_HOOK_FORMCREATE_END() ((void)0)
#define DORMIL_HOOK_LOOP_START() ((void)0)
#define DORMIL_HOOK_LAYOUT(textHeight) ((void)(textHeight))

#endif
