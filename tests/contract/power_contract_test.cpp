// The contract of the power port: what the in-memory port and the real Windows
// must both do for the calls Dormil makes. Nothing here can be seen to keep a
// display on; what is checked is what each call answers.
#include "contract_fixture.h"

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

INSTANTIATE_TEST_SUITE_P(Port, PowerContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
