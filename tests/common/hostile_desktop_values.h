// What a desktop value ("SCRNSAVE.EXE", "ScreenSaverIsSecure") may hold when
// another program, or a damaged profile, wrote it, and what a read of it
// gives: the text, or "Invalid data type for '<name>'". Shared by the port
// contract (the read on either port) and the window's tests (every command).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port.h"

namespace dormil::hostile {

inline constexpr std::uint32_t kRegQword = 11;

struct HostileValue {
  const char* label;
  std::uint32_t type;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> text;  // what a read gives; none: the invalid-type error
};

inline std::vector<std::uint8_t> HostileBytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::vector<HostileValue> HostileDesktopValues() {
  const std::string megabyte(std::size_t{1} << 20, 'A');
  std::vector<std::uint8_t> megabyteString = HostileBytes(megabyte);
  megabyteString.back() = 0;  // 1 MB with the terminating zero
  return {
      {"binary", kRegBinary, HostileBytes(std::string_view("C:\\a.scr\0", 9)), std::nullopt},
      {"binary, odd byte count", kRegBinary, {0x31, 0x00, 0x7F}, std::nullopt},
      {"binary, 0 bytes", kRegBinary, {}, ""},
      {"multi-string", kRegMultiSz, HostileBytes(std::string_view("C:\\a.scr\0b\0\0", 12)),
       std::nullopt},
      {"multi-string, 0 bytes", kRegMultiSz, {}, ""},
      {"none", kRegNone, HostileBytes(std::string_view("1\0", 2)), std::nullopt},
      {"none, 0 bytes", kRegNone, {}, ""},
      {"qword", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
      {"dword", kRegDword, {0, 0, 0, 0}, std::nullopt},
      {"string, 0 bytes", kRegSz, {}, ""},
      {"string, only zero bytes", kRegSz, {0, 0, 0}, ""},
      {"string, no terminating zero", kRegSz, HostileBytes("C:\\WIN\\NOZERO.SCR"),
       "C:\\WIN\\NOZERO.SCR"},
      {"string of one byte, no terminating zero", kRegSz, HostileBytes("0"), "0"},
      {"expandable string, no terminating zero", kRegExpandSz, HostileBytes("%SystemRoot%\\x.scr"),
       "%SystemRoot%\\x.scr"},
      {"string, odd byte count", kRegSz, HostileBytes(std::string_view("0\0\0", 3)), "0"},
      {"string, odd byte count with text", kRegSz, HostileBytes(std::string_view("abcd\0", 5)),
       "abcd"},
      {"string, text after a zero byte", kRegSz,
       HostileBytes(std::string_view("1\0C:\\b.scr\0", 11)), "1"},
      {"string, bytes above 0x7F", kRegSz, HostileBytes(std::string_view("C:\\caf\xe9.scr\0", 13)),
       "C:\\caf\xe9.scr"},
      {"string of 1 MB", kRegSz, megabyteString, megabyte.substr(0, megabyte.size() - 1)},
  };
}

// The outcome of a read, as one comparable text: "text: <what it read>" or
// "error: <message>".
inline std::string ExpectedReadOutcome(const HostileValue& value, const std::string& name) {
  if (value.text) return "text: " + *value.text;
  return "error: Invalid data type for '" + name + "'";
}

}  // namespace dormil::hostile
