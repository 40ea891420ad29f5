// What the power plan does to an idle desk, read from Windows and said in one
// line of the main window: for the power source in use, the active plan's
// display-off and sleep timeouts and whether sign-in is asked on wake, and the
// machine's inactivity limit where a policy sets one. What Windows does not
// answer is said to be unreadable, never guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "power.h"
#include "registry.h"

namespace dormil {

// The power settings read (GUIDs in memory order, see PowerGuid).
// NO_SUBGROUP_GUID {fea3413e-7e05-4911-9a71-700331f1c294}
inline constexpr PowerGuid kNoSubgroupGuid = {0x3e, 0x41, 0xa3, 0xfe, 0x05, 0x7e, 0x11, 0x49,
                                              0x9a, 0x71, 0x70, 0x03, 0x31, 0xf1, 0xc2, 0x94};
// GUID_CONSOLE_LOCK {0e796bdb-100d-47d6-a2d5-f7d2daa51f51}: 1 asks sign-in on wake.
inline constexpr PowerGuid kConsoleLockGuid = {0xdb, 0x6b, 0x79, 0x0e, 0x0d, 0x10, 0xd6, 0x47,
                                               0xa2, 0xd5, 0xf7, 0xd2, 0xda, 0xa5, 0x1f, 0x51};
// GUID_VIDEO_SUBGROUP {7516b95f-f776-4464-8c53-06167f40cc99}
inline constexpr PowerGuid kVideoSubgroupGuid = {0x5f, 0xb9, 0x16, 0x75, 0x76, 0xf7, 0x64, 0x44,
                                                 0x8c, 0x53, 0x06, 0x16, 0x7f, 0x40, 0xcc, 0x99};
// GUID_VIDEO_POWERDOWN_TIMEOUT {3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e}: seconds, 0 never.
inline constexpr PowerGuid kVideoPowerdownTimeoutGuid = {
    0x21, 0xc0, 0x0b, 0x3c, 0xa8, 0xc8, 0x07, 0x4e, 0xa9, 0x73, 0x6b, 0x14, 0xcb, 0xcb, 0x2b, 0x7e};
// GUID_SLEEP_SUBGROUP {238c9fa8-0aad-41ed-83f4-97be242c8f20}
inline constexpr PowerGuid kSleepSubgroupGuid = {0xa8, 0x9f, 0x8c, 0x23, 0xad, 0x0a, 0xed, 0x41,
                                                 0x83, 0xf4, 0x97, 0xbe, 0x24, 0x2c, 0x8f, 0x20};
// GUID_STANDBY_TIMEOUT {29f6c1db-86da-48c5-9fdb-f2b67b1f44da}: seconds, 0 never.
inline constexpr PowerGuid kStandbyTimeoutGuid = {0xdb, 0xc1, 0xf6, 0x29, 0xda, 0x86, 0xc5, 0x48,
                                                  0x9f, 0xdb, 0xf2, 0xb6, 0x7b, 0x1f, 0x44, 0xda};

// The machine inactivity limit: a REG_DWORD of seconds (0: none) under
// HKEY_LOCAL_MACHINE, read with a read-only open.
inline constexpr const char* kMachinePolicyKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr const char* kInactivityTimeoutValue = "InactivityTimeoutSecs";

// The line's texts, e.g. "Plugged in: screen off 10 min, sleep 30 min, sign-in
// on wake; policy locks at 15 min idle". It must fit the window's one line
// (424 px at 96 DPI): measured in the window's font, the longest usual form
// (every value read, and a policy's limit) takes 422.
inline constexpr const char* kPowerPluggedIn = "Plugged in";
inline constexpr const char* kPowerOnBattery = "On battery";
inline constexpr const char* kPowerSourceUnreadable = "The power source could not be read";
inline constexpr const char* kPowerPlanUnreadable = "the power plan could not be read";
inline constexpr const char* kPowerScreenOff = "screen off";
inline constexpr const char* kPowerSleep = "sleep";
inline constexpr const char* kPowerSignIn = "sign-in on wake";
inline constexpr const char* kPowerNoSignIn = "no sign-in on wake";
inline constexpr const char* kPowerSignInName = "sign-in";
inline constexpr const char* kPowerNever = "never";
// After the name of a value that could not be read: "sleep unreadable".
inline constexpr const char* kPowerValueUnreadable = " unreadable";
// The policy's limit: the prefix, the time, the suffix.
inline constexpr const char* kPowerPolicyLockPrefix = "policy locks at ";
inline constexpr const char* kPowerPolicyLockSuffix = " idle";

// What was read; nothing where Windows did not answer.
struct PowerPlanReading {
  enum class Source : std::uint8_t { Unreadable, PluggedIn, OnBattery };
  Source source = Source::Unreadable;
  bool schemeRead = false;
  std::optional<std::uint32_t> screenOffSeconds;
  std::optional<std::uint32_t> sleepSeconds;
  std::optional<bool> signInOnWake;
  // Set only where a policy sets a limit (a DWORD above 0).
  std::optional<std::uint32_t> policyLockSeconds;
};

// Reads the power source, then the active plan's values for it (AC when
// plugged in, DC on battery; none when the source is unknown), and the
// machine's inactivity limit.
PowerPlanReading ReadPowerPlan(Power& power, Registry& registry);
// The line for what was read.
std::string PowerPlanLineText(const PowerPlanReading& reading);
// A time of the plan: "never" for 0, else "N h", "N min" or "N s", the
// largest unit that gives it whole.
std::string PowerDurationText(std::uint32_t seconds);

}  // namespace dormil
