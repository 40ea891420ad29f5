// What an organisation's group policy sets for the user's screensaver, read
// from the policy key below (under HKEY_CURRENT_USER). Windows' own dialog greys every setting
// found there, and so does Dormil: a setting the policy holds is shown as the policy has it, and
// never written over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "registry.h"

namespace dormil {

inline constexpr const char* kPolicyDesktopKeyPath =
    "Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";
inline constexpr const char* kPolicyActiveValue = "ScreenSaveActive";
inline constexpr const char* kPolicyTimeoutValue = "ScreenSaveTimeOut";
inline constexpr const char* kPolicySecureValue = "ScreenSaverIsSecure";
inline constexpr const char* kPolicySaverValue = "SCRNSAVE.EXE";

// Each member is empty where the policy leaves the setting to the user.
struct DesktopPolicy {
  std::optional<bool> active;                   // ScreenSaveActive
  std::optional<std::uint32_t> timeoutSeconds;  // ScreenSaveTimeOut
  std::optional<bool> secure;                   // ScreenSaverIsSecure
  std::optional<std::string> saverPath;         // SCRNSAVE.EXE
  bool operator==(const DesktopPolicy&) const = default;
};

// One policy value as the registry holds it (its type and raw bytes) turned
// into a setting. Administrative templates write these values as REG_SZ, and
// other tools as REG_DWORD: both are read. A value of another type, or a text
// that is no number where a number belongs, sets nothing.
std::optional<bool> PolicyFlag(std::uint32_t type, std::string_view bytes);
std::optional<std::uint32_t> PolicySeconds(std::uint32_t type, std::string_view bytes);
std::optional<std::string> PolicyPath(std::uint32_t type, std::string_view bytes);

// A timeout of `seconds` as the window shows it, in minutes: "10" for whole
// minutes, "1:30" otherwise, so that a policy of 90 seconds never reads as
// "1" and one of 30 seconds never as "0"; more than 60 minutes shows as it is.
std::string MinutesText(std::uint32_t seconds);

// The policy as it stands now. The key is opened for reading only, and never
// created; a missing key or value sets nothing.
DesktopPolicy ReadDesktopPolicy(Registry& registry);

}  // namespace dormil
