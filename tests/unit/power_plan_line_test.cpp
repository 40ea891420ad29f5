// The power line: what the plan does to an idle desk, read from the in-memory
// power port and registry, for each way Windows answers or does not.
#include "power_plan_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_power.h"
#include "fake_registry.h"

namespace dormil::power_plan_line_test {
namespace {

// Checks the one-line text that PowerPlanLineText makes of what ReadPowerPlan reads from a fake
// power port and a fake registry, and how PowerDurationText words a number of seconds. A case
// starts from a fresh Desk on which every power read succeeds; its setUp then changes single
// answers, and the whole line is compared. One failed value costs only its own part of the line,
// while an unread power source or scheme replaces all three values. The policy part is independent
// of these and is appended in either case.
constexpr PowerGuid kScheme = {0x22, 0x42, 0x1b, 0x38, 0x94, 0xf6, 0xf0, 0x41,
                               0x96, 0x85, 0xff, 0x5b, 0xb2, 0x60, 0xdf, 0x2e};

// A laptop's plan: plugged in 10 min / 30 min / sign-in; on battery 5 min /
// 15 min / no sign-in. The two sides differ in every value, so a line that
// reads the wrong side shows it.
struct Desk {
  // Runs before a case's setUp, so a case states only how it differs from a plugged-in laptop
  // whose reads all succeed.
  Desk() {
    power.SetPowerStatus(true, kAcLineOnline);
    power.SetActiveScheme(kErrorSuccess, kScheme);
    Set(true, 600, 1800, 1);
    Set(false, 300, 900, 0);
  }
  // Timeouts are in seconds, 0 meaning never; lock is 1 for sign-in on wake and 0 for none. A
  // later call for the same side replaces the earlier answers, which is how the "never" case
  // overrides the constructor.
  void Set(bool ac, std::uint32_t display, std::uint32_t sleep, std::uint32_t lock) {
    power.SetValueIndex(ac, kVideoSubgroupGuid, kVideoPowerdownTimeoutGuid, kErrorSuccess, display);
    power.SetValueIndex(ac, kSleepSubgroupGuid, kStandbyTimeoutGuid, kErrorSuccess, sleep);
    power.SetValueIndex(ac, kNoSubgroupGuid, kConsoleLockGuid, kErrorSuccess, lock);
  }
  // Takes the type and the raw bytes separately so that a case can store a value whose type or
  // length is wrong.
  void Policy(std::uint32_t type, std::vector<std::uint8_t> bytes) {
    registry.SetMachineValue(kMachinePolicyKey, kInactivityTimeoutValue, type, std::move(bytes));
  }
  FakePower power;
  FakeRegistry registry;
};

struct LineCase {
  const char* name;
  std::function<void(Desk&)> setUp;
  const char* line;
};

// A little-endian DWORD: 0x0384 is 900 seconds, shown as 15 min.
const std::vector<std::uint8_t> k900Seconds = {0x84, 0x03, 0, 0};

TEST(PowerPlanLine, SaysWhatWindowsAnswersAndNothingItDoesNot) {
  const LineCase cases[] = {
      {"plugged in", [](Desk&) {}, "Plugged in: screen off 10 min, sleep 30 min, sign-in on wake"},
      {"on battery", [](Desk& d) { d.power.SetPowerStatus(true, kAcLineOffline); },
       "On battery: screen off 5 min, sleep 15 min, no sign-in on wake"},
      {"never", [](Desk& d) { d.Set(true, 0, 0, 0); },
       "Plugged in: screen off never, sleep never, no sign-in on wake"},
      {"status fails", [](Desk& d) { d.power.SetPowerStatus(false, kAcLineOnline); },
       "The power source could not be read"},
      {"status injected failure", [](Desk& d) { d.power.FailCall("GetSystemPowerStatus"); },
       "The power source could not be read"},
      {"source unknown", [](Desk& d) { d.power.SetPowerStatus(true, kAcLineUnknown); },
       "The power source could not be read"},
      {"scheme as on Wine",
       [](Desk& d) { d.power.SetActiveScheme(kErrorCallNotImplemented, kScheme); },
       "Plugged in: the power plan could not be read"},
      {"no powrprof", [](Desk& d) { d.power.SetActiveScheme(kErrorProcNotFound, kScheme); },
       "Plugged in: the power plan could not be read"},
      {"screen off unread",
       [](Desk& d) {
         d.power.SetValueIndex(true, kVideoSubgroupGuid, kVideoPowerdownTimeoutGuid,
                               kErrorAccessDenied, 0);
       },
       "Plugged in: screen off unreadable, sleep 30 min, sign-in on wake"},
      {"sleep unread",
       [](Desk& d) {
         d.power.SetValueIndex(true, kSleepSubgroupGuid, kStandbyTimeoutGuid, kErrorFileNotFound,
                               0);
       },
       "Plugged in: screen off 10 min, sleep unreadable, sign-in on wake"},
      {"sign-in unread on battery",
       [](Desk& d) {
         // The side must be switched as well: the failing answer is set for battery only, and a
         // plugged-in desk would never read it.
         d.power.SetPowerStatus(true, kAcLineOffline);
         d.power.SetValueIndex(false, kNoSubgroupGuid, kConsoleLockGuid, kErrorFileNotFound, 0);
       },
       "On battery: screen off 5 min, sleep 15 min, sign-in unreadable"},
      {"no value answers",
       [](Desk& d) { d.power.FailCall("PowerReadValueIndex", 0, kErrorFileNotFound); },
       "Plugged in: screen off unreadable, sleep unreadable, sign-in unreadable"},
      {"policy limit", [](Desk& d) { d.Policy(kRegDword, k900Seconds); },
       "Plugged in: screen off 10 min, sleep 30 min, sign-in on wake; policy locks at 15 min idle"},
      {"policy limit, source unreadable",
       [](Desk& d) {
         // The limit must survive although the line stops at the power source, so the policy
         // cannot be read only after a successful plan read.
         d.Policy(kRegDword, k900Seconds);
         d.power.SetPowerStatus(false, kAcLineOnline);
       },
       "The power source could not be read; policy locks at 15 min idle"},
      {"policy limit, plan unreadable",
       [](Desk& d) {
         // 0x012c is 300 seconds, hence 5 min; a value other than 900 shows that the limit comes
         // from the registry bytes.
         d.Policy(kRegDword, {0x2c, 0x01, 0, 0});
         d.power.SetActiveScheme(kErrorCallNotImplemented, kScheme);
       },
       "Plugged in: the power plan could not be read; policy locks at 5 min idle"},
      {"policy of 0 sets none",
       [](Desk& d) {
         d.Policy(kRegDword, {0, 0, 0, 0});
       },
       "Plugged in: screen off 10 min, sleep 30 min, sign-in on wake"},
      {"policy as text sets none",
       [](Desk& d) {
         // Four bytes, as long as a DWORD, so only the type tells this value from a valid limit.
         d.Policy(kRegSz, {'9', '0', '0', 0});
       },
       "Plugged in: screen off 10 min, sleep 30 min, sign-in on wake"},
      {"policy too short sets none",
       [](Desk& d) {
         // The reverse of the text case: the type is right, but two bytes are too few for a DWORD,
         // even though they are the low half of 900.
         d.Policy(kRegDword, {0x84, 0x03});
       },
       "Plugged in: screen off 10 min, sleep 30 min, sign-in on wake"},
      {"policy key unreadable",
       [](Desk& d) {
         // A valid limit is stored first, so its absence from the line can only come from the
         // failed open.
         d.Policy(kRegDword, k900Seconds);
         d.registry.FailCall("RegOpenKeyExA");
       },
       "Plugged in: screen off 10 min, sleep 30 min, sign-in on wake"},
  };
  for (const LineCase& c : cases) {
    // A new Desk for each case, because setUp leaves failures and policy values behind in the
    // fakes.
    Desk desk;
    c.setUp(desk);
    EXPECT_EQ(PowerPlanLineText(ReadPowerPlan(desk.power, desk.registry)), c.line) << c.name;
    // Checked after every case, so the key has to be closed on the paths that reject its value
    // too.
    EXPECT_EQ(desk.registry.OpenKeyCount(), 0) << c.name << ": the policy key was left open";
  }
}

// Only the values of the side in use are read, and of the active scheme.
TEST(PowerPlanLine, ReadsTheSideInUseOnly) {
  for (const bool pluggedIn : {true, false}) {
    Desk desk;
    desk.power.SetPowerStatus(true, pluggedIn ? kAcLineOnline : kAcLineOffline);
    ReadPowerPlan(desk.power, desk.registry);
    const std::string side = pluggedIn ? "ac" : "dc";
    // Comparing the whole list fixes the number and order of the reads: three, all with the prefix
    // of the side in use. One extra read of the other side would fail it.
    EXPECT_EQ(desk.power.CallsTo("PowerReadValueIndex"),
              (std::vector<std::string>{side + ", 0x21", side + ", 0xdb", side + ", 0xdb"}))
        << side;
  }
}

TEST(PowerPlanLine, DurationsInTheLargestWholeUnit) {
  // A unit is used only if it divides the value exactly: 90 s is no whole minute, and 5400 s is 90
  // min but no whole hour. 0 divides by every unit and so needs its own word. The last value is
  // the largest 32-bit one; it leaves 15 s over a whole minute and stays in seconds.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "never"},   {1, "1 s"},           {90, "90 s"},
      {60, "1 min"},  {5400, "90 min"},     {3600, "1 h"},
      {18000, "5 h"}, {599940, "9999 min"}, {4294967295u, "4294967295 s"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(PowerDurationText(seconds), text) << seconds;
  }
}

}  // namespace
}  // namespace dormil::power_plan_line_test
