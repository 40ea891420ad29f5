// A verb carried to the running copy, against the in-memory Windows: the
// sending start's statuses (done, refused, no answer, no copy, a copy
// started for it) and the receiving copy's checks of its sender and payload.
#include "verb_forwarding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_ports.h"
#include "single_instance.h"
#include "tform1.h"

namespace dormil::verb_forwarding_test {
namespace {

using Reply = FakeSession::WindowReply;

CommandVerb Verb(VerbKind kind) { return CommandVerb{kind, {}, false}; }

// Builds a pause by length; equal verbs compare equal, which lets tests check what was received
// against a fresh PauseFor(30).
CommandVerb PauseFor(std::uint32_t minutes) {
  CommandVerb verb{VerbKind::Pause, {}, false};
  verb.pause.minutes = minutes;
  return verb;
}

// A start with a verb: the in-memory Windows, and what it did here.
struct Start {
  // The launch tests expect this program path, quoted, as the command line and this folder as the
  // working directory, so both exist from the outset.
  Start() {
    port.files.AddDirectory("C:\\Program Files\\Dormil");
    port.files.SetFileContents(FakePrograms::kOwnProgramPath, FakePrograms::MinimalPeImage());
  }
  // A running copy whose instance window answers as told.
  WindowHandle Copy(Reply reply, std::uintptr_t answer, std::uint64_t appearsAtMs = 0) {
    // The held mutex is what says that a copy runs; the window is only where it can be reached.
    // Tests set them apart to get a copy that is starting or ending. The time is a reading of the
    // fake clock, not a delay, so 0 means the window is there at once.
    port.session.HoldMutexElsewhere(kInstanceMutexName);
    return port.session.AddForeignWindow(kInstanceWindowClass, reply, answer, appearsAtMs);
  }
  // The callback stands for acting in this process. It records the verb, so an empty actedHere
  // means that the verb went to the copy or was settled without acting.
  VerbResult Run(const CommandVerb& verb) {
    return RunForwardedVerb(port.ports(), verb, [this](const CommandVerb& here) {
      actedHere.push_back(here);
      return hereOutcome;
    });
  }

  FakePorts port;
  std::vector<CommandVerb> actedHere;
  // What acting here reports; a test sets it to something other than Done to tell a local result
  // from the copy's.
  VerbOutcome hereOutcome = VerbOutcome::Done;
};

struct AnswerCase {
  const char* name;
  Reply reply;
  // The raw value the window returns. VerbAnswer turns an outcome into such a value, and a plain 0
  // is not one of them, so it is read as NotUnderstood. The hung and busy rows carry Done to show
  // that it is not taken for an answer that never came.
  std::uintptr_t answer;
  VerbResult expected;
};

// Each row sends the same verb to a copy that behaves differently, and expects the status and
// outcome to follow from that alone, with nothing done here.
TEST(ForwardedVerb, TheCopysAnswerIsTheStatus) {
  const AnswerCase cases[] = {
      {"done", Reply::kAnswers, VerbAnswer(VerbOutcome::Done), {kStatusDone, VerbOutcome::Done}},
      {"refused by policy",
       Reply::kAnswers,
       VerbAnswer(VerbOutcome::PolicyActive),
       {kStatusRefused, VerbOutcome::PolicyActive}},
      {"refused: nothing to run",
       Reply::kAnswers,
       VerbAnswer(VerbOutcome::NothingToRun),
       {kStatusRefused, VerbOutcome::NothingToRun}},
      {"not accepted",
       Reply::kAnswers,
       VerbAnswer(VerbOutcome::NotAccepted),
       {kStatusRefused, VerbOutcome::NotAccepted}},
      {"an answer not of a verb (an older copy)",
       Reply::kAnswers,
       0,
       {kStatusRefused, VerbOutcome::NotUnderstood}},
      {"hung",
       Reply::kHung,
       VerbAnswer(VerbOutcome::Done),
       {kStatusNoAnswer, VerbOutcome::NoAnswer}},
      {"busy past the wait",
       Reply::kNeverAnswers,
       VerbAnswer(VerbOutcome::Done),
       {kStatusNoAnswer, VerbOutcome::NoAnswer}},
  };
  for (const AnswerCase& c : cases) {
    Start start;
    const WindowHandle copy = start.Copy(c.reply, c.answer);
    const std::uint64_t before = start.port.clock.NowMs();
    EXPECT_EQ(start.Run(Verb(VerbKind::Toggle)), c.expected) << c.name;
    // Time is the fake clock's, so this bounds the wait the code asks for, not how long the test
    // takes.
    EXPECT_LE(start.port.clock.NowMs() - before, kVerbAnswerWaitMs) << c.name;
    EXPECT_TRUE(start.actedHere.empty()) << c.name;
    const auto sent = start.port.session.SentCopyData();
    // One send and no more, even where no answer comes: a second Toggle could undo the first. The
    // ASSERT also guards the indexing below.
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].window, copy);
    EXPECT_EQ(sent[0].tag, kVerbCopyDataTag);
    // The payload is the seven characters of the verb and its closing zero, eight bytes in all.
    // The length is given because a string built from the literal alone would stop before the
    // zero.
    EXPECT_EQ(sent[0].bytes, std::string("/toggle\0", 8));
    // Sent from a message window of this process, gone afterwards.
    EXPECT_NE(sent[0].sender, 0u);
    // A window that no longer exists has process id 0, so the sender is gone once Run has
    // returned.
    EXPECT_EQ(start.port.session.GetWindowProcessId(sent[0].sender), 0u) << c.name;
    EXPECT_EQ(start.port.session.MessageWindowCount(), 0) << c.name;
    EXPECT_EQ(start.port.session.CallsTo("SendCopyDataTimeout").size(), 1u);
  }
}

TEST(ForwardedVerb, ShowLetsTheCopyComeToTheFrontAndOthersDoNot) {
  for (const VerbKind kind : {VerbKind::Show, VerbKind::Lock}) {
    Start start;
    start.Copy(Reply::kAnswers, VerbAnswer(VerbOutcome::Done));
    EXPECT_EQ(start.Run(Verb(kind)).status, kStatusDone);
    // Only a verb that brings up the window needs the permission to come to the front; giving it
    // for Lock would be a needless side effect.
    EXPECT_EQ(start.port.session.ForegroundPermissions(), kind == VerbKind::Show ? 1 : 0);
  }
}

// The receiver checks who sent the verb, so without a window to name as sender the start gives up
// before sending. For Off that is a refusal with Failed; Lock acts here instead, as a row further
// down shows.
TEST(ForwardedVerb, WithoutASenderWindowNothingIsSent) {
  Start start;
  start.Copy(Reply::kAnswers, VerbAnswer(VerbOutcome::Done));
  start.port.session.FailCall("CreateMessageWindow");
  EXPECT_EQ(start.Run(Verb(VerbKind::Off)), (VerbResult{kStatusRefused, VerbOutcome::Failed}));
  EXPECT_TRUE(start.port.session.SentCopyData().empty());
}

TEST(ForwardedVerb, ACopyStillStartingGetsTheVerbOnceItsWindowIsThere) {
  Start start;
  // The mutex is held from the start, but the window appears 700 ms later on the fake clock, so
  // the start has to keep looking and must neither act here nor launch anything.
  start.Copy(Reply::kAnswers, VerbAnswer(VerbOutcome::Done), start.port.clock.NowMs() + 700);
  EXPECT_EQ(start.Run(Verb(VerbKind::Lock)).status, kStatusDone);
  EXPECT_TRUE(start.actedHere.empty());
  EXPECT_EQ(start.port.session.SentCopyData().size(), 1u);
}

// No release time is given for the mutex, so it stays held and the wait runs its full length.
TEST(ForwardedVerb, ACopyWhoseWindowNeverComesIsNoAnswerAfterTheWait) {
  Start start;
  start.port.session.HoldMutexElsewhere(kInstanceMutexName);
  const std::uint64_t before = start.port.clock.NowMs();
  EXPECT_EQ(start.Run(Verb(VerbKind::Off)).status, kStatusNoAnswer);
  const std::uint64_t waited = start.port.clock.NowMs() - before;
  EXPECT_GE(waited, kVerbWindowWaitMs);
  // The last look may come up to one poll interval after the limit, hence the allowance.
  EXPECT_LE(waited, kVerbWindowWaitMs + kInstanceWindowPollMs);
  EXPECT_TRUE(start.actedHere.empty());
}

// A copy that is ending has no window but still holds the mutex: once it lets
// go, the verb is this start's, at once rather than after the whole wait.
TEST(ForwardedVerb, ACopyThatLetsGoOfItsMutexWhileAwaitedLeavesTheVerbHere) {
  for (const VerbKind kind : {VerbKind::Off, VerbKind::Lock}) {
    Start start;
    const std::uint64_t before = start.port.clock.NowMs();
    // The second argument is the clock reading at which the mutex is let go, here 500 ms from now.
    // The verb should then run here no later than one poll interval after that.
    start.port.session.HoldMutexElsewhere(kInstanceMutexName, before + 500);
    EXPECT_EQ(start.Run(Verb(kind)).status, kStatusDone);
    EXPECT_EQ(start.actedHere, std::vector<CommandVerb>{Verb(kind)});
    EXPECT_LE(start.port.clock.NowMs() - before, 500 + kInstanceWindowPollMs);
    EXPECT_TRUE(start.port.session.SentCopyData().empty());
  }
}

// /lock locks whatever the copy does: anything but its "done" makes this
// start lock itself, with its own outcome as the status, soon enough that
// its own watch of the screensaver still ends within the verb's 10 s.
TEST(ForwardedVerb, LockLocksHereWhereTheCopyDoesNot) {
  struct Case {
    const char* name;
    bool window;  // the copy's instance window is there
    Reply reply;
    VerbOutcome answer;
    bool senderWindow;  // this start can make its message window
    // Whether this start is expected to lock by itself; it is false only where the copy answers
    // Done.
    bool here;
  };
  const Case cases[] = {
      {"the copy locks", true, Reply::kAnswers, VerbOutcome::Done, true, false},
      {"the copy refuses the sender", true, Reply::kAnswers, VerbOutcome::NotAccepted, true, true},
      {"the copy could not lock", true, Reply::kAnswers, VerbOutcome::LockRefused, true, true},
      {"the copy failed", true, Reply::kAnswers, VerbOutcome::Failed, true, true},
      {"hung", true, Reply::kHung, VerbOutcome::Done, true, true},
      {"stopped: never answers", true, Reply::kNeverAnswers, VerbOutcome::Done, true, true},
      {"no message window here", true, Reply::kAnswers, VerbOutcome::Done, false, true},
      {"its window never comes", false, Reply::kAnswers, VerbOutcome::Done, true, true},
  };
  for (const Case& c : cases) {
    // Each row runs with both local outcomes. Where the start locks here, the result must change
    // with hereOutcome; where the copy did it, the result stays Done even when hereOutcome is
    // LockRefused.
    for (const VerbOutcome hereOutcome : {VerbOutcome::Done, VerbOutcome::LockRefused}) {
      Start start;
      start.hereOutcome = hereOutcome;
      if (c.window) {
        start.Copy(c.reply, VerbAnswer(c.answer));
      } else {
        // A mutex without a window is a copy that cannot be reached.
        start.port.session.HoldMutexElsewhere(kInstanceMutexName);
      }
      if (!c.senderWindow) start.port.session.FailCall("CreateMessageWindow");
      const std::uint64_t before = start.port.clock.NowMs();
      const VerbResult result = start.Run(Verb(VerbKind::Lock));
      const std::uint64_t waited = start.port.clock.NowMs() - before;
      EXPECT_EQ(result, ResultOf(c.here ? hereOutcome : VerbOutcome::Done)) << c.name;
      EXPECT_EQ(start.actedHere.size(), c.here ? 1u : 0u) << c.name;
      // The time spent on the copy, the watch of the screensaver and 2000 ms to spare must fit
      // together in kVerbWindowWaitMs. Other verbs wait that long for the window alone, as the
      // test with Off shows, so Lock has to give up on the copy sooner.
      EXPECT_LE(waited + kLockWatchMs + 2000, kVerbWindowWaitMs) << c.name;
    }
  }
}

// Nothing holds the mutex here, so there is no copy. These verbs need only Windows itself, and the
// local outcome becomes the result whether it is Done or a refusal.
TEST(ForwardedVerb, WithNoCopyTheVerbsThatNeedNoneActHere) {
  for (const VerbKind kind :
       {VerbKind::Lock, VerbKind::Run, VerbKind::On, VerbKind::Off, VerbKind::Toggle}) {
    for (const VerbOutcome outcome : {VerbOutcome::Done, VerbOutcome::PolicyActive}) {
      Start start;
      start.hereOutcome = outcome;
      EXPECT_EQ(start.Run(Verb(kind)), ResultOf(outcome));
      ASSERT_EQ(start.actedHere.size(), 1u);
      EXPECT_EQ(start.actedHere[0], Verb(kind));
      // Acting here must not also start a copy or send the verb, or it could take effect twice.
      EXPECT_TRUE(start.port.programs.Launches().empty());
      EXPECT_TRUE(start.port.session.CallsTo("SendCopyDataTimeout").empty());
    }
  }
}

TEST(ForwardedVerb, WithNoCopyResumeHasNothingToEnd) {
  Start start;
  EXPECT_EQ(start.Run(Verb(VerbKind::Resume)), (VerbResult{kStatusDone, VerbOutcome::Done}));
  // The result would be Done even if the verb had been run here, since that is the default
  // hereOutcome, so this check is what shows that it was not.
  EXPECT_TRUE(start.actedHere.empty());
  EXPECT_TRUE(start.port.programs.Launches().empty());
}

TEST(ForwardedVerb, WithNoCopyPauseAndShowStartOneAndSendItTheVerb) {
  // Both need a process that stays: a pause has to be ended later, and Show needs a window to
  // show. The mutex is left free, so the start sees no copy at first and launches one.
  for (const CommandVerb& verb : {PauseFor(25), Verb(VerbKind::Show)}) {
    Start start;
    // The copy started comes up 1.5 s later and answers.
    const WindowHandle copy = start.port.session.AddForeignWindow(
        kInstanceWindowClass, Reply::kAnswers, VerbAnswer(VerbOutcome::Done),
        start.port.clock.NowMs() + 1500);
    EXPECT_EQ(start.Run(verb).status, kStatusDone);
    const std::string program = FakePrograms::kOwnProgramPath;
    // The command line is the quoted program and nothing else. The verb is not passed on it but
    // sent once the window is up, so it is not carried out twice.
    EXPECT_EQ(start.port.programs.Launches(),
              (std::vector<FakePrograms::Launch>{
                  {program, "\"" + program + "\"", "C:\\Program Files\\Dormil"}}));
    const auto sent = start.port.session.SentCopyData();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].window, copy);
    EXPECT_EQ(sent[0].bytes, EncodeVerb(verb));
    EXPECT_TRUE(start.actedHere.empty());
  }
}

TEST(ForwardedVerb, ACopyThatCannotBeStartedIsARefusalAndOneThatNeverComesUpNoAnswer) {
  {
    Start start;
    start.port.programs.FailCall("CreateProcessA");
    EXPECT_EQ(start.Run(PauseFor(25)), (VerbResult{kStatusRefused, VerbOutcome::CannotStartCopy}));
    // A single look for the window shows that a failed launch is reported at once, without polling
    // for a copy that will not come.
    EXPECT_TRUE(start.port.session.CallsTo("FindWindowA").size() == 1u) << "no wait";
  }
  {
    Start start;
    // Without its own path the start has nothing to launch, which counts as a refusal and not as a
    // missing answer.
    start.port.programs.FailCall("OwnProgramPath");
    EXPECT_EQ(start.Run(Verb(VerbKind::Show)).status, kStatusRefused);
    EXPECT_TRUE(start.port.programs.Launches().empty());
  }
  {
    Start start;
    const std::uint64_t before = start.port.clock.NowMs();
    EXPECT_EQ(start.Run(Verb(VerbKind::Show)).status, kStatusNoAnswer);
    // The launch works but no window ever appears; the start waits it out and does not try a
    // second launch.
    EXPECT_EQ(start.port.programs.Launches().size(), 1u);
    EXPECT_LE(start.port.clock.NowMs() - before, kVerbWindowWaitMs + kInstanceWindowPollMs);
  }
}

// --- the receiving copy --------------------------------------------------------

struct Receiver {
  // The callback records the verb before it may throw, so dispatched counts what passed the
  // checks, whatever came of it.
  std::uintptr_t Receive(WindowHandle sender, std::uintptr_t tag, const std::string& payload) {
    return ReceiveVerb(session, sender, tag, payload, [this](const CommandVerb& verb) {
      dispatched.push_back(verb);
      if (throws) throw std::runtime_error("boom");
      return outcome;
    });
  }
  FakeSession session;
  std::vector<CommandVerb> dispatched;
  VerbOutcome outcome = VerbOutcome::Done;
  bool throws = false;
};

TEST(ReceivedVerb, OnlyACanonicalVerbFromThisSessionAndUserIsDispatched) {
  // A valid payload shared by the rows about senders, so that those can fail only because of the
  // sender.
  const std::string lock = EncodeVerb(Verb(VerbKind::Lock));
  struct Case {
    const char* name;
    // A function and not a handle, because the window has to be made in the session of the
    // Receiver that each row builds for itself.
    std::function<WindowHandle(FakeSession&)> sender;
    std::uintptr_t tag;
    // A valid payload is one verb closed by one zero at its very end. "/lock" without its zero is
    // refused, and so are the 11 bytes of "/lock" and "/run", each with its zero, rather than read
    // as the first verb alone.
    std::string payload;
    bool dispatched;
  };
  const auto ownWindow = [](FakeSession& s) { return s.CreateMessageWindow(); };
  const auto otherProcess = [](FakeSession& s) {
    return s.AddForeignWindow("Sender", Reply::kAnswers, 0);
  };
  const Case cases[] = {
      {"a window of this session and user", ownWindow, kVerbCopyDataTag, lock, true},
      {"another process of this session and user", otherProcess, kVerbCopyDataTag, lock, true},
      {"another session",
       [](FakeSession& s) {
         const WindowHandle window = s.AddForeignWindow("Sender", Reply::kAnswers, 0);
         // Only the session differs here; the last argument keeps the user the same. The next row
         // does the opposite, so each condition is shown to be enough for a refusal.
         s.SetProcess(s.ProcessOfWindow(window), FakeSession::kOwnSessionId + 1, true);
         return window;
       },
       kVerbCopyDataTag, lock, false},
      {"another user",
       [](FakeSession& s) {
         const WindowHandle window = s.AddForeignWindow("Sender", Reply::kAnswers, 0);
         s.SetProcess(s.ProcessOfWindow(window), FakeSession::kOwnSessionId, false);
         return window;
       },
       kVerbCopyDataTag, lock, false},
      {"no window", [](FakeSession&) { return WindowHandle{0}; }, kVerbCopyDataTag, lock, false},
      {"a window that is gone",
       [](FakeSession& s) {
         // The handle was good once, but its window no longer has a process to check, so the
         // sender cannot be identified.
         const WindowHandle window = s.CreateMessageWindow();
         s.DestroyWindow(window);
         return window;
       },
       kVerbCopyDataTag, lock, false},
      {"another tag", ownWindow, kVerbCopyDataTag ^ 1, lock, false},
      {"truncated", ownWindow, kVerbCopyDataTag, "/lock", false},
      {"oversized", ownWindow, kVerbCopyDataTag, std::string(kLongestVerbPayload + 1, 'a'), false},
      {"not text", ownWindow, kVerbCopyDataTag, std::string("\x01\x02\xFF\0", 4), false},
      {"an embedded zero", ownWindow, kVerbCopyDataTag, std::string("/lock\0/run\0", 11), false},
  };
  for (const Case& c : cases) {
    Receiver receiver;
    const WindowHandle sender = c.sender(receiver.session);
    const std::uintptr_t answer = receiver.Receive(sender, c.tag, c.payload);
    EXPECT_EQ(receiver.dispatched.size(), c.dispatched ? 1u : 0u) << c.name;
    // Refusals share the one answer NotAccepted, whether the sender, the tag or the payload was at
    // fault.
    EXPECT_EQ(answer, VerbAnswer(c.dispatched ? VerbOutcome::Done : VerbOutcome::NotAccepted))
        << c.name;
  }
}

TEST(ReceivedVerb, TheAnswerCarriesTheOutcomeAndAnErrorIsFailed) {
  Receiver receiver;
  const WindowHandle sender = receiver.session.CreateMessageWindow();
  // An outcome other than Done, to show that the answer carries what the callback returned and not
  // merely that it ran.
  receiver.outcome = VerbOutcome::NothingToPause;
  EXPECT_EQ(receiver.Receive(sender, kVerbCopyDataTag, EncodeVerb(PauseFor(30))),
            VerbAnswer(VerbOutcome::NothingToPause));
  ASSERT_EQ(receiver.dispatched.size(), 1u);
  EXPECT_EQ(receiver.dispatched[0], PauseFor(30));
  // The exception must not leave ReceiveVerb; the sender still gets an answer, Failed.
  receiver.throws = true;
  EXPECT_EQ(receiver.Receive(sender, kVerbCopyDataTag, EncodeVerb(PauseFor(30))),
            VerbAnswer(VerbOutcome::Failed));
}

TEST(ReceivedVerb, ASessionThatCannotBeReadRefusesTheSender) {
  Receiver receiver;
  const WindowHandle sender = receiver.session.CreateMessageWindow();
  // The sender is a window of this very process, which would otherwise be accepted. When its
  // session cannot be determined, the check has to end in a refusal.
  receiver.session.FailCall("ProcessIdToSessionId");
  EXPECT_EQ(receiver.Receive(sender, kVerbCopyDataTag, EncodeVerb(Verb(VerbKind::Lock))),
            VerbAnswer(VerbOutcome::NotAccepted));
  EXPECT_TRUE(receiver.dispatched.empty());
}

// Both ends together: what the start sends is what the copy decodes.
TEST(ForwardedVerb, EndToEndTheCopyGetsTheVerbAndTheStartItsOutcome) {
  Start start;
  // The answer given here is a placeholder: the handler set below replies in its place. Were the 0
  // used, the start would report NotUnderstood and not NoSuchProgram.
  const WindowHandle copy = start.Copy(Reply::kAnswers, 0);
  std::vector<CommandVerb> received;
  start.port.session.SetCopyDataHandler(
      copy, [&](WindowHandle sender, std::uintptr_t tag, const std::string& bytes) {
        return ReceiveVerb(start.port.session, sender, tag, bytes, [&](const CommandVerb& verb) {
          received.push_back(verb);
          return VerbOutcome::NoSuchProgram;
        });
      });
  // Quiet is set on purpose, to show that it is not part of what is sent.
  CommandVerb verb{VerbKind::Pause, {}, true};
  verb.pause.kind = PauseRequest::Kind::While;
  // The name contains a space, so it has to survive encoding and decoding as one piece.
  verb.pause.program = "my game.exe";
  EXPECT_EQ(start.Run(verb), (VerbResult{kStatusRefused, VerbOutcome::NoSuchProgram}));
  ASSERT_EQ(received.size(), 1u);
  verb.quiet = false;  // stays with the sender
  EXPECT_EQ(received[0], verb);
}

}  // namespace
}  // namespace dormil::verb_forwarding_test
