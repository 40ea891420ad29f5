// The hold's life: PowerHold on the in-memory power port, then through TForm1,
// for every way a pause starts and ends.
#include "power_hold.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop_policy.h"
#include "fake_ports.h"
#include "screensaver.h"
#include "text_view.h"
#include "tform1.h"

namespace dormil {
namespace {

// Shorthand for the two things a pause keeps awake. The fake is asked about each separately,
// because a lock gives up the display and keeps the system.
constexpr PowerRequestType kDisplay = PowerRequestType::DisplayRequired;
constexpr PowerRequestType kSystem = PowerRequestType::SystemRequired;
// The reasons are compared whole with what PowerCreateRequest was given. The form tests expect
// kReasonB too, so it has to match the text TForm1 builds for a pause tied to notepad.exe.
const char* const kReasonA = "Dormil: screensaver paused until 17:30";
const char* const kReasonB = "Dormil: screensaver paused while notepad.exe runs";

// --- PowerHold alone ---------------------------------------------------------

enum class HoldOp {
  HoldA,  // a pause runs (kReasonA)
  HoldB,  // another pause takes its place (kReasonB)
  Release,
  Lock,
  Unlock,
  OwnLock,  // Dormil is about to lock the session
  Refused,  // and Windows refused the lock
  // The one step played on the fake and not on the hold, which gets no word of a sleep until
  // OnResumed.
  Sleep,    // the user puts the computer to sleep: Windows ends the requests
  Wake,     // and it wakes up
};

// One row of the table: a prepared fake, the steps to replay, and what must be left on the Windows
// side once the last step is done and the hold still exists.
struct HoldCase {
  const char* name;
  // Runs before the PowerHold is built, so a refusal counted by call number counts from the hold's
  // first call.
  std::function<void(FakePower&)> setUp;
  std::vector<HoldOp> ops;
  // Expected afterwards:
  bool display;
  bool system;
  // Requests still open at the end. It is 0 whenever the execution state does the holding, since a
  // request that could not be fully set is closed and not kept beside it.
  std::size_t openRequests;
  // The flags still in force, without the ES_CONTINUOUS bit: a last call of 0x80000003 leaves
  // kBoth here, and 0x80000000 leaves 0.
  std::uint32_t executionState;
  // The reasons of every request asked for, in order.
  std::vector<std::string> created;
  // Every SetThreadExecutionState, in order.
  std::vector<std::string> states;
};

void Plain(FakePower&) {}
// The attempt is still recorded, so rows that use this expect the reason in their created list
// although no request comes of it.
void NoRequests(FakePower& power) { power.RemovePowerRequests(); }
// Wine's: PowerCreateRequest answers INVALID_HANDLE_VALUE.
void RequestsRefused(FakePower& power) {
  // Unlike a missing function, this one is there and fails. The hold has to fall back to the
  // execution state in both situations.
  power.FailCall("PowerCreateRequest", 0, kErrorCallNotImplemented);
}

// The execution state as the fake reports it while a pause holds everything: display bit 2 and
// system bit 1, together 3.
constexpr std::uint32_t kBoth = kEsDisplayRequired | kEsSystemRequired;
// The arguments as the fake records them: ES_CONTINUOUS (0x80000000) plus display (2) plus system
// (1). Without ES_CONTINUOUS Windows would only restart its idle timers once and hold nothing.
// These strings must stay above kHoldCases, which copies them during start-up, in order of
// definition.
const std::string kStateBoth = "0x80000003";
const std::string kStateSystem = "0x80000001";
// ES_CONTINUOUS with no other flag ends what an earlier continuous call held.
const std::string kStateNone = "0x80000000";

// Both lists count attempts, refused ones included. Take the row without PowerCreateRequest that
// runs HoldA, HoldB, Sleep, Wake: a request is tried for A, for B and again for B at the wake, so
// created is A, B, B. The execution state already holds both throughout, so it is set once and
// states has a single entry. Where a number is given to FailCall, it picks the call that fails:
// the system is set first and the display second, so 2 hits the display.
const HoldCase kHoldCases[] = {
    {"a pause holds the display and the system by one request named after it",
     Plain,
     {HoldOp::HoldA},
     true,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"its end lets go of everything",
     Plain,
     {HoldOp::HoldA, HoldOp::Release},
     false,
     false,
     0,
     0,
     {kReasonA},
     {}},
    {"no pause: nothing is asked for, whatever happens",
     Plain,
     {HoldOp::Release, HoldOp::Lock, HoldOp::Unlock, HoldOp::OwnLock, HoldOp::Refused,
      HoldOp::Sleep, HoldOp::Wake, HoldOp::Release},
     false,
     false,
     0,
     0,
     {},
     {}},
    {"a replacing pause gets a request of its own; the old one is closed",
     Plain,
     {HoldOp::HoldA, HoldOp::HoldB},
     true,
     true,
     1,
     0,
     {kReasonA, kReasonB},
     {}},
    {"the same pause again keeps its request",
     Plain,
     {HoldOp::HoldA, HoldOp::HoldA},
     true,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"sleep ends the requests; the wake takes them anew",
     Plain,
     {HoldOp::HoldA, HoldOp::Sleep, HoldOp::Wake},
     true,
     true,
     1,
     0,
     {kReasonA, kReasonA},
     {}},
    {"a wake without a sleep before it still holds the display once: the lock lets it go",
     Plain,
     {HoldOp::HoldA, HoldOp::Wake, HoldOp::Lock},
     false,
     true,
     1,
     0,
     {kReasonA, kReasonA},
     {}},
    {"a wake after the pause ended takes nothing",
     Plain,
     {HoldOp::HoldA, HoldOp::Release, HoldOp::Sleep, HoldOp::Wake},
     false,
     false,
     0,
     0,
     {kReasonA},
     {}},
    {"the lock lets the display go and keeps the system",
     Plain,
     {HoldOp::HoldA, HoldOp::Lock},
     false,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"the unlock takes the display again",
     Plain,
     {HoldOp::HoldA, HoldOp::Lock, HoldOp::Unlock},
     true,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"a pause started while locked holds the display from the unlock on",
     Plain,
     {HoldOp::Lock, HoldOp::HoldA},
     false,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"woken while locked: the display stays off until the unlock",
     Plain,
     {HoldOp::HoldA, HoldOp::Lock, HoldOp::Sleep, HoldOp::Wake},
     false,
     true,
     1,
     0,
     {kReasonA, kReasonA},
     {}},
    {"an unlock after the pause ended takes nothing",
     Plain,
     {HoldOp::HoldA, HoldOp::Lock, HoldOp::Release, HoldOp::Unlock},
     false,
     false,
     0,
     0,
     {kReasonA},
     {}},
    {"Dormil's lock lets the display go; the session's unlock takes it again",
     Plain,
     {HoldOp::HoldA, HoldOp::OwnLock},
     false,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"Dormil's lock, then the session's lock and unlock: the display is held again",
     Plain,
     {HoldOp::HoldA, HoldOp::OwnLock, HoldOp::Lock, HoldOp::Unlock},
     true,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"Dormil's lock refused: the display is held again",
     Plain,
     {HoldOp::HoldA, HoldOp::OwnLock, HoldOp::Refused},
     true,
     true,
     1,
     0,
     {kReasonA},
     {}},
    {"Dormil's lock never followed by the session's word: the next pause holds the display",
     Plain,
     {HoldOp::HoldA, HoldOp::OwnLock, HoldOp::Release, HoldOp::HoldB},
     true,
     true,
     1,
     0,
     {kReasonA, kReasonB},
     {}},
    // Without requests: the execution state.
    {"PowerCreateRequest missing: the execution state holds both",
     NoRequests,
     {HoldOp::HoldA},
     true,
     true,
     0,
     kBoth,
     {kReasonA},
     {kStateBoth}},
    {"PowerCreateRequest missing: ES_CONTINUOUS alone at the end",
     NoRequests,
     {HoldOp::HoldA, HoldOp::Release},
     false,
     false,
     0,
     0,
     {kReasonA},
     {kStateBoth, kStateNone}},
    {"PowerCreateRequest missing: the lock keeps only the system, the unlock both again",
     NoRequests,
     {HoldOp::HoldA, HoldOp::Lock, HoldOp::Unlock, HoldOp::Release},
     false,
     false,
     0,
     0,
     {kReasonA},
     {kStateBoth, kStateSystem, kStateBoth, kStateNone}},
    {"PowerCreateRequest missing: a replacing pause and a wake change nothing held",
     NoRequests,
     {HoldOp::HoldA, HoldOp::HoldB, HoldOp::Sleep, HoldOp::Wake},
     true,
     true,
     0,
     kBoth,
     {kReasonA, kReasonB, kReasonB},
     {kStateBoth}},
    {"PowerCreateRequest refused (Wine): the execution state holds both",
     RequestsRefused,
     {HoldOp::HoldA, HoldOp::Lock},
     false,
     true,
     0,
     kEsSystemRequired,
     {kReasonA},
     {kStateBoth, kStateSystem}},
    {"the display's PowerSetRequest refused: the request goes, the execution state holds",
     [](FakePower& power) { power.FailCall("PowerSetRequest", 2); },
     {HoldOp::HoldA},
     true,
     true,
     0,
     kBoth,
     {kReasonA},
     {kStateBoth}},
    {"the system's PowerSetRequest refused: the same",
     [](FakePower& power) { power.FailCall("PowerSetRequest", 1); },
     {HoldOp::HoldA, HoldOp::Release},
     false,
     false,
     0,
     0,
     {kReasonA},
     {kStateBoth, kStateNone}},
    {"PowerSetRequest refused at the unlock: the execution state takes over both",
     [](FakePower& power) { power.FailCall("PowerSetRequest", 3); },
     {HoldOp::HoldA, HoldOp::Lock, HoldOp::Unlock},
     true,
     true,
     0,
     kBoth,
     {kReasonA},
     {kStateBoth}},
    {"PowerClearRequest refused at the lock: the display is let go all the same",
     [](FakePower& power) { power.FailCall("PowerClearRequest"); },
     {HoldOp::HoldA, HoldOp::Lock},
     false,
     true,
     0,
     kEsSystemRequired,
     {kReasonA},
     {kStateSystem}},
    {"a pause held by the execution state, replaced by one with a request: the state goes",
     [](FakePower& power) { power.FailCall("PowerCreateRequest", 1); },
     {HoldOp::HoldA, HoldOp::HoldB},
     true,
     true,
     1,
     0,
     {kReasonA, kReasonB},
     {kStateBoth, kStateNone}},
    {"nothing taken at all: nothing is kept",
     [](FakePower& power) {
       // With requests gone and the execution state refused too, neither way of holding works. The
       // try is still listed, hence one kStateBoth, and KeepsDisplay must then answer false
       // although a pause runs.
       power.RemovePowerRequests();
       power.FailCall("SetThreadExecutionState");
     },
     {HoldOp::HoldA},
     false,
     false,
     0,
     0,
     {kReasonA},
     {kStateBoth}},
};

// Replays each row on a fresh fake and a fresh hold, so no lock or sleep leaks from one row into
// the next.
TEST(PowerHold, Life) {
  for (const HoldCase& c : kHoldCases) {
    SCOPED_TRACE(c.name);
    FakePower power;
    // The order matters for the numbered refusals. In the row that fails the third
    // PowerSetRequest, HoldA makes calls 1 (system) and 2 (display), the lock only clears, and the
    // unlock makes call 3.
    c.setUp(power);
    // Declared after the fake and so destroyed before it, which lets the destructor still release
    // into a living port.
    PowerHold hold(power);
    for (const HoldOp op : c.ops) {
      switch (op) {
        case HoldOp::HoldA:
          // Holding again for the same reason must not ask again: HoldA twice leaves one entry in
          // created. A different reason gets a new request.
          hold.Hold(kReasonA);
          break;
        case HoldOp::HoldB:
          hold.Hold(kReasonB);
          break;
        case HoldOp::Release:
          hold.Release();
          break;
        case HoldOp::Lock:
          // Passed on even when nothing is held, because the hold must remember the lock: Lock,
          // then HoldA, ends with the system alone. If clearing the display is refused, the whole
          // request is closed and the execution state keeps the system.
          hold.OnSessionLocked();
          break;
        case HoldOp::Unlock:
          hold.OnSessionUnlocked();
          break;
        case HoldOp::OwnLock:
          // Lets the display go ahead of the session's own lock message. This must not outlast the
          // pause: HoldA, OwnLock, Release, HoldB ends with the display held.
          hold.BeforeLock();
          break;
        case HoldOp::Refused:
          // No lock means no unlock will follow either, so the display has to be taken back here.
          hold.LockRefused();
          break;
        case HoldOp::Sleep:
          power.UserSleeps();
          break;
        case HoldOp::Wake:
          // The hold cannot tell whether its request survived, so it takes a new one and closes
          // the old. Were the old one left open, a later lock would clear only the new one and the
          // display would stay held.
          hold.OnResumed();
          break;
      }
      // What the hold says of the display is what Windows keeps (the hold
      // learns of a sleep only at the wake).
      if (op != HoldOp::Sleep) {
        // Checked after each step and not just at the end, so a wrong answer in between cannot be
        // hidden by a later step. The form's tip relies on this answer.
        EXPECT_EQ(hold.KeepsDisplay(), power.Keeps(kDisplay))
            << "after op " << static_cast<int>(op);
      }
    }
    EXPECT_EQ(power.Keeps(kDisplay), c.display);
    EXPECT_EQ(power.Keeps(kSystem), c.system);
    EXPECT_EQ(power.OpenRequests(), c.openRequests);
    EXPECT_EQ(power.ExecutionState(), c.executionState);
    // Exact lists, order included: an extra request or a needless repeat fails the row even if the
    // final state is right.
    EXPECT_EQ(power.CallsTo("PowerCreateRequest"), c.created);
    EXPECT_EQ(power.CallsTo("SetThreadExecutionState"), c.states);
  }
}

// A replacing pause's request holds before the old one goes: the display is
// never let go in between.
TEST(PowerHold, TheOldRequestClosesAfterTheNewOneHolds) {
  FakePower power;
  PowerHold hold(power);
  hold.Hold(kReasonA);
  // Drops the calls of the first Hold, so that the first and last entries below belong to the
  // replacement alone.
  power.ClearCalls();
  hold.Hold(kReasonB);
  const std::vector<FakeCall> calls = power.Calls();
  // Fatal, because front and back on an empty vector are undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().function, "PowerCreateRequest");
  // With the creation first and the closing last, everything that sets the new request lies in
  // between, before the old one goes.
  EXPECT_EQ(calls.back().function, "CloseRequest");
  EXPECT_EQ(power.CallsTo("CloseRequest").size(), 1u);
}

TEST(PowerHold, GoingAwayLetsGo) {
  for (const bool requests : {true, false}) {
    SCOPED_TRACE(requests ? "request" : "execution state");
    FakePower power;
    if (!requests) power.RemovePowerRequests();
    {
      // The inner block destroys the hold while the fake lives on to be asked. No Release is
      // called, so the letting go is the destructor's work.
      PowerHold hold(power);
      hold.Hold(kReasonA);
      // Shows that something was held, without which the checks after the block would prove
      // nothing.
      ASSERT_TRUE(power.Keeps(kDisplay));
    }
    EXPECT_FALSE(power.Keeps(kDisplay));
    EXPECT_FALSE(power.Keeps(kSystem));
    EXPECT_EQ(power.OpenRequests(), 0u);
  }
}

// --- Through TForm1 ----------------------------------------------------------

// The tray tip and what the state caption says; the rest is not looked at.
class HoldView : public TextView {
 public:
  // Error texts are collected here in place of a message box, so a test can count them after a
  // refused lock.
  std::vector<std::string> errors;
  void ShowErrorBox(const std::string& text) override { errors.push_back(text); }
};

// Accepts only process 42, the id that FormWorld::PauseWhile asks for. It never reports an end by
// itself; a test plays that part by calling OnPausedProgramEnded.
class OneProcessWatch : public ProcessWatch {
 public:
  bool WatchProcess(std::uint32_t processId, const std::string&) override {
    return processId == 42;
  }
  void StopWatching() override {}
};

// A created form on fake ports with the screensaver on. The form is the last member because it is
// given the ports, the view and the watch: they must be built before it and destroyed after it.
struct FormWorld {
  FormWorld() {
    // Comes before FormCreate, so the form starts up with the screensaver already switched on.
    port.settings.SetScreenSaverActiveState(true);
    form.FormCreate();
  }
  void PauseWhile(const std::string& program) {
    PauseRequest request;
    request.kind = PauseRequest::Kind::While;
    request.processId = 42;
    request.program = program;
    // A failed ASSERT leaves only this helper, not the test that called it, so callers check what
    // is held for themselves.
    ASSERT_EQ(form.StartPause(request), PauseRefusal::None);
  }
  // Asks the fake Windows side and not the form, so a form that merely believes it holds the
  // display does not pass.
  bool Display() const { return port.power.Keeps(kDisplay); }
  bool System() const { return port.power.Keeps(kSystem); }

  FakePorts port;
  HoldView view;
  OneProcessWatch watch;
  TForm1 form{port.ports(), view, nullptr, nullptr, nullptr, &watch};
};

struct EndCase {
  const char* name;
  std::function<void(FormWorld&)> end;
};

// Each way a pause ends, after a pause of 15 minutes from the menu at 09:00.
TEST(PowerHoldForm, EveryEndOfAPauseLetsGo) {
  const EndCase cases[] = {
      {"its time",
       [](FormWorld& w) {
         // Exactly the length of the pause, 900000 ms, taking the clock from 09:00 to 09:15: the
         // end counts as reached at that very moment. The fake clock fires no timer, so the
         // handler is called by hand.
         w.port.clock.AdvanceTime(15 * 60 * 1000);
         w.form.OnPauseTimer();
       }},
      {"its time, passed asleep",
       [](FormWorld& w) {
         // The sleep has already ended the requests. The wake comes at 09:20, five minutes past
         // the end, so it must finish the pause and not take the request anew.
         w.port.power.UserSleeps();
         w.port.clock.AdvanceTime(20 * 60 * 1000);
         w.form.OnPowerResumed();
       }},
      {"Resume", [](FormWorld& w) { w.form.ResumeClick(); }},
      {"a switch by hand", [](FormWorld& w) { w.form.Button2Click(); }},
      {"a switch from outside",
       [](FormWorld& w) {
         // The setting changes first and the message follows, as with a real change: the message
         // only says what to look at, and the new value is found in the settings.
         w.port.settings.SetScreenSaverActiveState(true);
         w.form.OnSettingChange(kSpiSetScreenSaveActive, "");
       }},
      {"a policy that switches it on",
       [](FormWorld& w) {
         // The policy value is in the registry before the notice is sent, for the same reason.
         w.port.registry.SetString(kPolicyDesktopKeyPath, kPolicyActiveValue, "1");
         w.form.OnSettingChange(0, "Policy");
       }},
      {"Exit", [](FormWorld& w) { w.form.Button5Click(); }},
      {"Shut Down Windows, then the session's end",
       [](FormWorld& w) {
         // The click is followed by the end handler, and what is held is checked only after both.
         w.form.Shut1Click();
         w.form.OnProgramEnd();
       }},
      {"the program's end (session end, /exit, the installer's close)",
       [](FormWorld& w) { w.form.OnProgramEnd(); }},
  };
  // Each way of ending gets its own world, so every one starts from a running pause.
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormWorld w;
    EXPECT_FALSE(w.Display() || w.System()) << "held before any pause";
    // The argument is in seconds: 900, so the pause runs until 09:15.
    w.form.PauseClick(15 * 60);
    ASSERT_TRUE(w.Display() && w.System());
    c.end(w);
    // The pause itself must be over too; a hold let go under a running pause would not do.
    EXPECT_FALSE(w.form.Pause().Running());
    EXPECT_FALSE(w.Display());
    EXPECT_FALSE(w.System());
    EXPECT_EQ(w.port.power.OpenRequests(), 0u);
  }
}

TEST(PowerHoldForm, ThePausedProgramsEndLetsGo) {
  FormWorld w;
  w.PauseWhile("notepad.exe");
  ASSERT_TRUE(w.Display());
  w.form.OnPausedProgramEnded();
  EXPECT_FALSE(w.Display() || w.System());
}

TEST(PowerHoldForm, TheFormGoingAwayLetsGo) {
  // As when an exception ends the program: the form is destroyed on the way
  // out, with no end handler run.
  FakePorts port;
  port.settings.SetScreenSaverActiveState(true);
  HoldView view;
  {
    // Built without a watch, as a timed pause needs none. The ports and the view stand outside the
    // block because they must outlive the form.
    TForm1 form(port.ports(), view);
    form.FormCreate();
    form.PauseClick(15 * 60);
    ASSERT_TRUE(port.power.Keeps(kDisplay));
  }
  EXPECT_FALSE(port.power.Keeps(kDisplay) || port.power.Keeps(kSystem));
}

TEST(PowerHoldForm, TheRequestNamesThePause) {
  FormWorld w;
  w.form.PauseClick(15 * 60);
  // A second pause needs no Resume before it. The count of one open request below shows that the
  // first was closed.
  w.PauseWhile("notepad.exe");  // takes the first one's place
  EXPECT_EQ(w.port.power.CallsTo("PowerCreateRequest"),
            (std::vector<std::string>{"Dormil: screensaver paused until 09:15", kReasonB}));
  EXPECT_EQ(w.port.power.OpenRequests(), 1u);
  EXPECT_TRUE(w.Display() && w.System());
}

TEST(PowerHoldForm, ANewTimeZoneRenamesTheRequest) {
  FormWorld w;
  w.form.PauseClick(15 * 60);
  // Moves local time on by 120 minutes. The moment the pause ends stays the same, but it now reads
  // 11:15 and no longer 09:15, so the reason text differs and a new request replaces the old.
  w.port.clock.SetTimeZoneBias(120);
  w.form.OnClockChanged();
  EXPECT_EQ(w.port.power.CallsTo("PowerCreateRequest"),
            (std::vector<std::string>{"Dormil: screensaver paused until 09:15",
                                      "Dormil: screensaver paused until 11:15"}));
  EXPECT_EQ(w.port.power.OpenRequests(), 1u);
}

TEST(PowerHoldForm, NothingIsHeldWithoutAPause) {
  FormWorld w;
  w.form.OnSessionLocked();
  w.form.OnSessionUnlocked();
  w.form.OnPowerResumed();
  w.form.OnClockChanged();
  w.form.PresentState();
  w.form.Button3Click();
  w.form.ResumeClick();
  w.form.OnProgramEnd();
  // Looks at the calls and not at what is held, so taking something and dropping it at once would
  // fail as well.
  for (const char* function : {"PowerCreateRequest", "SetThreadExecutionState"}) {
    EXPECT_TRUE(w.port.power.CallsTo(function).empty()) << function;
  }
}

// Lock and wake through the form, and what the tip says of it.
TEST(PowerHoldForm, LockAndWake) {
  // The two texts differ only in the ending, which follows the display: it goes at the lock and
  // returns at the unlock, while the pause and its time stay.
  const char* const kStaysOn = "Screensaver paused until 09:15 (15 min left); the screen stays on";
  const char* const kPaused = "Screensaver paused until 09:15 (15 min left)";
  FormWorld w;
  w.form.PauseClick(15 * 60);
  EXPECT_EQ(w.view.hint, kStaysOn);

  w.form.OnSessionLocked();
  EXPECT_FALSE(w.Display());
  EXPECT_TRUE(w.System());
  EXPECT_EQ(w.view.hint, kPaused);
  w.form.OnSessionUnlocked();
  EXPECT_TRUE(w.Display());
  EXPECT_EQ(w.view.hint, kStaysOn);

  w.port.power.UserSleeps();
  // One minute asleep: the end stays 09:15 and the rest falls from 15 to 14 minutes, so the tip
  // must be worked out afresh at the wake.
  w.port.clock.AdvanceTime(60 * 1000);
  w.form.OnPowerResumed();
  EXPECT_TRUE(w.Display() && w.System());
  EXPECT_EQ(w.view.hint, "Screensaver paused until 09:15 (14 min left); the screen stays on");
}

// The window's power line says what the tip says while a pause keeps the
// screen on, and what the plan does otherwise: before the pause, while the
// session is locked, after the end; also when the window first opens during
// a pause.
TEST(PowerHoldForm, TheWindowSaysTheScreenStaysOnWhileItDoes) {
  const char* const kStaysOn = "Screensaver paused until 09:15 (15 min left); the screen stays on";
  // Indexing the map adds an empty text where there was none, so this cannot tell an empty line
  // from one never written.
  const auto line = [](FormWorld& w) { return w.view.texts[Control::PowerLine]; };
  FormWorld w;
  w.form.FormShow();
  // The plan's wording is taken from the form and not spelled out here. The checks around it make
  // sure that it is a real text and not the pause's, or the later comparisons would mean nothing.
  const std::string plan = line(w);
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.find("paused"), std::string::npos) << plan;

  w.form.PauseClick(15 * 60);
  EXPECT_EQ(line(w), kStaysOn);
  w.form.FormShow();
  EXPECT_EQ(line(w), kStaysOn) << "an opening reads the plan, and still says the pause";
  w.form.OnSessionLocked();
  EXPECT_EQ(line(w), plan) << "locked: the display goes as the plan says";
  w.form.OnSessionUnlocked();
  EXPECT_EQ(line(w), kStaysOn);
  w.form.ResumeClick();
  EXPECT_EQ(line(w), plan);

  FormWorld early;
  early.form.PauseClick(15 * 60);
  // Uses count and not the helper above, which would create the very entry whose absence is
  // tested.
  EXPECT_EQ(early.view.texts.count(Control::PowerLine), 0u) << "nothing read before an opening";
  early.form.FormShow();
  EXPECT_EQ(line(early), kStaysOn);
}

// Dormil's own Lock during a pause lets the display go before it locks, so
// the lock screen goes dark as usual; a refused lock takes it again.
TEST(PowerHoldForm, DormilsLockLetsTheDisplayGoFirst) {
  FormWorld w;
  w.form.PauseClick(15 * 60);
  // Leaves out the calls made when the pause started, so the positions found below belong to the
  // lock click.
  w.port.ClearCalls();
  w.form.Button3Click();
  EXPECT_FALSE(w.Display());
  EXPECT_TRUE(w.System());
  EXPECT_TRUE(w.form.Pause().Running());
  const std::vector<FakeCall> calls = w.port.Calls();
  // Positions in the one list that the ports share, which is what makes a power call and a session
  // call comparable. Only the first of each is kept.
  std::optional<std::size_t> cleared, locked;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].function == "PowerClearRequest" && !cleared) cleared = i;
    if (calls[i].function == "LockWorkStation" && !locked) locked = i;
  }
  // Fatal, because reading an empty optional in the next line is undefined.
  ASSERT_TRUE(cleared && locked);
  EXPECT_LT(*cleared, *locked);

  // No session lock was reported before this unlock. Dormil's own lock had let the display go, and
  // the unlock alone must bring it back.
  w.form.OnSessionUnlocked();
  EXPECT_TRUE(w.Display());

  // The second click clears the display as before, but now the lock fails, so the form has to take
  // the display back before the error reaches the user.
  w.port.session.FailCall("LockWorkStation");
  RunHandler(w.view, [&w] { w.form.Button3Click(); });
  EXPECT_EQ(w.view.errors.size(), 1u) << "the refusal is shown";
  EXPECT_TRUE(w.Display()) << "not locked: the pause keeps the screen on";
}

// The tip says "the screen stays on" only while it does, and only where it
// still fits the notification area's tip whole.
TEST(PowerHoldForm, TheTipSaysTheScreenStaysOnOnlyWhereTrueAndWhole) {
  const std::string suffix = kHintScreenStaysOn;
  // The tip with an empty program name: all the fixed text that a name has to share the room with.
  const std::string shortest = std::string(kHintPausedWhile) + kHintPausedWhileEnd + suffix;
  // A name that fills the tip to the last byte, since its length is the limit less the fixed text.
  // One more letter overshoots by a single byte, and then the ending is dropped whole and not cut.
  const std::string fits(kTrayHintMaxBytes - shortest.size(), 'p');
  struct TipCase {
    const char* name;
    std::function<void(FakePower&)> setUp;
    std::string program;
    bool saysStaysOn;
  };
  const TipCase cases[] = {
      {"held by a request", Plain, "notepad.exe", true},
      {"held by the execution state", NoRequests, "notepad.exe", true},
      {"nothing taken",
       [](FakePower& power) {
         // The pause still runs here, but nothing keeps the screen on, so the tip must follow what
         // is held and not the pause.
         power.RemovePowerRequests();
         power.FailCall("SetThreadExecutionState");
       },
       "notepad.exe", false},
      {"a name that leaves just room for it", Plain, fits, true},
      {"a name one byte longer", Plain, fits + "p", false},
  };
  for (const TipCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormWorld w;
    // The form exists already, but it has asked for nothing from the power port before the pause,
    // so the refusals still come in time.
    c.setUp(w.port.power);
    w.PauseWhile(c.program);
    const std::string plain = kHintPausedWhile + c.program + kHintPausedWhileEnd;
    EXPECT_EQ(w.view.hint, c.saysStaysOn ? plain + suffix : plain);
    // A plain tip may be as long as its program name makes it; what must not happen is that the
    // ending carries it past the limit.
    EXPECT_LE(w.view.hint.size(), std::max(plain.size(), kTrayHintMaxBytes));
  }
}

}  // namespace
}  // namespace dormil
