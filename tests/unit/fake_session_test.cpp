// The in-memory session's own records and injected failures. What it shares
// with the real session is checked by the contract tests.
#include "fake_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_file_system.h"
#include "fake_screen_saver_settings.h"

namespace dormil {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// FailCall counts from the moment it is made and separately for each function, so both functions
// below must fail in the same round. An nth of 0 fails every call; 3 lets two through, fails the
// third and then lets the fourth through.
TEST(FakeCallRecorder, FailsTheNthCallCountedFromNowOrEvery) {
  struct Case {
    int nth;
    std::vector<int> results;  // of four calls
  };
  const Case cases[] = {{0, {0, 0, 0, 0}}, {1, {0, 1, 1, 1}}, {3, {1, 1, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    FakeSession port;
    port.GetDesktopWindow();  // before the injection: not counted
    port.FailCall("PostMessageA", c.nth);
    port.FailCall("GetDesktopWindow", c.nth);
    std::vector<int> results;
    for (int i = 0; i < 4; ++i) {
      const bool desktop = port.GetDesktopWindow() != 0;
      // DesktopWindow() supplies the handle without counting as a GetDesktopWindow call; a counted
      // call here would put the two functions out of step.
      const bool posted = port.PostMessageA(port.DesktopWindow(), kWmSysCommand, 0, 0) != 0;
      EXPECT_EQ(desktop, posted);
      results.push_back(posted ? 1 : 0);
    }
    EXPECT_EQ(results, c.results);
    // A failed post is not delivered.
    EXPECT_EQ(port.PostedMessages().size(),
              static_cast<std::size_t>(std::count(results.begin(), results.end(), 1)));
  }
}

TEST(FakeSession, RecordsShutdownRequestsAndLocks) {
  FakeSession session;
  EXPECT_TRUE(session.EnableShutdownPrivilege());
  EXPECT_NE(session.ExitWindowsEx(kEwxShutdown | kEwxForce, 0, nullptr), 0);
  long error = 0;
  EXPECT_NE(session.LockWorkStation(&error), 0);
  // The error pointer may be null, and the lock still counts: two locks in all.
  EXPECT_NE(session.LockWorkStation(nullptr), 0);
  EXPECT_EQ(error, 0);
  // 5 is kEwxShutdown | kEwxForce, that is 1 | 4; the 0 is the reason passed.
  EXPECT_THAT(session.ExitRequests(), ElementsAre(FakeSession::ExitRequest{5, 0}));
  EXPECT_EQ(session.ShutdownPrivilegeRequests(), 1);
  EXPECT_EQ(session.Locks(), 2);
}

TEST(FakeSession, ALockThatFailsReportsTheGivenErrorAndLocksNothing) {
  FakeSession session;
  // With an nth of 1 only the next lock fails. It hands the given error to the caller and is not
  // added to Locks(), so the second call makes the count 1.
  session.FailCall("LockWorkStation", 1, kErrorCallNotImplemented);
  long error = 0;
  EXPECT_EQ(session.LockWorkStation(&error), 0);
  EXPECT_EQ(error, kErrorCallNotImplemented);
  EXPECT_NE(session.LockWorkStation(nullptr), 0) << "only the first call fails";
  EXPECT_EQ(session.Locks(), 1);
}

// The call log every fake keeps: each fake's own by default, or one shared
// log that shows the order of calls across fakes.
TEST(FakeCallRecorder, LogsCallsInOrderOwnOrShared) {
  FakeSession session;
  FakeScreenSaverSettings settings;
  std::int32_t value = 0;
  settings.SystemParametersInfoA(kSpiGetScreenSaveActive, 0, &value, 0);
  // The inner call is evaluated before PostMessageA is entered, so the log holds GetDesktopWindow
  // first and two calls in all.
  session.PostMessageA(session.GetDesktopWindow(), kWmSysCommand, kScScreenSave, 0);
  EXPECT_EQ(settings.Calls().size(), 1u);
  EXPECT_EQ(session.Calls().size(), 2u);
  EXPECT_EQ(session.Calls()[0].function, "GetDesktopWindow");
  EXPECT_EQ(session.Calls()[1].function, "PostMessageA");
  EXPECT_EQ(session.CallsTo("PostMessageA").size(), 1u);
  session.ClearCalls();
  EXPECT_THAT(session.Calls(), IsEmpty());
  EXPECT_EQ(settings.Calls().size(), 1u) << "another fake's log is its own";

  auto shared = std::make_shared<FakeCallLog>();
  FakeSession first;
  FakeFileSystem second;
  first.ShareCallLog(shared);
  second.ShareCallLog(shared);
  first.GetDesktopWindow();
  second.GetACP();
  first.ExitWindowsEx(kEwxShutdown, 0, nullptr);
  std::vector<std::string> order;
  for (const FakeCall& call : shared->Calls()) order.push_back(call.function);
  EXPECT_THAT(order, ElementsAre("GetDesktopWindow", "GetACP", "ExitWindowsEx"));
  // Once shared, a fake's own Calls() returns the whole common log, GetACP of the other fake
  // included.
  EXPECT_EQ(first.Calls(), shared->Calls());

  // Switching the log off through one fake stops it for the other as well: neither call below is
  // added, and the count stays at 3.
  first.KeepCallLog(false);
  first.GetDesktopWindow();
  second.GetACP();
  EXPECT_EQ(shared->Calls().size(), 3u) << "a log that is not kept records nothing";
}

}  // namespace
}  // namespace dormil
