#include "screensaver_pause.h"

#include <algorithm>

namespace dormil {

void ScreenSaverPause::Start(std::uint64_t seconds) {
  if (running_) return;
  const std::uint64_t now = clock_.GetSystemTimeAsFileTime();
  running_ = true;
  deadline_ = now + seconds * kFileTimeTicksPerSecond;
  ArmForTimeLeft(now);
}

void ScreenSaverPause::End() {
  if (!running_) return;
  running_ = false;
  if (timer_ != nullptr) timer_->DisarmPauseTimer();
}

bool ScreenSaverPause::DeadlineReached() {
  if (!running_) return false;
  const std::uint64_t now = clock_.GetSystemTimeAsFileTime();
  if (now >= deadline_) return true;
  ArmForTimeLeft(now);
  return false;
}

std::string ScreenSaverPause::Hint() {
  return std::string(kHintPausedUntil) + clock_.FormatTimeOfDay(deadline_);
}

void ScreenSaverPause::ArmForTimeLeft(std::uint64_t now) {
  if (timer_ == nullptr) return;
  const std::uint64_t left = deadline_ > now ? deadline_ - now : 0;
  // Rounded up: a timer that fires before the deadline only arms again.
  const std::uint64_t ms = (left + kFileTimeTicksPerMs - 1) / kFileTimeTicksPerMs;
  timer_->ArmPauseTimer(
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(ms, 1, kLongestTimerMs)));
}

}  // namespace dormil
