// The promise to a user who walks away: Lock always locks, a pause always
// comes back (also when Windows refuses a switch for a while), what the
// window and tray show is what Windows does, and an organisation's policy is
// shown and never written over.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop_policy.h"
#include "fake_ports.h"
#include "port.h"
#include "text_view.h"
#include "tform1.h"

namespace dormil {
namespace {

constexpr const char* kDesk = "Control Panel\\Desktop";
constexpr const char* kPolicy = "Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";
constexpr const char* kSaver = "C:\\windows\\system32\\Ribbons.scr";
// Every command control: the policy's checks go over these, not over what the view was told (a
// view told nothing must not pass "nothing greyed").
constexpr Command kAllCommands[] = {Command::SetTimeout, Command::Toggle, Command::Run,
                                    Command::Change};

// What the window and the tray show, and the dialogs.
class DeskView : public TextView {
 public:
  std::map<Command, bool> enabled;
  std::string menuCaption;
  int picture = -1;
  // One list for both kinds of dialog keeps their order, and the prefix tells them apart. An empty
  // list proves that no dialog came up at all.
  std::vector<std::string> dialogs;  // "message: ..." and "error: ..."
  int terminated = 0;

  bool SelectedListItem(std::string* caption) override {
    *caption = kSaver;
    return true;
  }
  void SetDisableMenuCaption(const std::string& caption) override { menuCaption = caption; }
  void SetTrayPicture(int index) override { picture = index; }
  void EnableCommand(Command command, bool on) override { enabled[command] = on; }
  void Terminate() override { ++terminated; }
  void ShowMessage(const std::string& text) override { dialogs.push_back("message: " + text); }
  void ShowErrorBox(const std::string& text) override { dialogs.push_back("error: " + text); }
};

// The timers the logic asks for, on the fake clock.
class DeskTimers : public PauseTimer, public SwitchRetryTimer, public LockWatchTimer {
 public:
  std::optional<std::uint32_t> pause;
  std::optional<std::uint32_t> retry;
  std::optional<std::uint32_t> lockWatch;
  void ArmLockWatch(std::uint32_t ms) override { lockWatch = ms; }
  void DisarmLockWatch() override { lockWatch.reset(); }
  void ArmPauseTimer(std::uint32_t ms) override { pause = ms; }
  void DisarmPauseTimer() override { pause.reset(); }
  void ArmTipTimer(std::uint32_t) override {}
  void DisarmTipTimer() override {}
  void ArmSwitchRetry(std::uint32_t ms) override { retry = ms; }
  void DisarmSwitchRetry() override { retry.reset(); }
};

// A configured Windows: the screensaver on, a chosen screensaver that exists,
// the password asked for.
struct Desk {
  Desk() {
    form.SetLockWatchTimer(&timers);
    port.settings.SetScreenSaverActiveState(true);
    port.settings.SetTimeoutSeconds(600);
    port.files.AddFile(kSaver);
    port.registry.SetString(kDesk, "SCRNSAVE.EXE", kSaver);
    port.registry.SetString(kDesk, "ScreenSaverIsSecure", "1");
  }
  void Create() {
    Run([](TForm1& f) { f.FormCreate(); });
  }
  template <typename Handler>
  void Run(Handler handler) {
    RunHandler(view, [&] { handler(form); });
  }
  int Locks() const { return port.session.Locks(); }
  int Starts() const {
    int starts = 0;
    for (const auto& message : port.session.PostedMessages()) {
      if (message.msg == kWmSysCommand && message.wParam == kScScreenSave) ++starts;
    }
    return starts;
  }
  // Every SPI_SETSCREENSAVEACTIVE's uiParam, in order.
  std::vector<int> Switches() const {
    std::vector<int> switches;
    for (const std::string& args : port.settings.CallsTo("SystemParametersInfoA")) {
      if (args.rfind("17, ", 0) == 0) switches.push_back(args[4] == '1' ? 1 : 0);
    }
    return switches;
  }
  int TimeoutSets() const {
    int sets = 0;
    for (const std::string& args : port.settings.CallsTo("SystemParametersInfoA")) {
      if (args.rfind("15, ", 0) == 0) ++sets;
    }
    return sets;
  }

  // The order of these members matters: the form is built from the ports, the view and the timers,
  // so it has to be declared after them, and it is destroyed before them.
  FakePorts port;
  DeskView view;
  DeskTimers timers;
  // The same object is passed twice, once as the pause timer and once as the retry timer.
  TForm1 form{port.ports(), view, nullptr, &timers, &timers};
};

// =========================================================================
// Lock always locks
// =========================================================================

TEST(LockAlwaysLocks, WhereNoScreensaverWouldStartTheComputerIsLockedAtOnce) {
  struct Case {
    const char* name;
    // A plain function pointer: the lambdas below convert to it only because they capture nothing,
    // so everything they need comes through the Desk.
    void (*setUp)(Desk&);
    bool screensaverStarts;
  };
  const Case cases[] = {
      {"a screensaver that can start", [](Desk&) {}, true},
      {"none chosen", [](Desk& d) { d.port.registry.DeleteValue(kDesk, "SCRNSAVE.EXE"); }, false},
      {"an empty choice", [](Desk& d) { d.port.registry.SetString(kDesk, "SCRNSAVE.EXE", ""); },
       false},
      {"a file that is gone", [](Desk& d) { d.port.files.RemoveEntry(kSaver); }, false},
      {"a directory",
       [](Desk& d) { d.port.registry.SetString(kDesk, "SCRNSAVE.EXE", "C:\\windows\\system32"); },
       false},
      {"a choice stored as a number",
       [](Desk& d) {
         // A DWORD 1 in little-endian order. The value exists but its type is not text, so it
         // names no file.
         d.port.registry.SetValue(kDesk, "SCRNSAVE.EXE", kRegDword, {1, 0, 0, 0});
       },
       false},
      {"the screensaver switched off",
       [](Desk& d) { d.port.settings.SetScreenSaverActiveState(false); }, false},
      {"a pause", [](Desk& d) { d.Run([](TForm1& f) { f.PauseClick(15 * 60); }); }, false},
      {"a policy that forbids the screensaver",
       [](Desk& d) { d.port.registry.SetString(kPolicy, "ScreenSaveActive", "0"); }, false},
      {"a policy of a screensaver that asks for no password",
       [](Desk& d) { d.port.registry.SetString(kPolicy, "ScreenSaverIsSecure", "0"); }, false},
      {"a policy's screensaver that exists",
       [](Desk& d) {
         // Without the user's own choice, a start can only come from the policy's value.
         d.port.registry.DeleteValue(kDesk, "SCRNSAVE.EXE");
         d.port.registry.SetString(kPolicy, "SCRNSAVE.EXE", kSaver);
       },
       true},
      {"a policy's screensaver that does not exist",
       [](Desk& d) { d.port.registry.SetString(kPolicy, "SCRNSAVE.EXE", "C:\\gone.scr"); }, false},
  };
  for (const Case& c : cases) {
    // The click and the key have to give the same outcome, each on a fresh Desk.
    for (const bool byKey : {false, true}) {
      Desk d;
      // Started before the set-up on purpose: the decision has to follow the state at the moment
      // of the click, not the one found at start-up.
      d.Create();
      c.setUp(d);
      d.port.ClearCalls();
      if (byKey) {
        // Needs a variable because FormKeyUp takes the key by reference.
        std::uint16_t key = 0x53;  // Alt+S
        d.Run([&key](TForm1& f) { f.FormKeyUp(key, ShiftState{false, false, true}); });
      } else {
        d.Run([](TForm1& f) { f.Button3Click(); });
      }
      const std::string what = std::string(c.name) + (byKey ? ", Alt+S" : ", click");
      // Together with the next check this demands exactly one of the two, a start or a lock, never
      // both and never neither.
      EXPECT_EQ(d.Starts(), c.screensaverStarts ? 1 : 0) << what;
      EXPECT_EQ(d.Locks(), c.screensaverStarts ? 0 : 1) << what;
      EXPECT_EQ(d.view.dialogs, std::vector<std::string>{}) << what;
    }
  }
}

// Lock's watch, driven as the window's timer drives it: fires every time it
// asks for until it is disarmed (at most 10 s). `runsAtMs`: when the
// screensaver is seen running, counted from the click. Returns when the
// computer was locked, from the click; nothing when it was not.
std::optional<std::uint64_t> WatchAfterLock(Desk& d, std::optional<std::uint64_t> runsAtMs) {
  const std::uint64_t click = d.port.clock.NowMs();
  std::optional<std::uint64_t> lockedAt;
  if (d.Locks() > 0) lockedAt = 0;
  while (d.timers.lockWatch && d.port.clock.NowMs() - click < 10000) {
    d.port.clock.AdvanceTime(*d.timers.lockWatch);
    if (runsAtMs && d.port.clock.NowMs() - click >= *runsAtMs) {
      d.port.settings.SetScreenSaverRunning(true);
    }
    d.Run([](TForm1& f) { f.OnLockWatchTimer(); });
    if (!lockedAt && d.Locks() > 0) lockedAt = d.port.clock.NowMs() - click;
  }
  EXPECT_FALSE(d.timers.lockWatch) << "the watch never ended";
  return lockedAt;
}

// A screensaver that Lock started but that is not seen running within 2 s (a
// file that is no program, one an application-control policy blocks, one
// that starts too late) is followed by the lock; the click itself never
// waits (the window goes on answering).
TEST(LockAlwaysLocks, AScreensaverNotSeenRunningWithinTwoSecondsIsFollowedByTheLock) {
  struct Case {
    const char* name;
    bool starts;  // Windows starts it when asked
    std::optional<std::uint64_t> runsAtMs;
    std::optional<std::uint64_t> lockedAtMs;
  };
  const Case cases[] = {
      {"it runs at once", true, std::nullopt, std::nullopt},
      {"it runs after a second", false, 1000, std::nullopt},
      {"it runs at the last look", false, kLockWatchMs - kLockWatchPollMs, std::nullopt},
      {"no program, or blocked: it never runs", false, std::nullopt, kLockWatchMs},
      {"it runs only after three seconds", false, 3000, kLockWatchMs},
  };
  for (const Case& c : cases) {
    Desk d;
    d.Create();
    d.port.settings.SetScreenSaverStarts(c.starts);
    const std::uint64_t before = d.port.clock.NowMs();
    d.Run([](TForm1& f) { f.Button3Click(); });
    EXPECT_EQ(d.port.clock.NowMs(), before) << c.name << ": the click waited";
    EXPECT_EQ(d.Starts(), 1) << c.name;
    EXPECT_EQ(d.Locks(), 0) << c.name << ": locked before the watch";
    EXPECT_EQ(d.timers.lockWatch, kLockWatchPollMs) << c.name;
    EXPECT_EQ(WatchAfterLock(d, c.runsAtMs), c.lockedAtMs) << c.name;
    EXPECT_LE(d.Locks(), 1) << c.name;
    EXPECT_EQ(d.view.dialogs, std::vector<std::string>{}) << c.name;
  }
}

// A running screensaver that Windows cannot be asked about counts as none:
// the computer is locked.
TEST(LockAlwaysLocks, AScreensaverThatCannotBeSeenRunningIsFollowedByTheLock) {
  Desk d;
  d.Create();
  d.Run([](TForm1& f) { f.Button3Click(); });
  d.port.settings.FailCall("SystemParametersInfoA");
  EXPECT_EQ(WatchAfterLock(d, std::nullopt), kLockWatchMs);
}

// The program ends while Lock still waits to see its screensaver (/exit, the
// session's end, the installer's close): the watch does not end with it
// unanswered. Unless the screensaver runs by then, the computer is locked.
TEST(LockAlwaysLocks, TheProgramsEndDuringTheWatchLocksUnlessTheScreensaverRuns) {
  struct Case {
    const char* name;
    bool runsAtTheEnd;
    int locks;
  };
  const Case cases[] = {
      {"not running at the end: locked", false, 1},
      {"running at the end: nothing more", true, 0},
  };
  for (const Case& c : cases) {
    Desk d;
    d.Create();
    d.port.settings.SetScreenSaverStarts(false);
    d.Run([](TForm1& f) { f.Button3Click(); });
    ASSERT_TRUE(d.form.LockWatchRunning()) << c.name;
    d.port.clock.AdvanceTime(kLockWatchPollMs);
    d.Run([](TForm1& f) { f.OnLockWatchTimer(); });
    d.port.settings.SetScreenSaverRunning(c.runsAtTheEnd);
    d.Run([](TForm1& f) { f.OnProgramEnd(); });
    EXPECT_EQ(d.Locks(), c.locks) << c.name;
    EXPECT_FALSE(d.form.LockWatchRunning()) << c.name;
    EXPECT_FALSE(d.timers.lockWatch) << c.name << ": the watch's timer still armed";
  }
}

// A refused lock at the end of the watch is shown, as every refused lock is.
TEST(LockAlwaysLocks, ALockRefusedAfterTheWatchIsShown) {
  Desk d;
  d.Create();
  d.port.settings.SetScreenSaverStarts(false);
  d.port.session.FailCall("LockWorkStation", 0, 120);
  d.Run([](TForm1& f) { f.Button3Click(); });
  WatchAfterLock(d, std::nullopt);
  EXPECT_EQ(d.view.dialogs,
            std::vector<std::string>{"error: Windows did not lock the computer (error 120)"});
}

// With no window (a start with /lock, no copy running) the watch runs inside
// the command, at most kLockWatchMs and one look more.
TEST(LockAlwaysLocks, WithoutAWindowTheWatchWaitsInPlaceAtMostTwoSeconds) {
  for (const bool starts : {true, false}) {
    FakePorts port;
    port.settings.SetScreenSaverActiveState(true);
    port.files.AddFile(kSaver);
    port.registry.SetString(kDesk, "SCRNSAVE.EXE", kSaver);
    port.settings.SetScreenSaverStarts(starts);
    DeskView view;
    TForm1 form(port.ports(), view);
    const std::uint64_t before = port.clock.NowMs();
    RunHandler(view, [&form] { form.Button3Click(); });
    const std::uint64_t waited = port.clock.NowMs() - before;
    EXPECT_EQ(port.session.Locks(), starts ? 0 : 1) << starts;
    if (starts) {
      EXPECT_EQ(waited, 0u);
    } else {
      EXPECT_GE(waited, kLockWatchMs);
      EXPECT_LE(waited, kLockWatchMs + kLockWatchPollMs);
    }
    EXPECT_FALSE(form.LockWatchRunning());
  }
}

// Where Windows does not take the session's password flag (Windows XP, Wine)
// a screensaver started now might not ask for it: the computer is locked
// instead, and nothing is started.
TEST(LockAlwaysLocks, ASessionPasswordFlagWindowsDoesNotTakeLocksInstead) {
  Desk d;
  d.Create();
  d.port.settings.SetScreenSaveSecureSupported(false);
  d.Run([](TForm1& f) { f.Button3Click(); });
  EXPECT_EQ(d.Starts(), 0);
  EXPECT_EQ(d.Locks(), 1);
  EXPECT_FALSE(d.timers.lockWatch);
}

// "SCRNSAVE.EXE" as a bare file name (as policy documentation writes it) or
// with the Windows directory's variable names the file Windows would start:
// Lock starts it, Run runs it, and the tip promises it.
TEST(ScreenSaverFile, ABareNameOrTheWindowsDirectorysVariableIsFoundWhereWindowsFindsIt) {
  struct Case {
    const char* value;
    bool found;
  };
  const Case cases[] = {
      {"Ribbons.scr", true},
      {"ribbons.SCR", true},
      {"%SystemRoot%\\System32\\Ribbons.scr", true},
      {"%WINDIR%\\system32\\Ribbons.scr", true},
      {"%systemroot%\\Ribbons.scr", false},
      {"Missing.scr", false},
      {"%SystemRoot\\System32\\Ribbons.scr", false},
      {"%Other%\\System32\\Ribbons.scr", false},
  };
  for (const Case& c : cases) {
    for (const int command : {0, 1, 2}) {  // Lock, Run, the tip
      Desk d;
      d.port.files.SetWindowsDirectory("C:\\windows");
      d.port.registry.SetString(kDesk, "SCRNSAVE.EXE", c.value);
      d.Create();
      const std::string what = std::string(c.value) + ", command " + std::to_string(command);
      if (command == 2) {
        EXPECT_EQ(d.view.hint, c.found ? kHintEnabled : kHintLocks) << what;
        continue;
      }
      d.Run([command](TForm1& f) { command == 0 ? f.Button3Click() : f.runbtnClick(); });
      EXPECT_EQ(d.Starts(), c.found ? 1 : 0) << what;
      if (command == 0) EXPECT_EQ(d.Locks(), c.found ? 0 : 1) << what;
      if (command == 1 && !c.found) EXPECT_EQ(d.view.dialogs.size(), 1u) << what;
    }
  }
}

TEST(LockAlwaysLocks, TheSecureValueIsStillWrittenBeforeTheLock) {
  Desk d;
  // Stored as "0" so that there is something to change.
  d.port.registry.SetString(kDesk, "ScreenSaverIsSecure", "0");
  // With no screensaver chosen the handler ends in LockWorkStation, which puts both calls to
  // compare into the log.
  d.port.registry.DeleteValue(kDesk, "SCRNSAVE.EXE");
  d.Run([](TForm1& f) { f.Button3Click(); });
  EXPECT_EQ(d.Locks(), 1);
  const auto value = d.port.registry.GetValue(kDesk, "ScreenSaverIsSecure");
  // Stops the test here if the value is missing, as the next line dereferences it.
  ASSERT_TRUE(value);
  EXPECT_EQ(value->bytes, (std::vector<std::uint8_t>{'1', 0}));
  // Lock's order: the value, then the lock.
  const auto calls = d.port.Calls();
  // Both begin one past the end. A missing write leaves set there and fails the comparison; a
  // missing lock would not, which is why Locks() is checked above.
  std::size_t set = calls.size(), lock = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].function == "RegSetValueExA") set = i;
    if (calls[i].function == "LockWorkStation") lock = i;
  }
  EXPECT_LT(set, lock);
}

TEST(LockAlwaysLocks, ARefusedLockIsShownNeverSilent) {
  Desk d;
  d.port.settings.SetScreenSaverActiveState(false);
  // 0 refuses every attempt, and 120 is the error that has to turn up in the dialog's text.
  d.port.session.FailCall("LockWorkStation", 0, 120);
  d.Run([](TForm1& f) { f.Button3Click(); });
  EXPECT_EQ(d.view.dialogs,
            std::vector<std::string>{"error: Windows did not lock the computer (error 120)"});
}

TEST(LockAlwaysLocks, UnderAPolicyTheSecureValueIsNotWritten) {
  for (const char* secure : {"0", "1"}) {
    Desk d;
    d.port.registry.SetString(kDesk, "ScreenSaverIsSecure", "0");
    // The policy's value decides, not the user's "0": under "1" the screensaver asks for the
    // password and is started, under "0" it would not and the computer is locked instead.
    d.port.registry.SetString(kPolicy, "ScreenSaverIsSecure", secure);
    d.Run([](TForm1& f) { f.Button3Click(); });
    // Compares the whole list of writes, so a write of any value to any key would fail.
    EXPECT_EQ(d.port.registry.CallsTo("RegSetValueExA"), std::vector<std::string>{}) << secure;
    EXPECT_EQ(d.Starts() + d.Locks(), 1) << secure;
    EXPECT_EQ(d.Locks(), secure[0] == '0' ? 1 : 0) << secure;
  }
}

TEST(RunScreensaver, SaysSoWhenNothingCanStartAndChangesNothing) {
  Desk d;
  d.port.files.RemoveEntry(kSaver);
  // Unlike Button3Click, this handler does not fall back to locking when no screensaver can start;
  // it only tells the user.
  d.Run([](TForm1& f) { f.runbtnClick(); });
  EXPECT_EQ(d.view.dialogs,
            std::vector<std::string>{std::string("message: ") + kNoScreenSaverToRun});
  EXPECT_EQ(d.Starts(), 0);
  EXPECT_EQ(d.Locks(), 0);
  EXPECT_EQ(d.port.registry.CallsTo("RegSetValueExA"), std::vector<std::string>{});
}

TEST(TrayTip, NeverPromisesAScreensaverThatWouldNotStart) {
  struct Case {
    const char* name;
    void (*setUp)(Desk&);
    const char* hint;
  };
  const Case cases[] = {
      {"a screensaver that can start", [](Desk&) {}, kHintEnabled},
      {"none chosen", [](Desk& d) { d.port.registry.DeleteValue(kDesk, "SCRNSAVE.EXE"); },
       kHintLocks},
      {"switched off", [](Desk& d) { d.port.settings.SetScreenSaverActiveState(false); },
       kHintDisabled},
  };
  for (const Case& c : cases) {
    Desk d;
    // Before Create here, unlike in the lock tests: the hint checked is the one that start-up
    // itself sets.
    c.setUp(d);
    d.Create();
    EXPECT_EQ(d.view.hint, c.hint) << c.name;
  }
}

// =========================================================================
// A refused switch is retried until it takes
// =========================================================================

TEST(RefusedSwitch, IsRetriedOnUnlockWakeAndTimerUntilItTakes) {
  enum class Retry { kUnlock, kWake, kTimer };
  // A fresh Desk for each trigger shows that any one of them is enough without the others.
  for (const Retry retry : {Retry::kUnlock, Retry::kWake, Retry::kTimer}) {
    Desk d;
    d.Create();
    // From here on a switch fails and the state stays as it was, so the click below leaves the
    // screensaver on.
    d.port.settings.RefuseScreenSaverSwitches(true);  // the session is locked
    d.Run([](TForm1& f) { f.Button2Click(); });
    // What is shown is what Windows kept.
    EXPECT_TRUE(d.port.settings.ScreenSaverActiveState());
    EXPECT_EQ(d.view.texts.at(Control::StaticText2), kStateOn);
    EXPECT_EQ(d.view.picture, kPictureEnabled);
    // The wish to switch off is kept apart from what is shown: pending is true while the text
    // still says on.
    EXPECT_TRUE(d.form.SwitchPending());
    EXPECT_EQ(d.timers.retry, kSwitchRetryMs);

    // Fires the trigger of this round. It is called twice, once while Windows still refuses and
    // once after it gives in.
    const auto fire = [&d, retry] {
      switch (retry) {
        case Retry::kUnlock:
          d.Run([](TForm1& f) { f.OnSessionUnlocked(); });
          break;
        case Retry::kWake:
          d.Run([](TForm1& f) { f.OnPowerResumed(); });
          break;
        case Retry::kTimer:
          d.Run([](TForm1& f) { f.OnSwitchRetryTimer(); });
          break;
      }
    };
    fire();  // still refused
    EXPECT_TRUE(d.form.SwitchPending());
    EXPECT_TRUE(d.port.settings.ScreenSaverActiveState());
    // A failed retry must not give up: the timer is still armed with the same interval.
    EXPECT_EQ(d.timers.retry, kSwitchRetryMs);

    d.port.settings.RefuseScreenSaverSwitches(false);  // unlocked
    fire();
    EXPECT_FALSE(d.form.SwitchPending());
    EXPECT_FALSE(d.port.settings.ScreenSaverActiveState());
    EXPECT_EQ(d.view.texts.at(Control::StaticText2), kStateOff);
    EXPECT_EQ(d.view.hint, kHintDisabled);
    // Once the switch has taken, the retry timer is disarmed, or it would go on firing for
    // nothing.
    EXPECT_EQ(d.timers.retry, std::nullopt);
    // Three attempts, all for off: the click, the refused retry and the one that took. A retry
    // repeats the wanted state and does not toggle.
    EXPECT_EQ(d.Switches(), (std::vector<int>{0, 0, 0}));
  }
}

TEST(RefusedSwitch, APauseThatEndsWhileRefusedComesBackOnceWindowsTakesIt) {
  Desk d;
  d.Create();
  // PauseClick takes seconds, the clock milliseconds: the pause lasts 900 s, and the 16 minutes
  // further down are 960000 ms, one minute past its end.
  d.Run([](TForm1& f) { f.PauseClick(15 * 60); });
  EXPECT_FALSE(d.port.settings.ScreenSaverActiveState());

  // The deadline passes while the computer sleeps; it wakes to the lock
  // screen, where Windows refuses the switch.
  d.port.clock.AdvanceTime(16 * 60 * 1000);
  d.port.settings.RefuseScreenSaverSwitches(true);
  // No timer has fired, so the wake-up handler itself has to notice that the deadline is past.
  d.Run([](TForm1& f) { f.OnPowerResumed(); });
  // The pause is over although its switch back failed. What is left is a pending switch, which the
  // unlock below completes.
  EXPECT_FALSE(d.form.Pause().Running());
  EXPECT_TRUE(d.form.SwitchPending());
  // The truth meanwhile: off, and no tip of a pause that is over.
  EXPECT_EQ(d.view.texts.at(Control::StaticText2), kStateOff);
  EXPECT_EQ(d.view.hint, kHintDisabled);

  d.port.settings.RefuseScreenSaverSwitches(false);
  d.Run([](TForm1& f) { f.OnSessionUnlocked(); });
  EXPECT_TRUE(d.port.settings.ScreenSaverActiveState());
  EXPECT_EQ(d.view.texts.at(Control::StaticText2), kStateOn);
  EXPECT_EQ(d.view.hint, kHintEnabled);
}

// =========================================================================
// What is shown is what Windows does
// =========================================================================

TEST(OutsideChange, IsShownAtOnceAndEndsAPauseWithoutSwitchingBack) {
  Desk d;
  d.Create();
  d.Run([](TForm1& f) { f.PauseClick(15 * 60); });

  // Another program switches the screensaver on and announces it.
  d.port.settings.SetScreenSaverActiveState(true);
  d.Run([](TForm1& f) { f.OnSettingChange(kSpiSetScreenSaveActive, ""); });
  EXPECT_FALSE(d.form.Pause().Running());
  EXPECT_EQ(d.view.texts.at(Control::StaticText2), kStateOn);
  EXPECT_EQ(d.view.hint, kHintEnabled);
  // Disarmed together with the pause, so that no later tick acts for a pause that no longer
  // exists.
  EXPECT_EQ(d.timers.pause, std::nullopt);

  // Switched off by another program: shown, and nothing switches it back.
  d.port.settings.SetScreenSaverActiveState(false);
  d.Run([](TForm1& f) { f.OnSettingChange(kSpiSetScreenSaveActive, ""); });
  EXPECT_EQ(d.view.texts.at(Control::StaticText2), kStateOff);
  EXPECT_EQ(d.view.menuCaption, kMenuEnable);
  EXPECT_EQ(d.view.picture, kPictureDisabled);
  EXPECT_EQ(d.view.hint, kHintDisabled);
  // Moves past the 15 minutes of the first pause, then calls both handlers that would end a pause.
  // Since the outside change already ended it, neither may switch the screensaver back on.
  d.port.clock.AdvanceTime(20 * 60 * 1000);
  d.Run([](TForm1& f) { f.OnPauseTimer(); });
  d.Run([](TForm1& f) { f.OnProgramEnd(); });
  EXPECT_FALSE(d.port.settings.ScreenSaverActiveState());
  EXPECT_EQ(d.Switches(), (std::vector<int>{0}));  // the pause's own switch only
}

TEST(OutsideChange, APauseSwitchedOnUnannouncedEndsWhenTheMenuOpens) {
  Desk d;
  d.Create();
  d.Run([](TForm1& f) { f.PauseClick(15 * 60); });
  // The form still believes in its pause at this point; opening the tray menu is what makes it
  // look at Windows again.
  d.port.settings.SetScreenSaverActiveState(true);  // no broadcast
  d.Run([](TForm1& f) { f.OnTrayMenuOpening(); });
  EXPECT_FALSE(d.form.Pause().Running());
  EXPECT_EQ(d.form.PauseMenuState(), PauseMenu::Offer);
  EXPECT_EQ(d.view.hint, kHintEnabled);
}

TEST(OutsideChange, OtherSettingsAreIgnoredAndTheTimeoutIsReadAgain) {
  Desk d;
  d.Create();
  d.Run([](TForm1& f) { f.PauseClick(15 * 60); });
  // Neither of these two announcements concerns the screensaver, so the pause has to survive both.
  d.Run([](TForm1& f) { f.OnSettingChange(0x2F /* SPI_SETWORKAREA */, ""); });
  d.Run([](TForm1& f) { f.OnSettingChange(0, "intl"); });
  EXPECT_TRUE(d.form.Pause().Running());
  d.port.settings.SetTimeoutSeconds(300);
  d.Run([](TForm1& f) { f.OnSettingChange(kSpiSetScreenSaveTimeout, ""); });
  // 300 seconds are 5 minutes, and the new timeout is shown without ending the pause.
  EXPECT_EQ(d.view.texts.at(Control::StaticText1), "5");
  EXPECT_TRUE(d.form.Pause().Running());
}

// =========================================================================
// A pause always comes back
// =========================================================================

TEST(ProgramEnd, SwitchesAPauseBackOnHoweverTheProgramEnds) {
  Desk d;
  d.Create();
  d.Run([](TForm1& f) { f.PauseClick(60 * 60); });
  EXPECT_FALSE(d.port.settings.ScreenSaverActiveState());
  d.Run([](TForm1& f) { f.OnProgramEnd(); });
  EXPECT_TRUE(d.port.settings.ScreenSaverActiveState());
  EXPECT_FALSE(d.form.Pause().Running());
  // Nothing more at a second end (Exit ran it, then the loop's end).
  d.Run([](TForm1& f) { f.OnProgramEnd(); });
  // Off from the pause, on from the first end, and nothing from the second, which finds no pause
  // left to undo.
  EXPECT_EQ(d.Switches(), (std::vector<int>{0, 1}));
}

TEST(ProgramEnd, GivesARefusedSwitchOnOneMoreTryButNeverAnOff) {
  Desk d;
  d.Create();
  d.port.settings.RefuseScreenSaverSwitches(true);
  // Leaves a switch to off pending, which an unlock or the retry timer would carry out.
  d.Run([](TForm1& f) { f.Button2Click(); });  // off, refused
  d.port.settings.RefuseScreenSaverSwitches(false);
  // Windows would accept the switch by now, but the pending off is dropped: the screensaver stays
  // on and the log still holds just the click's attempt.
  d.Run([](TForm1& f) { f.OnProgramEnd(); });
  EXPECT_TRUE(d.port.settings.ScreenSaverActiveState());
  EXPECT_EQ(d.Switches(), (std::vector<int>{0}));
}

// =========================================================================
// An organisation's policy
// =========================================================================

std::vector<std::uint8_t> SzBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Text in the registry is stored with its terminator: "900" becomes four bytes.
  bytes.push_back(0);
  return bytes;
}
// Lowest byte first, as a DWORD is stored: 900 is 0x384 and gives {0x84, 0x03, 0, 0}.
std::vector<std::uint8_t> DwordBytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

TEST(Policy, EachValueGreysItsCommandShowsThePolicysValueAndIsNeverWrittenOver) {
  struct Case {
    const char* name;
    const char* value;
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
    Command greyed;
    const char* note;
  };
  const Case cases[] = {
      {"timeout as text", "ScreenSaveTimeOut", kRegSz, SzBytes("900"), Command::SetTimeout,
       "Set by your organisation: timeout"},
      {"timeout as dword", "ScreenSaveTimeOut", kRegDword, DwordBytes(900), Command::SetTimeout,
       "Set by your organisation: timeout"},
      {"off as text", "ScreenSaveActive", kRegSz, SzBytes("0"), Command::Toggle,
       "Set by your organisation: on/off"},
      {"on as dword", "ScreenSaveActive", kRegDword, DwordBytes(1), Command::Toggle,
       "Set by your organisation: on/off"},
      {"password as text", "ScreenSaverIsSecure", kRegSz, SzBytes("1"), Command::Run,
       "Set by your organisation: password"},
      {"screensaver as text", "SCRNSAVE.EXE", kRegSz, SzBytes("C:\\corp\\logo.scr"),
       Command::Change, "Set by your organisation: screensaver"},
  };
  for (const Case& c : cases) {
    Desk d;
    d.port.registry.SetValue(kPolicy, c.value, c.type, c.bytes);
    d.Create();
    const auto userValue = d.port.registry.GetValue(kDesk, c.value);
    const bool activeBefore = d.port.settings.ScreenSaverActiveState();

    for (const Command command : kAllCommands) {
      const auto told = d.view.enabled.find(command);
      ASSERT_NE(told, d.view.enabled.end()) << c.name << ": command " << static_cast<int>(command);
      EXPECT_EQ(told->second, command != c.greyed)
          << c.name << ": command " << static_cast<int>(command);
    }
    EXPECT_EQ(d.view.texts.at(Control::PolicyNote), c.note) << c.name;

    // Every way in, the greyed one included (keys reach it all the same).
    d.view.texts[Control::Edit1] = "3";
    d.Run([](TForm1& f) { f.Button1Click(); });
    d.Run([](TForm1& f) { f.StaticText6Click(); });
    std::uint16_t altE = 0x45;
    d.Run([&altE](TForm1& f) { f.FormKeyUp(altE, ShiftState{false, false, true}); });
    d.Run([](TForm1& f) { f.PauseClick(15 * 60); });
    d.Run([](TForm1& f) { f.runbtnClick(); });

    const std::string value = c.value;
    if (value == "ScreenSaveTimeOut") {
      EXPECT_EQ(d.TimeoutSets(), 0) << c.name;
      EXPECT_EQ(d.view.texts.at(Control::StaticText1), "15") << c.name;
    }
    if (value == "ScreenSaveActive") {
      EXPECT_EQ(d.Switches(), std::vector<int>{}) << c.name;
      EXPECT_EQ(d.port.settings.ScreenSaverActiveState(), activeBefore) << c.name;
      EXPECT_EQ(d.form.PauseMenuState(), PauseMenu::Greyed) << c.name;
      EXPECT_EQ(d.view.texts.at(Control::StaticText2), c.bytes[0] == '0' ? kStateOff : kStateOn)
          << c.name;
    }
    // The user's own value of the setting stays as it was.
    EXPECT_EQ(d.port.registry.GetValue(kDesk, c.value), userValue) << c.name;
    if (value == "SCRNSAVE.EXE") {
      EXPECT_EQ(d.view.texts.at(Control::Label7), "logo.scr");
    }
  }
}

TEST(Policy, ATimeoutOfPartMinutesOrBeyondAnHourIsShownAsItIs) {
  const struct {
    std::uint32_t seconds;
    const char* shown;
  } cases[] = {{90, "1:30"}, {30, "0:30"}, {7200, "120"}, {600, "10"}};
  // Seconds appear only when there are some: 90 gives 1 minute and 30 seconds, "1:30", and 600
  // plainly "10". Hours are not split off, so 7200 is "120".
  for (const auto& c : cases) {
    Desk d;
    d.port.registry.SetValue(kPolicy, "ScreenSaveTimeOut", kRegDword, DwordBytes(c.seconds));
    d.Create();
    EXPECT_EQ(d.view.texts.at(Control::StaticText1), c.shown) << c.seconds;
  }
}

TEST(Policy, NothingIsGreyedWithoutOneAndThePolicyKeyIsNeverCreated) {
  Desk d;
  d.Create();
  for (const Command command : kAllCommands) {
    const auto told = d.view.enabled.find(command);
    ASSERT_NE(told, d.view.enabled.end()) << "command " << static_cast<int>(command);
    EXPECT_TRUE(told->second) << "command " << static_cast<int>(command);
  }
  EXPECT_EQ(d.view.texts.at(Control::PolicyNote), "");
  EXPECT_FALSE(d.port.registry.KeyExists("Software\\Policies"));
}

}  // namespace
}  // namespace dormil
