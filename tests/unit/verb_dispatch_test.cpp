// What the running copy does with a verb, against the in-memory Windows: the
// commands run as their clicks do, a refusal comes back as an outcome with no
// message shown, nothing is written over a policy value, and /pause-while
// with a program's name waits for the lowest id of that name in this session.
#include "verb_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_ports.h"

namespace dormil::verb_dispatch_test {
namespace {

// Runs verbs through DispatchVerb on a TForm1 built over fake ports, then compares the returned
// outcome with the state left in the fakes. One table holds a row per situation: a fresh Copy is
// built, the row's arrange step changes it, Do dispatches the verb, and the row's check step looks
// at what remains. The other two tests cover a form whose OnProgramEnd has already run, and
// ActWithoutWindow, which takes the ports and a verb but no form.
constexpr const char* kDesk = "Control Panel\\Desktop";
constexpr const char* kPolicy = "Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";
constexpr const char* kSaver = "C:\\windows\\system32\\ribbons.scr";

// The processes a pause "while" can wait for: those listed as running.
class Watch : public ProcessWatch {
 public:
  // Only ids listed here can be watched. An id that is absent makes WatchProcess return false and
  // leaves watched as it was.
  std::vector<std::uint32_t> running;
  std::optional<std::uint32_t> watched;
  bool WatchProcess(std::uint32_t processId, const std::string&) override {
    if (std::find(running.begin(), running.end(), processId) == running.end()) return false;
    watched = processId;
    return true;
  }
  // Clearing the id means that a value in watched stands for a watch still going on, which the
  // test of the program's end relies on.
  void StopWatching() override { watched.reset(); }
};

// A window that counts its openings.
class CountingView : public HeadlessView {
 public:
  int shows = 0;
  void ShowMainWindow() override { ++shows; }
};

// The running copy: the screensaver on, a screensaver chosen that exists, the
// password asked for.
struct Copy {
  // The form member is already built when this body runs, so PresentState comes last to bring it
  // up to date with the values set here. A row that changes the setting later and needs the form
  // to know of it calls PresentState again.
  Copy() {
    port.settings.SetScreenSaverActiveState(true);
    port.files.AddFile(kSaver);
    port.registry.SetString(kDesk, "SCRNSAVE.EXE", kSaver);
    port.registry.SetString(kDesk, "ScreenSaverIsSecure", "1");
    form.PresentState();
  }
  VerbOutcome Do(const CommandVerb& verb) { return DispatchVerb(form, port.ports(), verb); }
  bool Active() const { return port.settings.ScreenSaverActiveState(); }
  // A start of the screensaver is a posted system command, so both the message and its wParam must
  // match; other posted messages are not counted.
  int Starts() const {
    int starts = 0;
    for (const auto& message : port.session.PostedMessages()) {
      if (message.msg == kWmSysCommand && message.wParam == kScScreenSave) ++starts;
    }
    return starts;
  }
  // Counts calls by the text of their arguments. Searching from position 0 matches only a prefix,
  // and the comma ends the number: "17, 0" counts, "117, 0" and "170, 0" do not. State arranged
  // through SetScreenSaverActiveState does not show up here, or the rows that expect 0 would fail.
  int ActiveSwitches() const {
    int switches = 0;
    for (const std::string& args : port.settings.CallsTo("SystemParametersInfoA")) {
      if (args.rfind("17, ", 0) == 0) ++switches;
    }
    return switches;
  }

  FakePorts port;
  CountingView view;
  Watch watch;
  // Must stay below port, view and watch: its initializer uses all three, and members are built in
  // order of declaration and destroyed in reverse, so the form also goes before what it refers to.
  TForm1 form{port.ports(), view, nullptr, nullptr, nullptr, &watch};
};

CommandVerb Verb(VerbKind kind) { return CommandVerb{kind, {}, false}; }

// Leaves pause.kind at its default and sets only the length.
CommandVerb PauseFor(std::uint32_t minutes) {
  CommandVerb verb{VerbKind::Pause, {}, false};
  verb.pause.minutes = minutes;
  return verb;
}

// A nonzero id names the process itself, as in PauseWhile(77, ""). With id 0 the program's name
// decides, as in PauseWhile(0, "game.exe").
CommandVerb PauseWhile(std::uint32_t processId, const std::string& program) {
  CommandVerb verb{VerbKind::Pause, {}, false};
  verb.pause.kind = PauseRequest::Kind::While;
  verb.pause.processId = processId;
  verb.pause.program = program;
  return verb;
}

struct Case {
  const char* name;
  // May be empty, as may check; the loop tests both before calling them, because calling an empty
  // std::function throws.
  std::function<void(Copy&)> arrange;
  CommandVerb verb;
  VerbOutcome expected;
  std::function<void(Copy&)> check;
};

TEST(VerbDispatch, EachVerbActsOrRefusesWithoutAMessage) {
  // The policy value agrees with the state that Copy starts in, so an Off or Toggle that got past
  // the policy would show as a change.
  const auto policyActive = [](Copy& c) {
    c.port.registry.SetString(kPolicy, "ScreenSaveActive", "1");
  };
  const Case cases[] = {
      {"lock starts the screensaver",
       {},
       Verb(VerbKind::Lock),
       VerbOutcome::Done,
       [](Copy& c) { EXPECT_EQ(c.Starts(), 1); }},
      {"lock without a screensaver locks",
       [](Copy& c) { c.port.settings.SetScreenSaverActiveState(false); }, Verb(VerbKind::Lock),
       VerbOutcome::Done, [](Copy& c) { EXPECT_EQ(c.port.session.Locks(), 1); }},
      {"a refused lock",
       [](Copy& c) {
         // With the screensaver on, the lock would start it instead, as the first row shows. It
         // has to be off for the verb to reach LockWorkStation, which then fails.
         c.port.settings.SetScreenSaverActiveState(false);
         c.port.session.FailCall("LockWorkStation");
       },
       Verb(VerbKind::Lock),
       VerbOutcome::LockRefused,
       {}},
      {"run",
       {},
       Verb(VerbKind::Run),
       VerbOutcome::Done,
       [](Copy& c) {
         EXPECT_EQ(c.Starts(), 1);
         // Copy sets this value to "1", so a '0' shows that the run itself turned the password off
         // before the start.
         EXPECT_EQ(c.port.registry.GetValue(kDesk, "ScreenSaverIsSecure")->bytes[0], '0');
       }},
      {"run with nothing to run",
       [](Copy& c) { c.port.registry.DeleteValue(kDesk, "SCRNSAVE.EXE"); }, Verb(VerbKind::Run),
       VerbOutcome::NothingToRun,
       [](Copy& c) {
         EXPECT_EQ(c.Starts(), 0);
         // A run that is refused must not have cleared the password value on its way, so the "1"
         // from Copy is still there.
         EXPECT_EQ(c.port.registry.GetValue(kDesk, "ScreenSaverIsSecure")->bytes[0], '1');
       }},
      {"run under the password policy",
       [](Copy& c) { c.port.registry.SetString(kPolicy, "ScreenSaverIsSecure", "1"); },
       Verb(VerbKind::Run), VerbOutcome::PolicySecure,
       [](Copy& c) {
         // The user's own value is checked here, not the policy's: the refusal has to come before
         // either the write or the start.
         EXPECT_EQ(c.Starts(), 0);
         EXPECT_EQ(c.port.registry.GetValue(kDesk, "ScreenSaverIsSecure")->bytes[0], '1');
       }},
      {"off",
       {},
       Verb(VerbKind::Off),
       VerbOutcome::Done,
       [](Copy& c) { EXPECT_FALSE(c.Active()); }},
      {"on when on stays on",
       {},
       Verb(VerbKind::On),
       VerbOutcome::Done,
       [](Copy& c) { EXPECT_TRUE(c.Active()); }},
      {"on", [](Copy& c) { c.port.settings.SetScreenSaverActiveState(false); }, Verb(VerbKind::On),
       VerbOutcome::Done, [](Copy& c) { EXPECT_TRUE(c.Active()); }},
      {"toggle reads Windows",
       {},
       Verb(VerbKind::Toggle),
       VerbOutcome::Done,
       [](Copy& c) { EXPECT_FALSE(c.Active()); }},
      {"toggle back", [](Copy& c) { c.port.settings.SetScreenSaverActiveState(false); },
       Verb(VerbKind::Toggle), VerbOutcome::Done, [](Copy& c) { EXPECT_TRUE(c.Active()); }},
      {"off under the on/off policy", policyActive, Verb(VerbKind::Off), VerbOutcome::PolicyActive,
       [](Copy& c) {
         EXPECT_TRUE(c.Active());
         // The state alone would not notice a switch off and back on; the count of calls does.
         EXPECT_EQ(c.ActiveSwitches(), 0);
       }},
      {"toggle under the on/off policy", policyActive, Verb(VerbKind::Toggle),
       VerbOutcome::PolicyActive, [](Copy& c) { EXPECT_EQ(c.ActiveSwitches(), 0); }},
      {"a switch Windows refuses", [](Copy& c) { c.port.settings.RefuseScreenSaverSwitches(true); },
       Verb(VerbKind::Off), VerbOutcome::SwitchNotTaken,
       [](Copy& c) { EXPECT_TRUE(c.form.SwitchPending()); }},
      {"pause",
       {},
       PauseFor(25),
       VerbOutcome::Done,
       [](Copy& c) {
         EXPECT_TRUE(c.form.Pause().Running());
         EXPECT_FALSE(c.Active());
       }},
      {"pause with the screensaver off",
       [](Copy& c) {
         // Changing the setting alone would leave the form with what it read before, so
         // PresentState is called again.
         c.port.settings.SetScreenSaverActiveState(false);
         c.form.PresentState();
       },
       PauseFor(25), VerbOutcome::NothingToPause,
       [](Copy& c) { EXPECT_FALSE(c.form.Pause().Running()); }},
      {"pause under the on/off policy", policyActive, PauseFor(25), VerbOutcome::PolicyActive,
       [](Copy& c) {
         EXPECT_FALSE(c.form.Pause().Running());
         EXPECT_EQ(c.ActiveSwitches(), 0);
       }},
      {"pause while a process id runs: the tip names its program",
       [](Copy& c) {
         // The two lists serve different steps: running lets the watch succeed, and AddProcess
         // supplies the name that the hint shows, since the verb carries none.
         c.watch.running = {77};
         c.port.programs.AddProcess(77, "game.exe");
       },
       PauseWhile(77, ""), VerbOutcome::Done,
       [](Copy& c) {
         EXPECT_EQ(c.watch.watched, 77u);
         EXPECT_EQ(ScreenSaverPause(c.form.Pause()).Hint(),
                   std::string(kHintPausedWhile) + "game.exe" + kHintPausedWhileEnd);
       }},
      {"pause while a process id that does not run",
       {},
       PauseWhile(77, ""),
       VerbOutcome::NoSuchProgram,
       [](Copy& c) { EXPECT_TRUE(c.Active()); }},
      {"pause while a program: the lowest id of its name",
       [](Copy& c) {
         // Id 100 is the lowest of all but has another name. Of the two that match "game.exe"
         // without regard to case, 200 is lower than 300, so 200 is watched. The ids are listed in
         // descending order so that taking the first match would fail.
         c.watch.running = {300, 200, 100};
         c.port.programs.AddProcess(300, "Game.exe");
         c.port.programs.AddProcess(200, "game.EXE");
         c.port.programs.AddProcess(100, "other.exe");
         c.port.session.SetProcess(300, FakeSession::kOwnSessionId, true);
         c.port.session.SetProcess(200, FakeSession::kOwnSessionId, true);
       },
       PauseWhile(0, "game.exe"), VerbOutcome::Done,
       [](Copy& c) { EXPECT_EQ(c.watch.watched, 200u); }},
      {"pause while a program: never one of another session",
       [](Copy& c) {
         // Id 200 is lower and has the right name but belongs to another session, so the choice
         // falls on 300.
         c.watch.running = {300, 200};
         c.port.programs.AddProcess(300, "game.exe");
         c.port.programs.AddProcess(200, "game.exe");
         c.port.session.SetProcess(300, FakeSession::kOwnSessionId, true);
         c.port.session.SetProcess(200, FakeSession::kOwnSessionId + 1, true);
       },
       PauseWhile(0, "game.exe"), VerbOutcome::Done,
       [](Copy& c) { EXPECT_EQ(c.watch.watched, 300u); }},
      {"pause while a program that does not run",
       [](Copy& c) {
         c.port.programs.AddProcess(200, "game.exe");
         c.port.session.SetProcess(200, FakeSession::kOwnSessionId + 1, true);
       },
       PauseWhile(0, "game.exe"), VerbOutcome::NoSuchProgram,
       [](Copy& c) {
         EXPECT_FALSE(c.form.Pause().Running());
         EXPECT_TRUE(c.Active());
       }},
      {"resume during a pause", [](Copy& c) { c.form.StartPause(PauseFor(30).pause); },
       Verb(VerbKind::Resume), VerbOutcome::Done,
       [](Copy& c) {
         // Ending the pause by this verb also turns the screensaver back on, unlike Off below,
         // which ends the pause and leaves it off.
         EXPECT_FALSE(c.form.Pause().Running());
         EXPECT_TRUE(c.Active());
       }},
      {"resume with no pause", [](Copy& c) { c.port.settings.SetScreenSaverActiveState(false); },
       Verb(VerbKind::Resume), VerbOutcome::Done, [](Copy& c) { EXPECT_FALSE(c.Active()); }},
      {"off during a pause ends it, still off",
       [](Copy& c) { c.form.StartPause(PauseFor(30).pause); }, Verb(VerbKind::Off),
       VerbOutcome::Done,
       [](Copy& c) {
         EXPECT_FALSE(c.form.Pause().Running());
         EXPECT_FALSE(c.Active());
       }},
      {"show",
       {},
       Verb(VerbKind::Show),
       VerbOutcome::Done,
       [](Copy& c) { EXPECT_EQ(c.view.shows, 1); }},
      {"exit does not come this way", {}, Verb(VerbKind::Exit), VerbOutcome::NotAccepted, {}},
      {"a registry that fails", [](Copy& c) { c.port.registry.RefuseWrites(kDesk); },
       Verb(VerbKind::Run), VerbOutcome::Failed, [](Copy& c) { EXPECT_EQ(c.Starts(), 0); }},
  };
  for (const Case& c : cases) {
    Copy copy;
    if (c.arrange) c.arrange(copy);
    // Sets the shown text after the arrange step, so that the comparison below reacts to the verb
    // and not to something shown during setup.
    copy.view.ShowMessage("");
    // An EXPECT does not stop the row, so the state is still checked when the outcome is wrong.
    EXPECT_EQ(copy.Do(c.verb), c.expected) << c.name;
    EXPECT_EQ(copy.view.Shown(), "") << c.name << ": a message was shown";
    if (c.check) {
      SCOPED_TRACE(c.name);
      c.check(copy);
    }
  }
}

// Once the program's end has begun (the message loop has ended; a later
// start may still reach the instance window), no verb acts: one would undo
// what the end did, or leave a pause no one ends.
TEST(VerbDispatch, AfterTheEndHasBegunEveryVerbIsRefusedAndChangesNothing) {
  // Exit is left out because it is refused in a live copy too, as the table shows.
  const CommandVerb kVerbs[] = {
      Verb(VerbKind::Off),    Verb(VerbKind::Toggle), Verb(VerbKind::On),
      Verb(VerbKind::Run),    Verb(VerbKind::Lock),   Verb(VerbKind::Show),
      Verb(VerbKind::Resume), PauseFor(30),           PauseWhile(42, "")};
  // The end is tried both from the plain state and from within a pause, where OnProgramEnd has to
  // turn the screensaver back on first.
  for (const bool paused : {false, true}) {
    Copy c;
    // Process 42 is listed as running so that PauseWhile(42, "") is refused because of the end and
    // not for want of a process.
    c.watch.running = {42};
    if (paused) ASSERT_EQ(c.Do(PauseFor(15)), VerbOutcome::Done);
    c.form.OnProgramEnd();
    ASSERT_TRUE(c.Active());
    // The snapshot and the cleared call log come after OnProgramEnd, so what the end itself wrote
    // or switched is not blamed on the verbs.
    const auto registry = c.port.registry.RegistrySnapshot();
    c.port.ClearCalls();
    for (const CommandVerb& verb : kVerbs) {
      SCOPED_TRACE(std::string(paused ? "after a pause, " : "") + EncodeVerb(verb));
      EXPECT_EQ(c.Do(verb), VerbOutcome::NotAccepted);
    }
    EXPECT_TRUE(c.Active());
    EXPECT_EQ(c.ActiveSwitches(), 0);
    EXPECT_EQ(c.Starts(), 0);
    EXPECT_EQ(c.view.shows, 0);
    EXPECT_FALSE(c.watch.watched.has_value());
    EXPECT_FALSE(c.form.Pause().Running());
    EXPECT_TRUE(c.port.session.CallsTo("LockWorkStation").empty());
    // Comparing the whole registry also catches a Run that was refused only after it had cleared
    // the password value.
    EXPECT_EQ(c.port.registry.RegistrySnapshot(), registry);
  }
}

TEST(VerbDispatch, WithoutAWindowTheSwitchesActOnWindows) {
  FakePorts port;
  port.settings.SetScreenSaverActiveState(true);
  // Each step starts from the state the previous one left: Toggle turns on into off, On turns it
  // back, and the refused Off must then leave it on.
  EXPECT_EQ(ActWithoutWindow(port.ports(), Verb(VerbKind::Toggle)), VerbOutcome::Done);
  EXPECT_FALSE(port.settings.ScreenSaverActiveState());
  EXPECT_EQ(ActWithoutWindow(port.ports(), Verb(VerbKind::On)), VerbOutcome::Done);
  EXPECT_TRUE(port.settings.ScreenSaverActiveState());
  port.registry.SetString(kPolicy, "ScreenSaveActive", "1");
  EXPECT_EQ(ActWithoutWindow(port.ports(), Verb(VerbKind::Off)), VerbOutcome::PolicyActive);
  EXPECT_TRUE(port.settings.ScreenSaverActiveState());
  // Nothing chosen to start: the lock locks at once.
  EXPECT_EQ(ActWithoutWindow(port.ports(), Verb(VerbKind::Lock)), VerbOutcome::Done);
  // The screensaver is on here, but no SCRNSAVE.EXE value was ever set, so the verb falls back to
  // locking the session.
  EXPECT_EQ(port.session.Locks(), 1);
}

}  // namespace
}  // namespace dormil::verb_dispatch_test
