#include "power_plan_line.h"

#include <string>

namespace dormil {
namespace {

std::optional<std::uint32_t> ReadIndex(Power& power, bool pluggedIn, const PowerGuid& scheme,
                                       const PowerGuid& subgroup, const PowerGuid& setting) {
  std::uint32_t value = 0;
  if (power.PowerReadValueIndex(pluggedIn, scheme, subgroup, setting, &value) != kErrorSuccess) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> ReadPolicyLock(Registry& registry) {
  KeyHandle key = 0;
  if (registry.RegOpenKeyExA(kHkeyLocalMachine, kMachinePolicyKey, kKeyQueryValue, &key) !=
      kErrorSuccess) {
    return std::nullopt;
  }
  std::uint32_t type = 0;
  std::uint8_t data[4] = {};
  std::uint32_t size = sizeof data;
  const long error = registry.RegQueryValueExA(key, kInactivityTimeoutValue, &type, data, &size);
  registry.RegCloseKey(key);
  // Windows takes a DWORD only: a value of another type or size sets nothing.
  if (error != kErrorSuccess || type != kRegDword || size != sizeof data) return std::nullopt;
  const std::uint32_t seconds = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
  if (seconds == 0) return std::nullopt;
  return seconds;
}

// "screen off 10 min", or "screen off unreadable" (appended to text).
void AppendValue(std::string& text, const char* name, const std::optional<std::uint32_t>& seconds) {
  text += name;
  if (seconds) {
    text += ' ';
    text += PowerDurationText(*seconds);
  } else {
    text += kPowerValueUnreadable;
  }
}

}  // namespace

PowerPlanReading ReadPowerPlan(Power& power, Registry& registry) {
  PowerPlanReading reading;
  reading.policyLockSeconds = ReadPolicyLock(registry);
  std::uint8_t line = kAcLineUnknown;
  if (!power.GetSystemPowerStatus(&line)) return reading;
  if (line == kAcLineOnline) {
    reading.source = PowerPlanReading::Source::PluggedIn;
  } else if (line == kAcLineOffline) {
    reading.source = PowerPlanReading::Source::OnBattery;
  } else {
    return reading;  // which of the plan's values apply is not known
  }
  PowerGuid scheme{};
  if (power.PowerGetActiveScheme(&scheme) != kErrorSuccess) return reading;
  reading.schemeRead = true;
  const bool ac = reading.source == PowerPlanReading::Source::PluggedIn;
  reading.screenOffSeconds =
      ReadIndex(power, ac, scheme, kVideoSubgroupGuid, kVideoPowerdownTimeoutGuid);
  reading.sleepSeconds = ReadIndex(power, ac, scheme, kSleepSubgroupGuid, kStandbyTimeoutGuid);
  if (const auto lock = ReadIndex(power, ac, scheme, kNoSubgroupGuid, kConsoleLockGuid)) {
    reading.signInOnWake = *lock != 0;
  }
  return reading;
}

std::string PowerDurationText(std::uint32_t seconds) {
  if (seconds == 0) return kPowerNever;
  if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + " h";
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

std::string PowerPlanLineText(const PowerPlanReading& reading) {
  std::string text;
  switch (reading.source) {
    case PowerPlanReading::Source::Unreadable:
      text = kPowerSourceUnreadable;
      break;
    case PowerPlanReading::Source::PluggedIn:
    case PowerPlanReading::Source::OnBattery: {
      text =
          reading.source == PowerPlanReading::Source::PluggedIn ? kPowerPluggedIn : kPowerOnBattery;
      text += ": ";
      if (!reading.schemeRead) {
        text += kPowerPlanUnreadable;
        break;
      }
      AppendValue(text, kPowerScreenOff, reading.screenOffSeconds);
      text += ", ";
      AppendValue(text, kPowerSleep, reading.sleepSeconds);
      text += ", ";
      if (reading.signInOnWake) {
        text += *reading.signInOnWake ? kPowerSignIn : kPowerNoSignIn;
      } else {
        text += kPowerSignInName;
        text += kPowerValueUnreadable;
      }
      break;
    }
  }
  if (reading.policyLockSeconds) {
    text += "; ";
    text += kPowerPolicyLockPrefix;
    text += PowerDurationText(*reading.policyLockSeconds);
    text += kPowerPolicyLockSuffix;
  }
  return text;
}

}  // namespace dormil
