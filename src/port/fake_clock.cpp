/*
 * Derives both clocks from one millisecond counter: Sleep adds to it, and wall time is an offset
 * plus that counter in file-time ticks. Calls are logged under the clock's lock, so their log
 * order is the order in which time was read or moved. The recorder and its log use mutexes of
 * their own, so logging there does not deadlock.
 */
#include "fake_clock.h"

#include <cstdio>

namespace dormil {

std::uint64_t FakeClock::GetTickCount64() {
  std::lock_guard lock(mutex_);
  Log("GetTickCount64", "");
  return nowMs_;
}

void FakeClock::Sleep(std::uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  Log("Sleep", std::to_string(milliseconds));
  nowMs_ += milliseconds;
}

std::uint64_t FakeClock::GetSystemTimeAsFileTime() {
  std::lock_guard lock(mutex_);
  Log("GetSystemTimeAsFileTime", "");
  return wallAtTickZero_ + nowMs_ * kFileTimeTicksPerMs;
}

std::string FakeClock::FormatTimeOfDay(std::uint64_t utcFileTime) {
  std::lock_guard lock(mutex_);
  Log("FormatTimeOfDay", std::to_string(utcFileTime));
  if (ShouldFail("FormatTimeOfDay", nullptr)) return "";
  constexpr std::int64_t kMinutesPerDay = 24 * 60;
  const auto minutes = static_cast<std::int64_t>(utcFileTime / (60 * kFileTimeTicksPerSecond)) +
                       timeZoneBiasMinutes_;
  // A negative bias can reach before file time zero: time 0 with bias -60 gives -60, then 1380,
  // "23:00".
  const std::int64_t ofDay = ((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 60),
                static_cast<int>(ofDay % 60));
  return text;
}

std::uint64_t FakeClock::NextLocalTimeOfDay(std::uint64_t utcNow, std::uint32_t minuteOfDay) {
  std::lock_guard lock(mutex_);
  Log("NextLocalTimeOfDay", std::to_string(utcNow) + ", " + std::to_string(minuteOfDay));
  if (ShouldFail("NextLocalTimeOfDay", nullptr) || minuteOfDay >= 24 * 60) return 0;
  constexpr std::uint64_t kMinute = 60 * kFileTimeTicksPerSecond;
  constexpr std::uint64_t kDay = 24 * 60 * kMinute;
  const auto bias =
      static_cast<std::int64_t>(timeZoneBiasMinutes_) * static_cast<std::int64_t>(kMinute);
  const std::uint64_t local = utcNow + static_cast<std::uint64_t>(bias);
  std::uint64_t next = local / kDay * kDay + minuteOfDay * kMinute;
  // A time equal to now counts as passed: at 09:00 UTC with bias 540, minute 1080 (18:00 local)
  // gives 09:00 UTC tomorrow.
  if (next <= local) next += kDay;
  return next - static_cast<std::uint64_t>(bias);
}

}  // namespace dormil
