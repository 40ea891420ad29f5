/*
 * Turns the raw registry values of the policy key into typed settings, leaving a setting empty
 * when its value is absent, unreadable or malformed. ReadDesktopPolicy fetches each value's type
 * and bytes and passes them to the Policy functions, which share the text and number decoding
 * above them. MinutesText stands apart and only formats a number of seconds.
 */
#include "desktop_policy.h"

#include <algorithm>
#include <utility>

namespace dormil {
namespace {

// REG_SZ and REG_EXPAND_SZ up to the first zero byte.
std::optional<std::string_view> TextOf(std::uint32_t type, std::string_view bytes) {
  if (type != kRegSz && type != kRegExpandSz) return std::nullopt;
  const std::size_t zero = bytes.find('\0');
  // Registry text may lack its terminating zero; then all the bytes count as text.
  return bytes.substr(0, zero == std::string_view::npos ? bytes.size() : zero);
}

// A plain decimal number, blanks around it allowed, that fits 32 bits.
std::optional<std::uint32_t> DecimalOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Ten digits are enough for 4294967295, and the cap keeps the 64-bit sum from overflowing, so
  // the range check can wait until after the loop. Longer text is refused even when its extra
  // digits are leading zeros.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> NumberOf(std::uint32_t type, std::string_view bytes) {
  if (type == kRegDword) {
    if (bytes.size() != 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // The lowest byte comes first: 2C 01 00 00 gives 44 + (1 << 8) = 300. The cast to unsigned
      // char stops a byte of 0x80 or more from sign-extending over the higher bits.
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
  }
  const auto text = TextOf(type, bytes);
  if (!text) return std::nullopt;
  return DecimalOf(*text);
}

}  // namespace

std::optional<bool> PolicyFlag(std::uint32_t type, std::string_view bytes) {
  const auto number = NumberOf(type, bytes);
  if (!number) return std::nullopt;
  return *number != 0;
}

std::optional<std::uint32_t> PolicySeconds(std::uint32_t type, std::string_view bytes) {
  return NumberOf(type, bytes);
}

// Variables in a REG_EXPAND_SZ path stay unexpanded, and empty text yields an empty path, which
// still counts as set by the policy.
std::optional<std::string> PolicyPath(std::uint32_t type, std::string_view bytes) {
  const auto text = TextOf(type, bytes);
  if (!text) return std::nullopt;
  return std::string(*text);
}

DesktopPolicy ReadDesktopPolicy(Registry& registry) {
  DesktopPolicy policy;
  KeyHandle key = 0;
  if (registry.RegOpenKeyExA(kHkeyCurrentUser, kPolicyDesktopKeyPath, kKeyRead, &key) !=
      kErrorSuccess) {
    return policy;
  }
  const auto read =
      [&registry, key](const char* name) -> std::optional<std::pair<std::uint32_t, std::string>> {
    std::uint32_t type = kRegNone;
    std::uint32_t size = 0;
    if (registry.RegQueryValueExA(key, name, &type, nullptr, &size) != kErrorSuccess) {
      return std::nullopt;
    }
    // A value that grows between the two queries is read again, a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
      std::string data(size, '\0');
      std::uint32_t got = size;
      const long error = registry.RegQueryValueExA(
          key, name, &type, reinterpret_cast<std::uint8_t*>(data.data()), &got);
      if (error == kErrorSuccess) {
        data.resize(std::min(got, size));
        return std::make_pair(type, std::move(data));
      }
      if (error != kErrorMoreData) return std::nullopt;
      // On kErrorMoreData the query has put the size it needs into got, so the next attempt
      // allocates that much.
      size = got;
    }
    return std::nullopt;
  };
  if (const auto value = read(kPolicyActiveValue)) {
    policy.active = PolicyFlag(value->first, value->second);
  }
  if (const auto value = read(kPolicyTimeoutValue)) {
    policy.timeoutSeconds = PolicySeconds(value->first, value->second);
  }
  if (const auto value = read(kPolicySecureValue)) {
    policy.secure = PolicyFlag(value->first, value->second);
  }
  if (const auto value = read(kPolicySaverValue)) {
    policy.saverPath = PolicyPath(value->first, value->second);
  }
  registry.RegCloseKey(key);
  return policy;
}

std::string MinutesText(std::uint32_t seconds) {
  std::string text = std::to_string(seconds / 60);
  if (seconds % 60 != 0) {
    // The leading zero keeps 65 seconds as "1:05", distinct from "1:5".
    const std::uint32_t rest = seconds % 60;
    text += rest < 10 ? ":0" : ":";
    text += std::to_string(rest);
  }
  return text;
}

}  // namespace dormil
