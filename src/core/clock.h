// Time: the tick count that waits are measured with, and the wall clock that
// the user reads and may change. Win32Clock (src/port) is the real one,
// FakeClock (src/port) the in-memory one; the contract tests (tests/contract)
// check both.
#pragma once

#include <cstdint>
#include <string>

#include "port_types.h"

namespace dormil {

class Clock {
 public:
  virtual ~Clock() = default;

  // GetTickCount64: milliseconds since the system started.
  virtual std::uint64_t GetTickCount64() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // GetSystemTimeAsFileTime: the time of day, UTC, in 100-nanosecond units
  // since 1 January 1601. It follows the user's changes of the clock.
  virtual std::uint64_t GetSystemTimeAsFileTime() = 0;
  // A UTC time (GetSystemTimeAsFileTime's units) as the user reads the time
  // of day: converted to local time (FileTimeToSystemTime,
  // SystemTimeToTzSpecificLocalTime with the current time zone) and written
  // by GetTimeFormatA for the user's locale with TIME_NOSECONDS. Empty when
  // a step fails.
  virtual std::string FormatTimeOfDay(std::uint64_t utcFileTime) = 0;
  // The first UTC time after `utcNow` whose local time (the current time zone,
  // with its daylight saving rules: SystemTimeToTzSpecificLocalTime and
  // TzSpecificLocalTimeToSystemTime) is `minuteOfDay` minutes after midnight,
  // to the second. 0 when a step fails or minuteOfDay is 1440 or more.
  virtual std::uint64_t NextLocalTimeOfDay(std::uint64_t utcNow, std::uint32_t minuteOfDay) = 0;
};

}  // namespace dormil
