// The contract of the screensaver settings: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include "contract_fixture.h"

namespace dormil::contract {
namespace {

// Checks that the screensaver's timeout, its on/off switch and its running state can be set and
// queried, first through raw SystemParametersInfoA calls and then through the settings layer on
// top of them. Both reach the same stored parameters, so a test can write at one level and read at
// the other. The tests do not put the values back; Win32Harness reads them when it is made and
// restores them when it is destroyed.
class ScreenSaverSettingsContract : public PortContract {};

// --- system parameters ------------------------------------------------------

TEST_P(ScreenSaverSettingsContract, ScreenSaverParametersReadBackWhatWasSet) {
  struct Step {
    std::uint32_t setAction;
    std::uint32_t value;
    std::uint32_t getAction;
  };
  // Neighbouring steps for the same parameter use different values, so a set that does nothing is
  // noticed whatever the machine had before.
  const Step steps[] = {
      {kSpiSetScreenSaveTimeout, 300, kSpiGetScreenSaveTimeout},
      {kSpiSetScreenSaveTimeout, 60, kSpiGetScreenSaveTimeout},
      {kSpiSetScreenSaveTimeout, 3600, kSpiGetScreenSaveTimeout},
      {kSpiSetScreenSaveActive, 0, kSpiGetScreenSaveActive},
      {kSpiSetScreenSaveActive, 1, kSpiGetScreenSaveActive},
      {kSpiSetScreenSaveActive, 0, kSpiGetScreenSaveActive},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.setAction) + " <- " + std::to_string(step.value));
    ASSERT_NE(settings().SystemParametersInfoA(step.setAction, step.value, nullptr, 0), 0);
    std::int32_t got = -1;
    ASSERT_NE(settings().SystemParametersInfoA(step.getAction, 0, &got, 0), 0);
    if (step.getAction == kSpiGetScreenSaveActive) {
      // The switch is a Windows BOOL: any number other than 0 means on, so only the truth of it is
      // compared.
      EXPECT_EQ(got != 0, step.value != 0);
    } else {
      EXPECT_EQ(got, static_cast<std::int32_t>(step.value));
    }
  }
}

TEST_P(ScreenSaverSettingsContract, SettingsLayerConvertsMinutesOverTheSystemParameters) {
  ASSERT_TRUE(SetScreenSaverTimeout(settings(), 7));
  std::int32_t seconds = 0;
  ASSERT_NE(settings().SystemParametersInfoA(kSpiGetScreenSaveTimeout, 0, &seconds, 0), 0);
  EXPECT_EQ(seconds, 420);
  EXPECT_EQ(GetScreenSaverTimeout(settings()), 7);
  // 119 seconds is one short of two minutes, so rounding would give 2 where truncation gives 1.
  ASSERT_NE(settings().SystemParametersInfoA(kSpiSetScreenSaveTimeout, 119, nullptr, 0), 0);
  EXPECT_EQ(GetScreenSaverTimeout(settings()), 1) << "seconds / 60, truncated";

  SetScreenSaverActive(settings(), false);
  EXPECT_FALSE(IsScreenSaverActive(settings()));
  // Tried only while the switch is off, so that the test starts no screensaver.
  EXPECT_FALSE(StartScreenSaver(settings(), session())) << "nothing is posted while disabled";
  SetScreenSaverActive(settings(), true);
  EXPECT_TRUE(IsScreenSaverActive(settings()));
}

TEST_P(ScreenSaverSettingsContract, ScreenSaverGetActionsFailWithoutABuffer) {
  for (std::uint32_t action :
       {kSpiGetScreenSaveTimeout, kSpiGetScreenSaveActive, kSpiGetScreenSaverRunning}) {
    SCOPED_TRACE(action);
    EXPECT_EQ(settings().SystemParametersInfoA(action, 0, nullptr, 0), 0);
  }
}

// Lock watches this after it started the screensaver: with none running (as
// while the tests run), the query succeeds and says so.
TEST_P(ScreenSaverSettingsContract, NoScreensaverRunsWhileTheTestsRun) {
  // Starts at -1, so the 0 expected below must have been written by the call.
  std::int32_t running = -1;
  ASSERT_NE(settings().SystemParametersInfoA(kSpiGetScreenSaverRunning, 0, &running, 0), 0);
  EXPECT_EQ(running, 0);
  EXPECT_FALSE(IsScreenSaverRunning(settings()));
}

INSTANTIATE_TEST_SUITE_P(Port, ScreenSaverSettingsContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
