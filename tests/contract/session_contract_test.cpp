// The contract of the session: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include <cstdlib>
#include <string>

#include "command_verbs.h"
#include "contract_fixture.h"
#include "verb_forwarding.h"

namespace dormil::contract {
namespace {

class SessionContract : public PortContract {};

TEST_P(SessionContract, NamedMutexTellsLaterCreatorsItExists) {
  const std::string name = "Local\\" + UniqueName(clock(), "mutex");
  bool existed = true;
  const KernelHandle first = session().CreateMutexA(name, &existed);
  ASSERT_NE(first, 0u);
  EXPECT_FALSE(existed);
  const KernelHandle second = session().CreateMutexA(name, &existed);
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(existed);
  EXPECT_NE(session().CloseHandle(second), 0);
  EXPECT_NE(session().CloseHandle(first), 0);
  // The last handle gone, the name is free again.
  const KernelHandle again = session().CreateMutexA(name, &existed);
  ASSERT_NE(again, 0u);
  EXPECT_FALSE(existed);
  EXPECT_NE(session().CloseHandle(again), 0);
}

TEST_P(SessionContract, RegisteredMessagesAreOnePerNameIgnoringCase) {
  const std::string name = UniqueName(clock(), "message");
  const std::uint32_t message = session().RegisterWindowMessageA(name);
  EXPECT_GE(message, 0xC000u);
  EXPECT_LE(message, 0xFFFFu);
  EXPECT_EQ(session().RegisterWindowMessageA(name), message);
  EXPECT_EQ(session().RegisterWindowMessageA(Lower(name)), message);
  EXPECT_NE(session().RegisterWindowMessageA(name + " other"), message);
}

TEST_P(SessionContract, NoWindowOfAClassNobodyRegistered) {
  EXPECT_EQ(session().FindWindowA(UniqueName(clock(), "class")), 0u);
}

TEST_P(SessionContract, SecondStartWithNoFirstInstanceEndsAfterItsWait) {
  // No Dormil runs in the test session: the wait ends empty-handed, and by
  // the port's own clock it takes the whole budget and not much more.
  const std::uint64_t before = clock().GetTickCount64();
  EXPECT_EQ(AskFirstInstanceToShow(session(), clock(), 200), ShowRequestResult::kNotFound);
  const std::uint64_t elapsed = clock().GetTickCount64() - before;
  EXPECT_GE(elapsed, 180u);  // the tick count moves in steps of up to 16 ms
  EXPECT_LE(elapsed, 2000u);
}

// LockWorkStation locks the session; Wine's is a stub that fails with
// ERROR_CALL_NOT_IMPLEMENTED. On a real Windows it would lock the desk of
// whoever runs the tests: there it runs only when DORMIL_CONTRACT_LOCK=1 asks
// for it.
TEST_P(SessionContract, LockWorkStationLocksOrIsWinesStub) {
  const char* allowed = std::getenv("DORMIL_CONTRACT_LOCK");
  if (harness().LocksForReal() && (allowed == nullptr || std::string(allowed) != "1")) {
    GTEST_SKIP() << "would lock this desk; set DORMIL_CONTRACT_LOCK=1 to run it";
  }
  long error = 0;
  const int locked = session().LockWorkStation(&error);
  if (locked == 0) {
    EXPECT_TRUE(harness().IsWine()) << "LockWorkStation failed, error " << error;
    EXPECT_EQ(error, kErrorCallNotImplemented);
  }
  EXPECT_EQ(session().LockWorkStation(nullptr) != 0, locked != 0) << "without an error to report";
}

// The sender of a command (WM_COPYDATA) is named by a message-only window of
// its own; the receiver asks whose process it is.
TEST_P(SessionContract, AMessageWindowIsOfThisProcessSessionAndUserUntilDestroyed) {
  const WindowHandle window = session().CreateMessageWindow();
  ASSERT_NE(window, 0u);
  const std::uint32_t self = session().GetCurrentProcessId();
  ASSERT_NE(self, 0u);
  EXPECT_EQ(session().GetWindowProcessId(window), self);
  std::uint32_t sessionId = 0;
  EXPECT_TRUE(session().ProcessIdToSessionId(self, &sessionId));
  EXPECT_TRUE(session().IsProcessOfCurrentUser(self));
  EXPECT_TRUE(IsSenderOfThisUser(session(), window));
  // It answers WM_COPYDATA it has no handler for: at once, with 0.
  std::uintptr_t answer = 7;
  EXPECT_NE(
      session().SendCopyDataTimeout(window, window, kVerbCopyDataTag, std::string("/lock\0", 6),
                                    kSmtoAbortIfHung | kSmtoBlock, 1000, &answer),
      0);
  EXPECT_EQ(answer, 0u);

  EXPECT_NE(session().DestroyWindow(window), 0);
  EXPECT_EQ(session().GetWindowProcessId(window), 0u);
  EXPECT_FALSE(IsSenderOfThisUser(session(), window));
  EXPECT_EQ(session().SendCopyDataTimeout(window, window, kVerbCopyDataTag, "x",
                                          kSmtoAbortIfHung | kSmtoBlock, 1000, nullptr),
            0);
  EXPECT_EQ(session().DestroyWindow(window), 0) << "destroyed twice";
}

TEST_P(SessionContract, NoProcessIsOfOurUserWhereThereIsNone) {
  // Process ids are multiples of 4; Windows hands out none this high.
  constexpr std::uint32_t kNoSuchProcess = 0xFFFFFFF0u;
  EXPECT_FALSE(session().IsProcessOfCurrentUser(kNoSuchProcess));
  EXPECT_FALSE(session().IsProcessOfCurrentUser(0));
  std::uint32_t sessionId = 0;
  // Wine 8 answers its own session for any process id.
  if (!harness().IsWine()) {
    EXPECT_FALSE(session().ProcessIdToSessionId(kNoSuchProcess, &sessionId));
  }
  EXPECT_EQ(session().GetWindowProcessId(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Port, SessionContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
