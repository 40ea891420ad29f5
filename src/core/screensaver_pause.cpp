/*
 * Parses a typed pause length and keeps the state of a running pause, which is of one of two
 * kinds. A non-empty program_ marks a pause bound to a program, which has no deadline; otherwise
 * deadline_ holds its end in UTC file time. Timers only wake the caller, and the clock decides:
 * DeadlineReached compares the time and re-arms when it is too early. It does not end the pause;
 * End does.
 */
#include "screensaver_pause.h"

#include <algorithm>

namespace dormil {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of 1 to `maxDigits` decimal digits; nullopt for anything else.
std::optional<std::uint32_t> Digits(std::string_view text, std::size_t maxDigits) {
  // The length limit also rules out overflow: callers allow at most four digits, so at most 9999.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<PauseRequest> ParsePauseLength(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  PauseRequest request;
  // The colon picks the form: without one the text is a count of minutes, with one a time of day.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto minutes = Digits(text, 4);
    if (!minutes || *minutes < 1 || *minutes > kLongestPauseMinutes) return std::nullopt;
    request.kind = PauseRequest::Kind::For;
    request.minutes = *minutes;
    return request;
  }
  // The hour may have one digit but the minutes need two: "7:05" is minute 425, "7:5" is refused.
  // A second colon falls into the minute part and fails there.
  const auto hours = Digits(text.substr(0, colon), 2);
  const std::string_view minutePart = text.substr(colon + 1);
  const auto minutes = minutePart.size() == 2 ? Digits(minutePart, 2) : std::nullopt;
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  request.kind = PauseRequest::Kind::Until;
  request.minuteOfDay = *hours * 60 + *minutes;
  return request;
}

void ScreenSaverPause::Start(std::uint64_t seconds) {
  StartUntil(clock_.GetSystemTimeAsFileTime() + seconds * kFileTimeTicksPerSecond);
}

void ScreenSaverPause::StartUntil(std::uint64_t utcDeadline) {
  running_ = true;
  // Must be emptied, or a pause replacing one bound to a program would still be taken for that
  // kind and never reach its deadline.
  program_.clear();
  deadline_ = utcDeadline;
  ArmForTimeLeft(clock_.GetSystemTimeAsFileTime());
}

void ScreenSaverPause::StartWhile(const std::string& program) {
  running_ = true;
  // A program without a name still waits for its process.
  program_ = program.empty() ? "a program" : program;
  deadline_ = 0;
  if (timer_ != nullptr) {
    timer_->DisarmPauseTimer();
    timer_->DisarmTipTimer();
  }
}

void ScreenSaverPause::End() {
  // A second call does nothing, so timers are not disarmed twice.
  if (!running_) return;
  running_ = false;
  program_.clear();
  if (timer_ != nullptr) {
    timer_->DisarmPauseTimer();
    timer_->DisarmTipTimer();
  }
}

bool ScreenSaverPause::DeadlineReached() {
  if (!running_ || !program_.empty()) return false;
  const std::uint64_t now = clock_.GetSystemTimeAsFileTime();
  if (now >= deadline_) return true;
  // The timer can fire early, after a capped wait or when the system clock was set back, so it is
  // armed again for what remains.
  ArmForTimeLeft(now);
  return false;
}

namespace {

// "25 min", "1 h 5 min", "4 h": minutes rounded up.
std::string TimeLeftText(std::uint64_t minutes) {
  const std::uint64_t hours = minutes / 60;
  const std::uint64_t rest = minutes % 60;
  if (hours == 0) return std::to_string(rest) + " min";
  if (rest == 0) return std::to_string(hours) + " h";
  return std::to_string(hours) + " h " + std::to_string(rest) + " min";
}

}  // namespace

std::string ScreenSaverPause::Hint() {
  if (!program_.empty()) return kHintPausedWhile + program_ + kHintPausedWhileEnd;
  const std::uint64_t now = clock_.GetSystemTimeAsFileTime();
  // The values are unsigned, so a deadline already passed must give 0 rather than wrap to a huge
  // number.
  const std::uint64_t left = deadline_ > now ? deadline_ - now : 0;
  constexpr std::uint64_t kMinute = 60 * kFileTimeTicksPerSecond;
  // Rounded up and at least 1: 90 seconds left show as 2 min, and a passed deadline still shows 1
  // min.
  const std::uint64_t minutesLeft = std::max<std::uint64_t>((left + kMinute - 1) / kMinute, 1);
  if (running_ && timer_ != nullptr) {
    // The moment the minutes shown go down by one: when `left` next falls to
    // a whole number of minutes.
    const std::uint64_t untilChange = left == 0 ? kMinute : (left - 1) % kMinute + 1;
    // With 90 seconds left, untilChange is 30 seconds and the timer gets 30000 ms; by then 60
    // seconds remain and the text turns to 1 min. At exactly 120 seconds it is a full minute.
    timer_->ArmTipTimer(
        static_cast<std::uint32_t>((untilChange + kFileTimeTicksPerMs - 1) / kFileTimeTicksPerMs));
  }
  return std::string(kHintPausedUntil) + clock_.FormatTimeOfDay(deadline_) + " (" +
         TimeLeftText(minutesLeft) + " left)";
}

void ScreenSaverPause::ArmForTimeLeft(std::uint64_t now) {
  if (timer_ == nullptr) return;
  const std::uint64_t left = deadline_ > now ? deadline_ - now : 0;
  // Rounded up: a timer that fires before the deadline only arms again.
  const std::uint64_t ms = (left + kFileTimeTicksPerMs - 1) / kFileTimeTicksPerMs;
  // The lower bound avoids a zero interval. The upper bound splits a long pause into several
  // waits, each continued by DeadlineReached, and keeps the value within what the timer accepts.
  timer_->ArmPauseTimer(
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(ms, 1, kLongestTimerMs)));
}

}  // namespace dormil
