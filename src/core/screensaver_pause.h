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
// "Screensaver paused while <program> runs".
inline constexpr const char* kHintPausedWhile = "Screensaver paused while ";
inline constexpr const char* kHintPausedWhileEnd = " runs";
// The notification when a pause ends by itself (its time came, or its program
// ended); none when the user ends it.
inline constexpr const char* kNoticePauseOver = "The pause is over: the screensaver is back on.";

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

// The timers the pause asks the window for: one for its deadline, one that
// refreshes the tip's time left. Arming an armed timer replaces its interval;
// a timer fires until it is disarmed.
class PauseTimer {
 public:
  virtual ~PauseTimer() = default;
  virtual void ArmPauseTimer(std::uint32_t milliseconds) = 0;
  virtual void DisarmPauseTimer() = 0;
  virtual void ArmTipTimer(std::uint32_t milliseconds) = 0;
  virtual void DisarmTipTimer() = 0;
};

// Watches the end of the one process a pause "while" waits for, through its
// process handle; the window is told when it ends (TForm1::OnPausedProgramEnded).
class ProcessWatch {
 public:
  virtual ~ProcessWatch() = default;
  // Starts watching, in place of any earlier process. False when the process
  // cannot be waited on: it does not run, it may not be opened, or its image
  // is not the program `program` (a file name, compared without case; not
  // checked when empty or when it holds a "?" of a name the code page could
  // not hold): the id was given to another process since. A refusal changes
  // nothing: the earlier process is still watched.
  virtual bool WatchProcess(std::uint32_t processId, const std::string& program) = 0;
  virtual void StopWatching() = 0;
};

class ScreenSaverPause {
 public:
  // Without a timer the deadline is noticed only when the clock is checked
  // (a clock change, a wake-up).
  ScreenSaverPause(Clock& clock, PauseTimer* timer) : clock_(clock), timer_(timer) {}

  bool Running() const { return running_; }
  // Whether the running pause waits for a process rather than a deadline.
  bool WaitsForProgram() const { return running_ && !program_.empty(); }
  // The deadline (GetSystemTimeAsFileTime's units); meaningful while a pause
  // with a deadline runs.
  std::uint64_t Deadline() const { return deadline_; }
  // The program a pause "while" waits for; empty otherwise.
  const std::string& Program() const { return program_; }

  // Starts a pause of `seconds` from now and arms the timers. The caller has
  // switched the screensaver off. A running pause takes the new deadline.
  void Start(std::uint64_t seconds);
  // The same until the deadline `utcDeadline`.
  void StartUntil(std::uint64_t utcDeadline);
  // A pause without a deadline: it lasts while the program `program` runs
  // (the caller watches it).
  void StartWhile(const std::string& program);
  // Ends the pause without any switching; the timers are disarmed.
  void End();
  // Whether a running pause has reached its deadline by the wall clock. When
  // it has not, the timers are armed again for the time left (the clock may
  // have been changed, or the timer fired early).
  bool DeadlineReached();
  // "Screensaver paused until HH:MM (25 min left)", the deadline in the
  // user's local time and the time left rounded up to the minute; or
  // "Screensaver paused while <program> runs". The tip timer is armed for
  // the moment the time left shown changes.
  std::string Hint();

  // The longest interval the timer takes (USER_TIMER_MAXIMUM).
  static constexpr std::uint32_t kLongestTimerMs = 0x7FFFFFFF;

 private:
  void ArmForTimeLeft(std::uint64_t now);

  Clock& clock_;
  PauseTimer* timer_;
  bool running_ = false;
  std::uint64_t deadline_ = 0;
  std::string program_;  // a pause "while": the program it waits for
};

}  // namespace dormil
