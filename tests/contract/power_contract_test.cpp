// The contract of the power port: what the in-memory port and the real Windows
// must both do for the calls Dormil makes. Nothing here can be seen to keep a
// display on; what is checked is what each call answers.
#include <string>

#include "contract_fixture.h"
#include "power_plan_line.h"

namespace dormil::contract {
namespace {

class PowerContract : public PortContract {
 protected:
  void TearDown() override {
    // The test thread's execution state as it is at the start of any thread.
    power().SetThreadExecutionState(kEsContinuous);
    PortContract::TearDown();
  }
};

constexpr PowerRequestType kBothTypes[] = {PowerRequestType::DisplayRequired,
                                           PowerRequestType::SystemRequired};

// Requests and the execution state.

// Windows makes the request and counts each type set on it; closing it ends
// what it holds and the handle with it. Wine's answers INVALID_HANDLE_VALUE
// with ERROR_CALL_NOT_IMPLEMENTED.
TEST_P(PowerContract, ARequestIsSetClearedAndClosed) {
  long error = -1;
  const KernelHandle request = power().PowerCreateRequest("Dormil contract: a request", &error);
  if (request == 0) {
    ASSERT_TRUE(harness().IsWine()) << "PowerCreateRequest failed, error " << error;
    EXPECT_EQ(error, kErrorCallNotImplemented) << "Wine's kernel32 has the function";
    EXPECT_EQ(power().PowerCreateRequest("Dormil contract: again", nullptr), 0u);
    return;
  }
  for (const PowerRequestType type : kBothTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    EXPECT_NE(power().PowerSetRequest(request, type), 0);
    EXPECT_NE(power().PowerClearRequest(request, type), 0);
    EXPECT_NE(power().PowerSetRequest(request, type), 0);
  }
  EXPECT_NE(power().CloseRequest(request), 0);
  EXPECT_EQ(power().CloseRequest(request), 0) << "closed twice";
}

// A handle that names no request (never made, or closed) is refused by every
// call.
TEST_P(PowerContract, NoSuchRequestIsRefused) {
  constexpr KernelHandle kNoSuchRequest = 0x7FF0;
  for (const PowerRequestType type : kBothTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    EXPECT_EQ(power().PowerSetRequest(kNoSuchRequest, type), 0);
    EXPECT_EQ(power().PowerClearRequest(kNoSuchRequest, type), 0);
  }
  EXPECT_EQ(power().CloseRequest(kNoSuchRequest), 0);
  EXPECT_EQ(power().CloseRequest(0), 0);
}

// The thread's continuous state holds until the next continuous call
// replaces it; each call answers the state before it, ES_CONTINUOUS included.
TEST_P(PowerContract, ExecutionStateAnswersThePreviousOne) {
  constexpr std::uint32_t kHold = kEsContinuous | kEsDisplayRequired | kEsSystemRequired;
  EXPECT_NE(power().SetThreadExecutionState(kEsContinuous), 0u);
  EXPECT_EQ(power().SetThreadExecutionState(kHold), kEsContinuous);
  // Without ES_CONTINUOUS the idle timers are reset once; the state stays.
  EXPECT_EQ(power().SetThreadExecutionState(kEsDisplayRequired), kHold);
  EXPECT_EQ(power().SetThreadExecutionState(kEsContinuous | kEsSystemRequired), kHold);
  EXPECT_EQ(power().SetThreadExecutionState(kEsContinuous), kEsContinuous | kEsSystemRequired);
  EXPECT_EQ(power().SetThreadExecutionState(kEsContinuous), kEsContinuous);
}

// The plan.

// The power source: one of the three ACLineStatus values. Wine says plugged
// in.
TEST_P(PowerContract, PowerStatusNamesTheSource) {
  std::uint8_t line = 0x7f;
  ASSERT_TRUE(power().GetSystemPowerStatus(&line));
  EXPECT_TRUE(line == kAcLineOffline || line == kAcLineOnline || line == kAcLineUnknown)
      << static_cast<int>(line);
  if (harness().IsWine()) {
    EXPECT_EQ(line, kAcLineOnline);
  }
  EXPECT_TRUE(power().GetSystemPowerStatus(nullptr)) << "without an answer to write";
}

// Windows answers the active scheme (a GUID other than zero), and reads its
// display and sleep timeouts for either power source. Wine has no power plan:
// PowerGetActiveScheme fails with ERROR_CALL_NOT_IMPLEMENTED, and the
// in-memory port answers so until a test gives it one. A failure writes
// nothing.
TEST_P(PowerContract, ActiveSchemeAndItsTimeouts) {
  PowerGuid scheme;
  scheme.fill(0xa5);
  const long error = power().PowerGetActiveScheme(&scheme);
  if (error != kErrorSuccess) {
    EXPECT_TRUE(harness().IsWine() || harness().InMemory())
        << "PowerGetActiveScheme failed, error " << error;
    EXPECT_EQ(error, kErrorCallNotImplemented);
    PowerGuid untouched;
    untouched.fill(0xa5);
    EXPECT_EQ(scheme, untouched) << "a failed call wrote the scheme";
    return;
  }
  EXPECT_NE(scheme, PowerGuid{});
  for (const bool pluggedIn : {true, false}) {
    std::uint32_t value = 0xdeadbeef;
    EXPECT_EQ(power().PowerReadValueIndex(pluggedIn, scheme, kVideoSubgroupGuid,
                                          kVideoPowerdownTimeoutGuid, &value),
              kErrorSuccess)
        << pluggedIn;
    EXPECT_NE(value, 0xdeadbeef);
    value = 0xdeadbeef;
    EXPECT_EQ(power().PowerReadValueIndex(pluggedIn, scheme, kSleepSubgroupGuid,
                                          kStandbyTimeoutGuid, &value),
              kErrorSuccess)
        << pluggedIn;
    EXPECT_NE(value, 0xdeadbeef);
  }
}

// A setting the plan does not have, or a scheme that does not exist, is a
// failure that writes nothing. Wine 8's powrprof.dll has neither
// PowerReadACValueIndex nor PowerReadDCValueIndex: every read fails with
// ERROR_PROC_NOT_FOUND.
TEST_P(PowerContract, AValueThePlanLacksFailsAndWritesNothing) {
  // {381b4222-f694-41f0-9685-ff5bb260df2e}, "Balanced", and a GUID no one uses.
  const PowerGuid balanced = {0x22, 0x42, 0x1b, 0x38, 0x94, 0xf6, 0xf0, 0x41,
                              0x96, 0x85, 0xff, 0x5b, 0xb2, 0x60, 0xdf, 0x2e};
  const PowerGuid nobodys = {0xd0, 0x4a, 0x11, 0x5e, 0x6f, 0x1b, 0x4c, 0x41,
                             0x8e, 0x22, 0x0d, 0x01, 0x2a, 0x3b, 0x4c, 0x5d};
  PowerGuid active = balanced;
  if (power().PowerGetActiveScheme(&active) != kErrorSuccess) active = balanced;
  const PowerGuid schemes[] = {active, nobodys};
  for (const PowerGuid& scheme : schemes) {
    for (const bool pluggedIn : {true, false}) {
      std::uint32_t value = 0xdeadbeef;
      const long error =
          power().PowerReadValueIndex(pluggedIn, scheme, kVideoSubgroupGuid, nobodys, &value);
      EXPECT_NE(error, kErrorSuccess) << pluggedIn;
      if (harness().IsWine()) {
        EXPECT_EQ(error, kErrorProcNotFound);
      }
      EXPECT_EQ(value, 0xdeadbeefu) << "a failed read wrote the value";
    }
  }
}

// The window's line on this Windows: Wine's (and the in-memory port's, as it
// starts) says that the plan could not be read; a real Windows answers it.
TEST_P(PowerContract, ThePowerLineOnThisWindows) {
  const std::string line = PowerPlanLineText(ReadPowerPlan(power(), registry()));
  if (harness().IsWine() || harness().InMemory()) {
    EXPECT_EQ(line, "Plugged in: the power plan could not be read");
  } else {
    EXPECT_EQ(line.find("could not be read"), std::string::npos) << line;
    EXPECT_EQ(line.find("unreadable"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Port, PowerContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
