// FakeClock: time in memory. The tick count in milliseconds moves only when
// something waits (Sleep, and the fakes that wait on it, such as a message to
// a slow window) or a test lets time pass; the wall clock moves with it, from
// 2026-01-01 09:00:00 UTC unless set, and jumps when the user sets it.
// Logged calls:
//   GetTickCount64 ""   Sleep "milliseconds"   GetSystemTimeAsFileTime ""
//   FormatTimeOfDay "utcFileTime"
//   NextLocalTimeOfDay "utcNow, minuteOfDay"
// Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "clock.h"
#include "fake_call_recorder.h"

namespace dormil {

class FakeClock : public Clock, public FakeCallRecorder {
 public:
  std::uint64_t GetTickCount64() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t GetSystemTimeAsFileTime() override;
  // "HH:MM", 24-hour, of the time shifted by the time zone's bias.
  std::string FormatTimeOfDay(std::uint64_t utcFileTime) override;
  // With the fixed bias of SetTimeZoneBias (no daylight saving).
  std::uint64_t NextLocalTimeOfDay(std::uint64_t utcNow, std::uint32_t minuteOfDay) override;

  // The tick count now, unlogged.
  std::uint64_t NowMs() const {
    std::lock_guard lock(mutex_);
    return nowMs_;
  }
  // Time passes: both clocks move on, as during a sleep of the computer.
  void AdvanceTime(std::uint64_t milliseconds) {
    std::lock_guard lock(mutex_);
    nowMs_ += milliseconds;
  }
  // The user sets the clock: the time of day jumps, the tick count does not.
  void SetSystemTime(std::uint64_t utcFileTime) {
    std::lock_guard lock(mutex_);
    wallAtTickZero_ = utcFileTime - nowMs_ * kFileTimeTicksPerMs;
  }
  // Minutes east of UTC of the local time zone that FormatTimeOfDay uses; 0 by
  // default.
  void SetTimeZoneBias(int minutes) {
    std::lock_guard lock(mutex_);
    timeZoneBiasMinutes_ = minutes;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t nowMs_ = 1000000;
  // 2026-01-01 09:00:00 UTC when nowMs_ has its first value.
  std::uint64_t wallAtTickZero_ =
      (11644473600ull + 1767225600ull + 9 * 3600) * kFileTimeTicksPerSecond -
      1000000 * kFileTimeTicksPerMs;
  int timeZoneBiasMinutes_ = 0;
};

}  // namespace dormil
