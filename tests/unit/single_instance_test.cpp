// One Dormil per session: the instance mutex, and a second start's request
// to the first one, against the in-memory Windows and its clock.
#include "single_instance.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "fake_clock.h"
#include "fake_session.h"

namespace dormil {
namespace {

using Reply = FakeSession::WindowReply;

TEST(InstanceLock, FirstHolderOnlyIsFirstAndTheMutexGoesWithTheLastHolder) {
  FakeSession session;
  {
    InstanceLock first(session);
    EXPECT_TRUE(first.IsFirstInstance());
    InstanceLock second(session);
    EXPECT_FALSE(second.IsFirstInstance());
    // The second lock keeps a handle as well, although it is not the first instance. The mutex
    // therefore lasts until both are gone.
    EXPECT_EQ(session.OpenHandleCount(), 2);
  }
  EXPECT_EQ(session.OpenHandleCount(), 0);
  // With no handle left the mutex no longer exists, so the next lock creates it anew and counts as
  // first again.
  InstanceLock afterwards(session);
  EXPECT_TRUE(afterwards.IsFirstInstance());
  EXPECT_EQ(session.CallsTo("CreateMutexA").back(), kInstanceMutexName);
}

TEST(InstanceLock, AnotherProcessHoldingTheMutexMakesThisStartASecondOne) {
  FakeSession session;
  session.HoldMutexElsewhere(kInstanceMutexName);
  InstanceLock lock(session);
  EXPECT_FALSE(lock.IsFirstInstance());
}

TEST(InstanceLock, AMutexThatCannotBeMadeDoesNotStopTheProgram) {
  FakeSession session;
  session.FailCall("CreateMutexA");
  InstanceLock lock(session);
  // A failed creation counts as being first: a possible second copy is accepted rather than a
  // program that refuses to start. No handle was obtained, so none may be closed.
  EXPECT_TRUE(lock.IsFirstInstance());
  EXPECT_TRUE(session.CallsTo("CloseHandle").empty());
}

TEST(InstanceNames, AreOurOwnAndTheMutexLivesInTheSessionNamespace) {
  const std::string mutex = kInstanceMutexName;
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(mutex.rfind("Local\\", 0), 0u);
  for (const std::string& name :
       {mutex, std::string(kInstanceWindowClass), std::string(kShowRequestMessageName)}) {
    EXPECT_NE(name.find("84f586f8-968e-40ad-b66d-239d2f641ff5"), std::string::npos) << name;
  }
  // The window class is what FindWindowA searches for: never the form's own.
  EXPECT_NE(std::string(kInstanceWindowClass), "TForm1");
}

// One simulated first instance and the outcome a second start must report. The elapsed time is a
// range because a window that shows up late is noticed by polling, up to one interval after it
// appears.
struct SecondStartCase {
  const char* name;
  Reply reply;
  // What the window returns to the request. Any reply other than kShowRequestAnswer must not be
  // taken for success.
  std::uintptr_t answer;
  std::uint64_t appearsAfterMs;  // from the second start on
  std::uint32_t delayMs;
  ShowRequestResult expected;
  std::uint64_t minElapsedMs;
  std::uint64_t maxElapsedMs;
};

class SecondStart : public ::testing::TestWithParam<SecondStartCase> {};

TEST_P(SecondStart, AsksTheFirstInstanceAndNeverWaitsLongerThanTwoSeconds) {
  const SecondStartCase& c = GetParam();
  FakeClock clock;
  // The session runs on the same clock that is handed to the function under test, so a simulated
  // slow reply moves the time that the function and this test measure. No real waiting takes
  // place.
  FakeSession session{clock};
  const std::uint64_t start = clock.NowMs();
  const WindowHandle window = session.AddForeignWindow(kInstanceWindowClass, c.reply, c.answer,
                                                       start + c.appearsAfterMs, c.delayMs);
  EXPECT_EQ(AskFirstInstanceToShow(session, clock), c.expected);
  const std::uint64_t elapsed = clock.NowMs() - start;
  EXPECT_GE(elapsed, c.minElapsedMs);
  EXPECT_LE(elapsed, c.maxElapsedMs);
  EXPECT_LE(elapsed, kSecondStartWaitMs);
  // A window that appears within the limit must get exactly one request; one that appears later
  // must get none. The count is asserted because the lines after it index the first entry.
  if (c.appearsAfterMs < kSecondStartWaitMs) {
    ASSERT_EQ(session.SentMessages().size(), 1u);
    EXPECT_EQ(session.SentMessages()[0].window, window);
    // The second start has to hand over its right to the foreground once, since Windows otherwise
    // restricts a background process from bringing its window to the front.
    EXPECT_EQ(session.ForegroundPermissions(), 1);
    // The request may only wait for what is left of the two seconds, and
    // does not wait on a hung window.
    const std::string args = session.CallsTo("SendMessageTimeoutA")[0];
    // The timeout is the last argument, so the text after the last comma is compared. A window
    // found after 700 ms leaves 2000 - 700 = 1300. The exact match requires the window to be found
    // at the moment it appears, so appearsAfterMs has to fall on a poll.
    EXPECT_EQ(args.substr(args.rfind(", ") + 2),
              std::to_string(kSecondStartWaitMs - c.appearsAfterMs));
    EXPECT_NE(args.find("0x3, "), std::string::npos) << args;  // SMTO_BLOCK | SMTO_ABORTIFHUNG
  } else {
    EXPECT_TRUE(session.SentMessages().empty());
  }
}

// Searching and waiting for the reply share one budget of 2000 ms: a window that appears at 1200
// and stays busy gets the remaining 800. A reply due after 5000 is cut off at 2000, while a hung
// window is given up at once. A wrong reply also ends the attempt without a retry. kNotFound means
// that no window showed up in time, kNoAnswer that one did but gave no valid reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondStart,
    ::testing::Values(
        SecondStartCase{"answers", Reply::kAnswers, kShowRequestAnswer, 0, 0,
                        ShowRequestResult::kShown, 0, 0},
        SecondStartCase{"window appears late", Reply::kAnswers, kShowRequestAnswer, 700, 0,
                        ShowRequestResult::kShown, 700, 700 + kInstanceWindowPollMs},
        SecondStartCase{"slow but in time", Reply::kSlow, kShowRequestAnswer, 0, 1500,
                        ShowRequestResult::kShown, 1500, 1500},
        SecondStartCase{"too slow", Reply::kSlow, kShowRequestAnswer, 0, 5000,
                        ShowRequestResult::kNoAnswer, 2000, 2000},
        SecondStartCase{"hung", Reply::kHung, 0, 0, 0, ShowRequestResult::kNoAnswer, 0, 0},
        SecondStartCase{"busy for good", Reply::kNeverAnswers, 0, 0, 0,
                        ShowRequestResult::kNoAnswer, 2000, 2000},
        SecondStartCase{"busy after a late window", Reply::kNeverAnswers, 0, 1200, 0,
                        ShowRequestResult::kNoAnswer, 2000, 2000},
        SecondStartCase{"answer of another program", Reply::kAnswers, 1, 0, 0,
                        ShowRequestResult::kNoAnswer, 0, 0},
        SecondStartCase{"no window ever", Reply::kAnswers, kShowRequestAnswer, 60000, 0,
                        ShowRequestResult::kNotFound, 2000, 2000}),
    [](const ::testing::TestParamInfo<SecondStartCase>& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so the spaces are replaced. Any
      // other punctuation in a case name would be rejected, and names must stay unique.
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(SecondStartMessage, IsTheRegisteredShowRequest) {
  FakeClock clock;
  FakeSession session{clock};
  session.AddForeignWindow(kInstanceWindowClass, Reply::kAnswers, kShowRequestAnswer);
  AskFirstInstanceToShow(session, clock);
  ASSERT_EQ(session.SentMessages().size(), 1u);
  // Registering the same text again returns the same number, so the test can ask for it afterwards
  // and compare. The second check makes sure the fake does not give one number to every text.
  EXPECT_EQ(session.SentMessages()[0].msg, session.RegisterWindowMessageA(kShowRequestMessageName));
  EXPECT_NE(session.SentMessages()[0].msg, session.RegisterWindowMessageA("SomeoneElse"));
}

TEST(SecondStartMessage, NotRegisteredMeansNothingIsSent) {
  FakeClock clock;
  FakeSession session{clock};
  session.AddForeignWindow(kInstanceWindowClass, Reply::kAnswers, kShowRequestAnswer);
  session.FailCall("RegisterWindowMessageA");
  // A suitable window exists, but without a message number there is nothing to send, and the
  // result is the same as for a missing window.
  EXPECT_EQ(AskFirstInstanceToShow(session, clock), ShowRequestResult::kNotFound);
  EXPECT_TRUE(session.SentMessages().empty());
}

TEST(ExitCommand, IsTheExitSwitchAloneInAnyCase) {
  struct Case {
    const char* arguments;
    bool exit;
  };
  // Blanks and tabs around the switch are ignored, and so is its case. What remains must be
  // "/exit" and nothing more, so a further word or a repeated switch makes it an ordinary start.
  for (const Case& c : {Case{"/exit", true}, Case{"  /EXIT ", true}, Case{"/Exit\t", true},
                        Case{"", false}, Case{"/exi", false}, Case{"/exit now", false},
                        Case{"-exit", false}, Case{"exit", false}, Case{"/exit/exit", false}}) {
    EXPECT_EQ(IsExitCommand(c.arguments), c.exit) << "'" << c.arguments << "'";
  }
}

// A release time that the fake clock does not reach, so a mutex held until then stays held for the
// whole test.
constexpr std::uint64_t kForGood = std::numeric_limits<std::uint64_t>::max();

// The running copy: its window (or none), and its hold on the instance mutex.
struct ExitCase {
  const char* name;
  bool window;
  Reply reply;
  std::uintptr_t answer;
  std::uint32_t delayMs;    // a slow answer
  bool mutexHeld;           // the copy holds the mutex at the start
  std::uint64_t releaseMs;  // ... until then
  // This differs from a free mutex: the caller cannot tell whether the copy is still there.
  bool mutexUnreadable;     // CreateMutexA fails throughout
  ExitRequestResult expected;
  std::uint64_t minElapsedMs;
  std::uint64_t maxElapsedMs;
};

class ExitRequest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitRequest, AsksTheCopyAndWaitsForItsMutexWithinTheTime) {
  const ExitCase& c = GetParam();
  constexpr std::uint32_t kWait = 3000;
  FakeClock clock;
  FakeSession session{clock};
  const std::uint64_t start = clock.NowMs();
  // The window exists from time 0, before the request starts. Unlike the show request, the exit
  // request is not tested with a window that appears late.
  if (c.window) session.AddForeignWindow(kInstanceWindowClass, c.reply, c.answer, 0, c.delayMs);
  if (c.mutexHeld) {
    // kForGood is passed on as it is, because adding the start time would wrap around: with a
    // start of 1000 the sum would be 999, a moment already past.
    session.HoldMutexElsewhere(kInstanceMutexName,
                               c.releaseMs == kForGood ? kForGood : start + c.releaseMs);
  }
  if (c.mutexUnreadable) session.FailCall("CreateMutexA");
  EXPECT_EQ(AskRunningCopyToExit(session, clock, kWait), c.expected);
  const std::uint64_t elapsed = clock.NowMs() - start;
  EXPECT_GE(elapsed, c.minElapsedMs);
  EXPECT_LE(elapsed, c.maxElapsedMs);
  EXPECT_LE(elapsed, kWait);
  if (c.window) {
    ASSERT_EQ(session.SentMessages().size(), 1u);
    EXPECT_EQ(session.SentMessages()[0].msg,
              session.RegisterWindowMessageA(kExitRequestMessageName));
    // The two requests need different message numbers, or asking a copy to exit could merely bring
    // up its window.
    EXPECT_NE(session.SentMessages()[0].msg,
              session.RegisterWindowMessageA(kShowRequestMessageName));
  } else {
    EXPECT_TRUE(session.SentMessages().empty());
  }
  EXPECT_EQ(session.OpenHandleCount(), 0);  // every look at the mutex lets it go again
}

// A valid reply is not enough for kExited: the mutex must also be seen free, and reply and release
// share the 3000 ms. With a reply at 1000 and a release at 1200, the result comes between 1200 and
// one poll later. A mutex that cannot be checked counts as still held, so the wait runs out.
// Without a window the result comes at once: kNotRunning if the mutex is free, kNoAnswer if it is
// held or cannot be checked. The show reply is refused here, so the two answer values must differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitRequest,
    ::testing::Values(
        ExitCase{"ends at once", true, Reply::kAnswers, kExitRequestAnswer, 0, true, 0, false,
                 ExitRequestResult::kExited, 0, 0},
        ExitCase{"ends after a while", true, Reply::kAnswers, kExitRequestAnswer, 0, true, 700,
                 false, ExitRequestResult::kExited, 700, 700 + kInstanceWindowPollMs},
        ExitCase{"answers slowly then ends", true, Reply::kSlow, kExitRequestAnswer, 1000, true,
                 1200, false, ExitRequestResult::kExited, 1200, 1200 + kInstanceWindowPollMs},
        ExitCase{"answers but never ends", true, Reply::kAnswers, kExitRequestAnswer, 0, true,
                 kForGood, false, ExitRequestResult::kStillRunning, 3000, 3000},
        ExitCase{"mutex cannot be looked at", true, Reply::kAnswers, kExitRequestAnswer, 0, false,
                 0, true, ExitRequestResult::kStillRunning, 3000, 3000},
        ExitCase{"hung", true, Reply::kHung, 0, 0, true, kForGood, false,
                 ExitRequestResult::kNoAnswer, 0, 0},
        ExitCase{"busy for good", true, Reply::kNeverAnswers, 0, 0, true, kForGood, false,
                 ExitRequestResult::kNoAnswer, 3000, 3000},
        ExitCase{"answer of another program", true, Reply::kAnswers, kShowRequestAnswer, 0, true,
                 kForGood, false, ExitRequestResult::kNoAnswer, 0, 0},
        ExitCase{"nothing runs", false, Reply::kAnswers, 0, 0, false, 0, false,
                 ExitRequestResult::kNotRunning, 0, 0},
        ExitCase{"a copy still starting", false, Reply::kAnswers, 0, 0, true, kForGood, false,
                 ExitRequestResult::kNoAnswer, 0, 0},
        ExitCase{"no window and the mutex cannot be looked at", false, Reply::kAnswers, 0, 0, false,
                 0, true, ExitRequestResult::kNoAnswer, 0, 0}),
    [](const ::testing::TestParamInfo<ExitCase>& info) {
      std::string name = info.param.name;
      // Same rule as for the cases above: spaces are not allowed in test names and become
      // underscores.
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace dormil
