// The real clock: tick count, sleep, wall clock and the time of day.
#include "win32_clock.h"

#include <windows.h>

#include <string>

namespace dormil {

std::uint64_t Win32Clock::GetTickCount64() { return ::GetTickCount64(); }

void Win32Clock::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::uint64_t Win32Clock::GetSystemTimeAsFileTime() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

std::string Win32Clock::FormatTimeOfDay(std::uint64_t utcFileTime) {
  FILETIME utc{};
  utc.dwLowDateTime = static_cast<DWORD>(utcFileTime & 0xFFFFFFFFu);
  utc.dwHighDateTime = static_cast<DWORD>(utcFileTime >> 32);
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&utc, &universal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return "";
  }
  char text[64] = {};
  const int written = ::GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, text,
                                       static_cast<int>(sizeof text));
  return written > 0 ? std::string(text) : std::string();
}

}  // namespace dormil
