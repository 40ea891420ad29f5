// The real clock: tick count, sleep, wall clock and the time of day.
#include "win32_clock.h"

#include <windows.h>

#include <string>

namespace dormil {

// The leading :: selects the kernel32 function; without it this method, like Sleep below, would
// call itself endlessly.
std::uint64_t Win32Clock::GetTickCount64() { return ::GetTickCount64(); }

void Win32Clock::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::uint64_t Win32Clock::GetSystemTimeAsFileTime() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // The halves are joined by shifting, since a FILETIME need not have the alignment of a 64-bit
  // integer. The result counts 100-nanosecond units since 1601, in UTC.
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

std::string Win32Clock::FormatTimeOfDay(std::uint64_t utcFileTime) {
  FILETIME utc{};
  utc.dwLowDateTime = static_cast<DWORD>(utcFileTime & 0xFFFFFFFFu);
  utc.dwHighDateTime = static_cast<DWORD>(utcFileTime >> 32);
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  // The null zone means the current one, and its daylight saving rule is applied for the date
  // being converted, not for today.
  if (!::FileTimeToSystemTime(&utc, &universal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return "";
  }
  char text[64] = {};
  const int written = ::GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, text,
                                       static_cast<int>(sizeof text));
  // The count includes the terminating zero, so 0 can only mean failure.
  return written > 0 ? std::string(text) : std::string();
}

namespace {

std::uint64_t FromFileTime(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
FILETIME ToFileTime(std::uint64_t value) {
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

// The UTC time of the local day of `localDay` (a local time, written as a
// FILETIME) at minuteOfDay; 0 when a conversion fails.
std::uint64_t UtcOfLocalMinute(std::uint64_t localDay, std::uint32_t minuteOfDay) {
  // The value is already local: this call only splits it into fields and shifts no zone.
  const FILETIME day = ToFileTime(localDay);
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&day, &local)) return 0;
  // Minute 1350 becomes 22:30 (1350 / 60 = 22, remainder 30).
  local.wHour = static_cast<WORD>(minuteOfDay / 60);
  local.wMinute = static_cast<WORD>(minuteOfDay % 60);
  local.wSecond = 0;
  local.wMilliseconds = 0;
  SYSTEMTIME universal{};
  FILETIME utc{};
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
      !::SystemTimeToFileTime(&universal, &utc)) {
    return 0;
  }
  return FromFileTime(utc);
}

}  // namespace

// Returns 0 for a minute outside 0-1439 or a failed conversion, so callers must test for 0 before
// using the result as a time.
std::uint64_t Win32Clock::NextLocalTimeOfDay(std::uint64_t utcNow, std::uint32_t minuteOfDay) {
  if (minuteOfDay >= 24 * 60) return 0;
  const FILETIME now = ToFileTime(utcNow);
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  FILETIME localNow{};
  if (!::FileTimeToSystemTime(&now, &universal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) ||
      !::SystemTimeToFileTime(&local, &localNow)) {
    return 0;
  }
  // Today's, else tomorrow's (a day later by the local calendar, whatever
  // daylight saving does in between).
  constexpr std::uint64_t kDay = 24ull * 3600 * 10000000;
  const std::uint64_t today = UtcOfLocalMinute(FromFileTime(localNow), minuteOfDay);
  // Without this test a failed conversion would look like a time already past and yield
  // tomorrow's.
  if (today == 0) return 0;
  // Strictly later: asked exactly at 22:30 for minute 1350, it goes on to tomorrow.
  if (today > utcNow) return today;
  // The day is added to local time before converting, so the real gap may be 23 or 25 hours.
  return UtcOfLocalMinute(FromFileTime(localNow) + kDay, minuteOfDay);
}

}  // namespace dormil
