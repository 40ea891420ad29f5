// The contract of the power port: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include <string>

#include "contract_fixture.h"
#include "power_plan_line.h"

namespace dormil::contract {
namespace {

class PowerContract : public PortContract {};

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
