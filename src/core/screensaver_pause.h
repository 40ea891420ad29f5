// A pause of the screensaver: it is switched off for a chosen while and comes
// back by itself. This unit keeps the pause's deadline, a time of day read
// from the port's wall clock, and asks for the one timer the pause needs,
// only while a pause runs. TForm1 switches the screensaver and presents the
// state; it asks this unit when.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"

namespace dormil {

inline constexpr const char* kMenuPause = "&Pause screensaver";
inline constexpr const char* kMenuResume = "Res&ume screensaver";
inline constexpr const char* kHintPausedUntil = "Screensaver paused until ";

// The lengths the tray menu offers, in its order.
struct PauseChoice {
  std::uint32_t minutes;
  const char* caption;
};
inline constexpr PauseChoice kPauseChoices[] = {
    {15, "For 1&5 minutes"}, {30, "For &30 minutes"}, {60, "For &1 hour"},
    {120, "For &2 hours"},   {240, "For &4 hours"},
};

// The longest pause of a chosen length: one day.
inline constexpr std::uint32_t kLongestPauseMinutes = 1440;

// What a pause waits for.
struct PauseRequest {
  enum class Kind : std::uint8_t {
    For,    // `minutes` from now, 1 to kLongestPauseMinutes
    Until,  // the next `minuteOfDay` (local time, 0 to 1439) after now
    While,  // the end of the process `processId`, named `program`
  };
  Kind kind = Kind::For;
  std::uint32_t minutes = 0;
  std::uint32_t minuteOfDay = 0;
  std::uint32_t processId = 0;
  std::string program;
  bool operator==(const PauseRequest&) const = default;
};

// How long, as a person types it: whole minutes "25" (1 to 1440), or a time of
// day "17:30" / "7:05" (hours 0 to 23, two digits of minutes). Blanks around
// it are allowed; anything else (signs, a fraction, "24:00", "25 min", an
// empty text, more than 5 characters of digits and colon) is no length.
std::optional<PauseRequest> ParsePauseLength(std::string_view text);

// How the tray menu shows the pause item.
enum class PauseMenu {
  Offer,   // "&Pause screensaver" with the lengths as its submenu
  Greyed,  // the same, greyed: the screensaver is off and no pause runs
  Resume,  // "Res&ume screensaver", no submenu: a pause runs
};

// The timer the pause asks the window for. Arming an armed timer replaces
// its interval; the timer fires until it is disarmed.
class PauseTimer {
 public:
  virtual ~PauseTimer() = default;
  virtual void ArmPauseTimer(std::uint32_t milliseconds) = 0;
  virtual void DisarmPauseTimer() = 0;
};

class ScreenSaverPause {
 public:
  // Without a timer the deadline is noticed only when the clock is checked
  // (a clock change, a wake-up).
  ScreenSaverPause(Clock& clock, PauseTimer* timer) : clock_(clock), timer_(timer) {}

  bool Running() const { return running_; }
  // The deadline (GetSystemTimeAsFileTime's units); meaningful while running.
  std::uint64_t Deadline() const { return deadline_; }

  // Starts a pause of `seconds` from now and arms the timer. The caller has
  // switched the screensaver off. Nothing happens while a pause runs.
  void Start(std::uint64_t seconds);
  // Ends the pause without any switching; the timer is disarmed.
  void End();
  // Whether a running pause has reached its deadline by the wall clock. When
  // it has not, the timer is armed again for the time left (the clock may
  // have been changed, or the timer fired early).
  bool DeadlineReached();
  // "Screensaver paused until HH:MM", the deadline in the user's local time.
  std::string Hint();

  // The longest interval the timer takes (USER_TIMER_MAXIMUM).
  static constexpr std::uint32_t kLongestTimerMs = 0x7FFFFFFF;

 private:
  void ArmForTimeLeft(std::uint64_t now);

  Clock& clock_;
  PauseTimer* timer_;
  bool running_ = false;
  std::uint64_t deadline_ = 0;
};

}  // namespace dormil
