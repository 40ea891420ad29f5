// The pause of the screensaver, through TForm1 against the in-memory Windows,
// a fake window and a fake timer driven by the fake clock. The wall clock
// starts at 09:00 UTC, the local time zone is UTC unless a case moves it.
#include "screensaver_pause.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_ports.h"
#include "text_view.h"
#include "tform1.h"

namespace dormil {
namespace {

// Only what the pause touches: the state caption, the tray side and the end
// of the program.
class PauseView : public TextView {
 public:
  explicit PauseView(FakeScreenSaverSettings& settings) : settings_(settings) {
    hint = kHintEnabled;
  }

  int picture = kPictureEnabled;
  // Each entry names the setting at the moment of the call, which proves the order: the
  // screensaver has to be switched on before the program ends, not after.
  std::vector<std::string> endings;
  std::vector<std::string> notices;

  void SetTrayPicture(int index) override { picture = index; }
  void ShowTrayNotice(const std::string& text) override { notices.push_back(text); }
  void Terminate() override {
    endings.push_back(std::string("Terminate with screensaver ") +
                      (settings_.ScreenSaverActiveState() ? "on" : "off"));
  }

 private:
  FakeScreenSaverSettings& settings_;
};

// The timer of a refused switch: armed or not.
class FakeRetryTimer : public SwitchRetryTimer {
 public:
  bool armed = false;
  void ArmSwitchRetry(std::uint32_t) override { armed = true; }
  void DisarmSwitchRetry() override { armed = false; }
};

// Window timers on the fake tick clock: each fires every interval from its
// arming until disarmed; they do not run while the computer sleeps.
class FakeTimer : public PauseTimer {
 public:
  explicit FakeTimer(FakeClock& clock) : clock_(clock) {}
  // Empty means disarmed. It holds the period last armed, not the time left: after 59 minutes of a
  // 60-minute pause it is still 3600000.
  std::optional<std::uint32_t> interval;
  std::uint64_t dueAtMs = 0;
  std::optional<std::uint32_t> tipInterval;
  std::uint64_t tipDueAtMs = 0;

  // Arming again replaces the earlier period and counts from now, so no leftover due time of a
  // previous pause can fire.
  void ArmPauseTimer(std::uint32_t milliseconds) override {
    interval = milliseconds;
    dueAtMs = clock_.NowMs() + milliseconds;
  }
  // The due time keeps its old value, so it means something only while interval is set.
  void DisarmPauseTimer() override { interval.reset(); }
  void ArmTipTimer(std::uint32_t milliseconds) override {
    tipInterval = milliseconds;
    tipDueAtMs = clock_.NowMs() + milliseconds;
  }
  void DisarmTipTimer() override { tipInterval.reset(); }

 private:
  FakeClock& clock_;
};

// The processes a pause "while" can wait for: those listed as running.
class FakeWatch : public ProcessWatch {
 public:
  // Processes that WatchProcess accepts. Op::Ends removes them, and the cases use 99 for a process
  // that does not run.
  std::vector<std::uint32_t> running{42, 43};
  std::optional<std::uint32_t> watched;

  bool WatchProcess(std::uint32_t processId, const std::string&) override {
    if (std::find(running.begin(), running.end(), processId) == running.end()) return false;
    watched = processId;
    return true;
  }
  void StopWatching() override { watched.reset(); }
};

enum class Op {
  Pause,   // n: minutes chosen in the menu
  For,     // n: minutes asked for from outside the menu (a verb)
  Until,   // n: the time of day asked for, in minutes after midnight
  While,   // n: the process id a pause waits for; 42 and 43 run
  Ends,    // n: the process ends, and its watch tells so if it was watched
  Pass,    // n: seconds pass, the timer fires when due
  Sleep,   // n: seconds asleep, then the wake-up is reported
  Clock,   // n: seconds the user moves the clock by, then the change is reported
  Drift,   // n: seconds the clock moves by without a report (time synchronisation)
  Zone,    // n: the time zone's new bias in minutes, then the change is reported
  Toggle,  // Enable/Disable (button, Alt+E or the menu)
  Resume,  // "Res&ume screensaver"
  Exit,
  Shut,
  ShutRefused,  // Shut Down, which Windows refuses (a policy)
  PolicyOff,    // the organisation's policy "screensaver off" arrives, and is announced
  Locked,       // n: 1 Windows refuses switches from now on (the session is locked), 0 takes them
  Retry,        // the timer of a refused switch fires
  Outside,      // n: another program switches the screensaver to n, and announces it
  Replay,       // the last announcement is read once more, a moment later
  End,          // the program's end, however it ends
};

// Signed, because Clock and Drift also move the clock back. Operations without a value leave n at
// 0.
struct Step {
  Op op;
  std::int64_t n = 0;
};

// Seconds in a minute.
constexpr std::int64_t kMinute = 60;

// The steps run in order in a World of their own, and the fields after them describe the state
// once the last step is done.
struct Case {
  const char* name;
  bool startsOn;
  std::vector<Step> steps;
  // Expected afterwards:
  bool active;  // Windows' setting
  // The time left is rounded up to whole minutes. One second before the end of an hour's pause the
  // tip still says 1 min, and 30:59 into a pause of 90 minutes the remaining 59:01 shows as 1 h.
  const char* hint;
  // Resume while a pause runs, Offer when the screensaver is on, and Greyed when it is off without
  // a pause, as there is nothing to pause then.
  PauseMenu menu;
  // The period of the last arming, not the time left. With the clock put back an hour during a
  // 15-minute pause it becomes 75 minutes, and is still 75 when 15 of them have passed.
  std::optional<std::uint32_t> timerMs;  // none: disarmed
  // Shows redundant switching as well as wrong switching: a pause that ends gives {0, 1}, and a
  // replaced deadline adds nothing to the list.
  std::vector<int> switches;             // every set of the active flag, in order
  std::vector<std::string> endings;      // Terminate / ExitWindowsEx, with the setting then
  std::vector<std::string> notices = {};
  PauseRefusal refusal = PauseRefusal::None;  // of the last pause asked for outside the menu
};

struct World {
  explicit World(bool startsOn) {
    // Has to be set before FormCreate, so that the form finds the setting the case starts with.
    // Otherwise a case that starts switched off would not begin with a greyed menu.
    port.settings.SetScreenSaverActiveState(startsOn);
    // A screensaver that can start: the tip promises it.
    port.files.AddFile("C:\\WINDOWS\\SYSTEM32\\LOGON.SCR");
    port.registry.SetString("Control Panel\\Desktop", "SCRNSAVE.EXE",
                            "C:\\WINDOWS\\SYSTEM32\\LOGON.SCR");
    // The calls made while starting are cleared afterwards, so Switches sees only what the steps
    // caused.
    form.FormCreate();
    port.ClearCalls();
  }

  void Do(const Step& step) {
    switch (step.op) {
      case Op::Pause:
        form.PauseClick(static_cast<std::uint64_t>(step.n * kMinute));
        break;
      case Op::For:
      case Op::Until:
      case Op::While: {
        PauseRequest request;
        request.kind = step.op == Op::For     ? PauseRequest::Kind::For
                       : step.op == Op::Until ? PauseRequest::Kind::Until
                                              : PauseRequest::Kind::While;
        request.minutes = static_cast<std::uint32_t>(step.n);
        request.minuteOfDay = static_cast<std::uint32_t>(step.n);
        request.processId = static_cast<std::uint32_t>(step.n);
        request.program = "notepad.exe";
        refusal = form.StartPause(request);
        break;
      }
      case Op::Ends: {
        const auto pid = static_cast<std::uint32_t>(step.n);
        std::erase(watch.running, pid);
        if (watch.watched == pid) {
          watch.watched.reset();
          form.OnPausedProgramEnded();
        }
        break;
      }
      case Op::Pass: {
        const std::uint64_t end = port.clock.NowMs() + static_cast<std::uint64_t>(step.n) * 1000;
        for (;;) {
          // The timer due first fires first.
          const bool pauseDue = timer.interval && timer.dueAtMs <= end;
          const bool tipDue = timer.tipInterval && timer.tipDueAtMs <= end;
          if (!pauseDue && !tipDue) break;
          if (pauseDue && (!tipDue || timer.dueAtMs <= timer.tipDueAtMs)) {
            port.clock.AdvanceTime(timer.dueAtMs - port.clock.NowMs());
            timer.dueAtMs += *timer.interval;
            form.OnPauseTimer();
          } else {
            port.clock.AdvanceTime(timer.tipDueAtMs - port.clock.NowMs());
            timer.tipDueAtMs += *timer.tipInterval;
            form.OnPauseTipTimer();
          }
        }
        port.clock.AdvanceTime(end - port.clock.NowMs());
        break;
      }
      case Op::Sleep: {
        const auto ms = static_cast<std::uint64_t>(step.n) * 1000;
        port.clock.AdvanceTime(ms);
        timer.dueAtMs += ms;
        timer.tipDueAtMs += ms;
        form.OnPowerResumed();
        break;
      }
      case Op::Clock:
        port.clock.SetSystemTime(port.clock.GetSystemTimeAsFileTime() +
                                 static_cast<std::uint64_t>(step.n) * kFileTimeTicksPerSecond);
        form.OnClockChanged();
        break;
      case Op::Drift:
        port.clock.SetSystemTime(port.clock.GetSystemTimeAsFileTime() +
                                 static_cast<std::uint64_t>(step.n) * kFileTimeTicksPerSecond);
        break;
      case Op::Zone:
        port.clock.SetTimeZoneBias(static_cast<int>(step.n));
        form.OnClockChanged();
        break;
      case Op::Toggle:
        form.Button2Click();
        break;
      case Op::Resume:
        form.ResumeClick();
        break;
      case Op::Exit:
        form.Button5Click();
        break;
      case Op::Shut:
        form.Shut1Click();
        break;
      case Op::ShutRefused:
        port.session.FailCall("ExitWindowsEx", 1, kErrorAccessDenied);
        RunHandler(view, [this] { form.Shut1Click(); });
        break;
      case Op::PolicyOff:
        port.registry.SetString("Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop",
                                "ScreenSaveActive", "0");
        form.OnSettingChange(0, "Policy");
        break;
      case Op::Locked:
        port.settings.RefuseScreenSaverSwitches(step.n != 0);
        break;
      case Op::Retry:
        if (retry.armed) form.OnSwitchRetryTimer();
        break;
      case Op::Outside:
        port.settings.SetScreenSaverActiveState(step.n != 0);
        form.OnSettingChange(kSpiSetScreenSaveActive, "");
        break;
      case Op::Replay:
        form.OnSettingChangeReplayed(kSpiSetScreenSaveActive, "");
        break;
      case Op::End:
        form.OnProgramEnd();
        break;
    }
  }

  // Sets of the active flag (each with fWinIni 0), in order; a shutdown
  // request is added to `endings` with the last value set before it.
  std::vector<int> Switches(std::vector<std::string>* endings) const {
    std::vector<int> switches;
    for (const FakeCall& call : port.Calls()) {
      // Looking for "17, " at position 0 is a prefix test, so args[4] is the first character of
      // the new value, '1' for on. The prefix also guarantees the three characters that the check
      // of the last argument cuts off.
      if (call.function == "SystemParametersInfoA" && call.args.rfind("17, ", 0) == 0) {
        EXPECT_EQ(call.args.substr(call.args.size() - 3), ", 0") << call.args;
        switches.push_back(call.args[4] == '1' ? 1 : 0);
      } else if (call.function == "ExitWindowsEx") {
        // Tells the last switch before the request, or "unchanged" if there has been none since
        // the form was created.
        const char* setting = switches.empty() ? "unchanged" : switches.back() ? "on" : "off";
        endings->push_back(std::string("ExitWindowsEx with screensaver ") + setting);
      }
    }
    return switches;
  }

  FakePorts port;
  FakeTimer timer{port.clock};
  FakeWatch watch;
  FakeRetryTimer retry;
  PauseView view{port.settings};
  TForm1 form{port.ports(), view, nullptr, &timer, &retry, &watch};
  PauseRefusal refusal = PauseRefusal::None;
};

const char* const kPaused0915 = "Screensaver paused until 09:15 (15 min left); the screen stays on";
const std::vector<std::string> kBackOn = {kNoticePauseOver};

const Case kCases[] = {
    // pause and expire
    {"pause switches off and shows the deadline",
     true,
     {{Op::Pause, 15}},
     false,
     kPaused0915,
     PauseMenu::Resume,
     15 * 60 * 1000,
     {0},
     {}},
    {"one second before the deadline still paused",
     true,
     {{Op::Pause, 60}, {Op::Pass, 60 * kMinute - 1}},
     false,
     "Screensaver paused until 10:00 (1 min left); the screen stays on",
     PauseMenu::Resume,
     60 * 60 * 1000,
     {0},
     {}},
    {"at the deadline switched on again, tip restored, timer gone",
     true,
     {{Op::Pause, 15}, {Op::Pass, 15 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"the longest pause ends after four hours",
     true,
     {{Op::Pause, 240}, {Op::Pass, 240 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"a second choice while paused changes nothing",
     true,
     {{Op::Pause, 15}, {Op::Pause, 240}},
     false,
     kPaused0915,
     PauseMenu::Resume,
     15 * 60 * 1000,
     {0},
     {}},
    // resume early
    {"resume early switches on once",
     true,
     {{Op::Pause, 30}, {Op::Pass, 10 * kMinute}, {Op::Resume}, {Op::Pass, 30 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {}},
    // toggle during a pause
    {"toggled on during a pause: the pause is over",
     true,
     {{Op::Pause, 15}, {Op::Toggle}, {Op::Pass, 15 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {}},
    {"toggled on and off again: it stays off after the deadline",
     true,
     {{Op::Pause, 15}, {Op::Toggle}, {Op::Toggle}, {Op::Pass, 15 * kMinute}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0, 1, 0},
     {}},
    {"resume after a toggle switches nothing",
     true,
     {{Op::Pause, 15}, {Op::Toggle}, {Op::Toggle}, {Op::Resume}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0, 1, 0},
     {}},
    // sleep across the deadline
    {"waking after the deadline resumes at once",
     true,
     {{Op::Pause, 15}, {Op::Sleep, 120 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"waking before the deadline keeps the pause for the time left",
     true,
     {{Op::Pause, 60}, {Op::Sleep, 10 * kMinute}},
     false,
     "Screensaver paused until 10:00 (50 min left); the screen stays on",
     PauseMenu::Resume,
     50 * 60 * 1000,
     {0},
     {}},
    // clock changed back and forward
    {"clock put forward past the deadline resumes at once",
     true,
     {{Op::Pause, 30}, {Op::Clock, 60 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"clock put back: still paused when the first 15 minutes have passed",
     true,
     {{Op::Pause, 15}, {Op::Clock, -60 * kMinute}, {Op::Pass, 15 * kMinute}},
     false,
     "Screensaver paused until 09:15 (1 h left); the screen stays on",
     PauseMenu::Resume,
     75 * 60 * 1000,
     {0},
     {}},
    {"clock set back without notice: the timer fires early and waits for the time left",
     true,
     {{Op::Pause, 15}, {Op::Drift, -60 * kMinute}, {Op::Pass, 15 * kMinute}},
     false,
     "Screensaver paused until 09:15 (1 h left); the screen stays on",
     PauseMenu::Resume,
     60 * 60 * 1000,
     {0},
     {}},
    {"clock put back: resumes when the time of day comes",
     true,
     {{Op::Pause, 15}, {Op::Clock, -60 * kMinute}, {Op::Pass, 75 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"another time zone shows the same deadline in local time",
     true,
     {{Op::Pause, 15}, {Op::Zone, 120}},
     false,
     "Screensaver paused until 11:15 (15 min left); the screen stays on",
     PauseMenu::Resume,
     15 * 60 * 1000,
     {0},
     {}},
    // Exit and Shut Down during a pause
    {"exit during a pause switches on first",
     true,
     {{Op::Pause, 15}, {Op::Exit}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {"Terminate with screensaver on"}},
    {"shut down during a pause: the session's end switches on",
     true,
     {{Op::Pause, 15}, {Op::Shut}, {Op::End}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {"ExitWindowsEx with screensaver off"}},
    {"a refused shut down keeps the pause",
     true,
     {{Op::Pause, 15}, {Op::ShutRefused}},
     false,
     kPaused0915,
     PauseMenu::Resume,
     15 * 60 * 1000,
     {0},
     {"ExitWindowsEx with screensaver off"}},
    {"exit after a toggle ended the pause leaves the user's choice",
     true,
     {{Op::Pause, 15}, {Op::Toggle}, {Op::Toggle}, {Op::Exit}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0, 1, 0},
     {"Terminate with screensaver off"}},
    // pause greyed when already off
    {"started with the screensaver off: greyed, a choice does nothing",
     false,
     {{Op::Pause, 15}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {},
     {}},
    {"switched off by the user: greyed",
     true,
     {{Op::Toggle}, {Op::Pause, 15}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0},
     {}},
    // a pause of any length, until a time of day, while a program runs
    {"asked for 25 minutes: the time left in the tip",
     true,
     {{Op::For, 25}, {Op::Pass, 60}},
     false,
     "Screensaver paused until 09:25 (24 min left); the screen stays on",
     PauseMenu::Resume,
     25 * 60 * 1000,
     {0},
     {}},
    {"the time left goes down as each minute passes, not before",
     true,
     {{Op::For, 90}, {Op::Pass, 30 * kMinute + 59}},
     false,
     "Screensaver paused until 10:30 (1 h left); the screen stays on",
     PauseMenu::Resume,
     90 * 60 * 1000,
     {0},
     {}},
    {"until a time of day later today",
     true,
     {{Op::Until, 17 * 60 + 30}},
     false,
     "Screensaver paused until 17:30 (8 h 30 min left); the screen stays on",
     PauseMenu::Resume,
     510 * 60 * 1000,
     {0},
     {}},
    {"until a time of day already past today: tomorrow's",
     true,
     {{Op::Until, 8 * 60}},
     false,
     "Screensaver paused until 08:00 (23 h left); the screen stays on",
     PauseMenu::Resume,
     23 * 60 * 60 * 1000,
     {0},
     {}},
    {"until the minute it is now: tomorrow's",
     true,
     {{Op::Until, 9 * 60}},
     false,
     "Screensaver paused until 09:00 (24 h left); the screen stays on",
     PauseMenu::Resume,
     24 * 60 * 60 * 1000,
     {0},
     {}},
    {"until a time of day in the local time zone",
     true,
     {{Op::Zone, 120}, {Op::Until, 12 * 60}},
     false,
     "Screensaver paused until 12:00 (1 h left); the screen stays on",
     PauseMenu::Resume,
     60 * 60 * 1000,
     {0},
     {}},
    {"until a time of day comes back by itself, with a notice",
     true,
     {{Op::Until, 9 * 60 + 30}, {Op::Pass, 30 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"a new request while paused replaces the deadline and switches nothing",
     true,
     {{Op::Pause, 15}, {Op::For, 60}, {Op::Pass, 15 * kMinute}},
     false,
     "Screensaver paused until 10:00 (45 min left); the screen stays on",
     PauseMenu::Resume,
     60 * 60 * 1000,
     {0},
     {}},
    {"a replaced pause still switches on at its end",
     true,
     {{Op::Pause, 15}, {Op::For, 60}, {Op::Pass, 60 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"asked for with the screensaver off: refused, nothing switched",
     false,
     {{Op::For, 15}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {},
     {},
     {},
     PauseRefusal::NothingToPause},
    {"while a program runs: the tip names it, no timer",
     true,
     {{Op::While, 42}, {Op::Pass, 600 * kMinute}},
     false,
     "Screensaver paused while notepad.exe runs; the screen stays on",
     PauseMenu::Resume,
     std::nullopt,
     {0},
     {}},
    {"while a program runs: its end switches on, with a notice",
     true,
     {{Op::While, 42}, {Op::Ends, 43}, {Op::Ends, 42}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn},
    {"while a program that does not run: refused, nothing switched",
     true,
     {{Op::While, 99}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {},
     {},
     {},
     PauseRefusal::NoSuchProgram},
    {"while: resumed by hand, no notice, and the program's end switches nothing",
     true,
     {{Op::While, 42}, {Op::Resume}, {Op::Toggle}, {Op::Ends, 42}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0, 1, 0},
     {}},
    {"while: a toggle ends it and the program's end switches nothing",
     true,
     {{Op::While, 42}, {Op::Toggle}, {Op::Toggle}, {Op::Ends, 42}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0, 1, 0},
     {}},
    {"while, then a length: the watch ends and the deadline holds",
     true,
     {{Op::While, 42}, {Op::For, 30}, {Op::Ends, 42}},
     false,
     "Screensaver paused until 09:30 (30 min left); the screen stays on",
     PauseMenu::Resume,
     30 * 60 * 1000,
     {0},
     {}},
    {"a length, then while: the deadline no longer ends it",
     true,
     {{Op::For, 30}, {Op::While, 43}, {Op::Pass, 60 * kMinute}},
     false,
     "Screensaver paused while notepad.exe runs; the screen stays on",
     PauseMenu::Resume,
     std::nullopt,
     {0},
     {}},
    {"exit during a pause while a program runs switches on, no notice",
     true,
     {{Op::While, 42}, {Op::Exit}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {"Terminate with screensaver on"}},
    // a refused request changes nothing of the pause that runs
    {"a refused while during a while: the first program is still watched, its end switches on",
     true,
     {{Op::While, 42}, {Op::While, 44}, {Op::Ends, 42}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1},
     {},
     kBackOn,
     PauseRefusal::NoSuchProgram},
    {"a refused while during a pause of a length: the deadline holds",
     true,
     {{Op::For, 30}, {Op::While, 44}},
     false,
     "Screensaver paused until 09:30 (30 min left); the screen stays on",
     PauseMenu::Resume,
     30 * 60 * 1000,
     {0},
     {},
     {},
     PauseRefusal::NoSuchProgram},
    // a policy that arrives during a pause: nothing writes over it
    {"policy off during a pause: resume writes nothing",
     true,
     {{Op::For, 30}, {Op::PolicyOff}, {Op::Resume}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0},
     {}},
    {"policy off during a pause: its deadline writes nothing, no notice",
     true,
     {{Op::For, 15}, {Op::PolicyOff}, {Op::Pass, 15 * kMinute}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0},
     {}},
    {"policy off during a pause while a program runs: its end writes nothing",
     true,
     {{Op::While, 42}, {Op::PolicyOff}, {Op::Ends, 42}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0},
     {}},
    {"policy off during a pause: exit and the program's end write nothing",
     true,
     {{Op::For, 15}, {Op::PolicyOff}, {Op::Exit}, {Op::End}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0},
     {"Terminate with screensaver off"}},
    {"a refused switch on: once a policy off has come, no retry writes over it",
     true,
     {{Op::For, 15},
      {Op::Locked, 1},
      {Op::Resume},
      {Op::PolicyOff},
      {Op::Retry},
      {Op::Locked, 0},
      {Op::Retry},
      {Op::End}},
     false,
     kHintDisabled,
     PauseMenu::Greyed,
     std::nullopt,
     {0, 1},
     {}},
    {"a refused switch on without a policy is still retried until it takes",
     true,
     {{Op::For, 15}, {Op::Locked, 1}, {Op::Resume}, {Op::Retry}, {Op::Locked, 0}, {Op::Retry}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0, 1, 1, 1},
     {}},
    // the replay of another program's switch is no new switch
    {"a pause asked for just after another program's switch outlives the replay",
     true,
     {{Op::Outside, 1}, {Op::For, 30}, {Op::Replay}},
     false,
     "Screensaver paused until 09:30 (30 min left); the screen stays on",
     PauseMenu::Resume,
     30 * 60 * 1000,
     {0},
     {}},
    {"another program's switch during a pause ends it, and its replay changes nothing more",
     true,
     {{Op::For, 30}, {Op::Outside, 1}, {Op::Replay}, {Op::Pass, 30 * kMinute}},
     true,
     kHintEnabled,
     PauseMenu::Offer,
     std::nullopt,
     {0},
     {}},
};

TEST(ScreenSaverPause, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    World w(c.startsOn);
    for (const Step& step : c.steps) {
      w.Do(step);
      // The timers run exactly while a pause with a deadline runs, the
      // picture shows a pause exactly while one runs, and a program is
      // watched only while a pause waits for it.
      const bool deadline = w.form.Pause().Running() && !w.form.Pause().WaitsForProgram();
      EXPECT_EQ(w.timer.interval.has_value(), deadline)
          << "after step " << static_cast<int>(step.op);
      EXPECT_EQ(w.timer.tipInterval.has_value(), deadline)
          << "after step " << static_cast<int>(step.op);
      EXPECT_EQ(w.view.picture == kPicturePaused, w.form.Pause().Running())
          << "after step " << static_cast<int>(step.op);
      EXPECT_EQ(w.watch.watched.has_value(), w.form.Pause().WaitsForProgram())
          << "after step " << static_cast<int>(step.op);
      // The display and the computer are held exactly while a pause runs.
      EXPECT_EQ(w.port.power.Keeps(PowerRequestType::DisplayRequired), w.form.Pause().Running())
          << "after step " << static_cast<int>(step.op);
      EXPECT_EQ(w.port.power.Keeps(PowerRequestType::SystemRequired), w.form.Pause().Running())
          << "after step " << static_cast<int>(step.op);
    }
    std::vector<std::string> endings = w.view.endings;
    EXPECT_EQ(w.Switches(&endings), c.switches);
    EXPECT_EQ(endings, c.endings);
    EXPECT_EQ(w.port.settings.ScreenSaverActiveState(), c.active);
    EXPECT_EQ(w.view.texts.at(Control::StaticText2), c.active ? kStateOn : kStateOff);
    EXPECT_EQ(w.view.hint, c.hint);
    EXPECT_EQ(w.form.PauseMenuState(), c.menu);
    EXPECT_EQ(w.timer.interval, c.timerMs);
    EXPECT_EQ(w.view.notices, c.notices);
    EXPECT_EQ(w.refusal, c.refusal);
  }
}

// The program ends during a pause while Windows refuses to switch the
// screensaver back on (the session is locked): the switch is owed to the next
// start in the same session, through a volatile key only, and that start
// switches the screensaver on once, where Windows takes it and no policy says
// otherwise.
TEST(ScreenSaverPause, ASwitchRefusedAtTheEndIsOwedToTheNextStartOfTheSession) {
  const std::string owedKey = kOwedSwitchKeyPath;
  const std::vector<std::uint8_t> owed{'1', 0};
  const std::vector<std::uint8_t> paid{'0', 0};
  struct NextStart {
    const char* name;
    bool locked;  // Windows still refuses at the next start; the session is unlocked later
    bool policyOff;
    bool active;  // afterwards
  };
  const NextStart kStarts[] = {
      {"unlocked by then: switched on at the start", false, false, true},
      {"still locked: switched on once the session is unlocked", true, false, true},
      {"a policy off by then: nothing written", false, true, false},
  };
  for (const NextStart& c : kStarts) {
    SCOPED_TRACE(c.name);
    World w(true);
    w.Do({Op::For, 15});
    w.Do({Op::Locked, 1});
    w.Do({Op::End});
    ASSERT_FALSE(w.port.settings.ScreenSaverActiveState());
    // Created as volatile, and the only thing written.
    int creates = 0;
    for (const FakeCall& call : w.port.Calls()) {
      if (call.function != "RegCreateKeyExA" || call.args.find(owedKey) == std::string::npos) {
        continue;
      }
      ++creates;
      EXPECT_EQ(call.args, "0x80000001, " + owedKey + ", 1, 0xf003f") << "volatile";
    }
    EXPECT_EQ(creates, 1);
    ASSERT_EQ(w.port.registry.GetValue(owedKey, kOwedSwitchValue),
              (FakeRegistry::Value{kRegSz, owed}));

    // The next start in the same session.
    w.port.settings.RefuseScreenSaverSwitches(c.locked);
    if (c.policyOff) {
      w.port.registry.SetString("Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop",
                                "ScreenSaveActive", "0");
    }
    w.port.ClearCalls();
    PauseView view(w.port.settings);
    FakeRetryTimer retry;
    TForm1 next(w.port.ports(), view, nullptr, nullptr, &retry);
    next.FormCreate();
    EXPECT_EQ(next.SwitchPending(), c.locked);
    EXPECT_EQ(retry.armed, c.locked);
    if (c.locked) {
      w.port.settings.RefuseScreenSaverSwitches(false);
      next.OnSessionUnlocked();
    }
    EXPECT_EQ(w.port.settings.ScreenSaverActiveState(), c.active);
    EXPECT_EQ(view.texts.at(Control::StaticText2), c.active ? kStateOn : kStateOff);
    EXPECT_EQ(w.Switches(&view.endings).empty(), c.policyOff);
    // Owed once: paid at the start, whatever came of it.
    EXPECT_EQ(w.port.registry.GetValue(owedKey, kOwedSwitchValue),
              (FakeRegistry::Value{kRegSz, paid}));

    // The user switches it off; a later start leaves it so.
    next.Button2Click();
    w.port.ClearCalls();
    PauseView laterView(w.port.settings);
    TForm1 later(w.port.ports(), laterView);
    later.FormCreate();
    EXPECT_FALSE(w.port.settings.ScreenSaverActiveState());
    EXPECT_TRUE(w.Switches(&laterView.endings).empty());
  }
}

// An end whose switch Windows took, or one without a pause, owes nothing and
// writes nothing.
TEST(ScreenSaverPause, AnEndThatSwitchedOnOwesNothing) {
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "not paused");
    World w(true);
    if (paused) w.Do({Op::For, 15});
    w.Do({Op::End});
    EXPECT_TRUE(w.port.settings.ScreenSaverActiveState());
    EXPECT_FALSE(w.port.registry.KeyExists(kOwedSwitchKeyPath));
  }
}

// How long, as typed: in the "Until..." dialog and after "/pause".
struct LengthCase {
  // No value in want means that the text is refused.
  const char* text;
  std::optional<PauseRequest> want;
};

// Sets only the kind and its own number. The comparison covers the whole request, so the parser
// must leave the remaining fields at their defaults too.
PauseRequest For(std::uint32_t minutes) {
  PauseRequest r;
  r.kind = PauseRequest::Kind::For;
  r.minutes = minutes;
  return r;
}
// Minutes after midnight: 17:30 becomes 1050.
PauseRequest Until(std::uint32_t hour, std::uint32_t minute) {
  PauseRequest r;
  r.kind = PauseRequest::Kind::Until;
  r.minuteOfDay = hour * 60 + minute;
  return r;
}

// Lengths run from 1 to 1440 minutes, a full day. Blanks around the text and leading zeros are
// accepted, but no blanks inside, signs, fractions or units. In a time of day the hour may have
// one digit while the minutes need two, so 7:05 is taken and 7:5 is not. Midnight is 00:00, not
// 24:00. The number 4294967321 is 2^32 + 25 and would pass as 25 if the range were checked only
// after a 32-bit overflow.
TEST(ParsePauseLength, TakesMinutesOrATimeOfDayAndNothingElse) {
  const LengthCase cases[] = {
      {"25", For(25)},          {"1", For(1)},
      {"1440", For(1440)},      {" 0025\t", For(25)},
      {"17:30", Until(17, 30)}, {"7:05", Until(7, 5)},
      {"00:00", Until(0, 0)},   {"23:59", Until(23, 59)},
      {"0", std::nullopt},      {"1441", std::nullopt},
      {"99999", std::nullopt},  {"4294967321", std::nullopt},  // 25 after a 32-bit wrap
      {"-5", std::nullopt},     {"+5", std::nullopt},
      {"2.5", std::nullopt},    {"25 min", std::nullopt},
      {"", std::nullopt},       {"   ", std::nullopt},
      {"24:00", std::nullopt},  {"12:60", std::nullopt},
      {"7:5", std::nullopt},    {"17:300", std::nullopt},
      {"123:00", std::nullopt}, {":30", std::nullopt},
      {"17:", std::nullopt},    {"17:30:00", std::nullopt},
      {"1 7:30", std::nullopt}, {"\xEF\xBC\x92\xEF\xBC\x95", std::nullopt},  // fullwidth digits
  };
  for (const LengthCase& c : cases) {
    // The quotes make blanks and empty texts visible in a failure.
    EXPECT_EQ(ParsePauseLength(c.text), c.want) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace dormil
