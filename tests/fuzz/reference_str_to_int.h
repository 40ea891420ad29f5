// A plain reference of the text-to-integer conversion, for the fuzz targets
// that check the conversion and the numeric field against it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace fuzz {

// The accepted forms, checked one piece at a time: blanks, an optional sign,
// a hexadecimal prefix ("$", "0x", "0X") or none, then one or more digits of
// that base and nothing else. The range test compares digit strings, so it
// shares no arithmetic with the code under test.
inline std::optional<std::int64_t> ReferenceStrToInt(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  bool hex = false;
  if (text.compare(i, 1, "$") == 0) {
    hex = true;
    i += 1;
  } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    hex = true;
    i += 2;
  }
  std::string digits = text.substr(i);
  if (digits.empty()) return std::nullopt;
  const std::string allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.find_first_not_of(allowed) != std::string::npos) return std::nullopt;

  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  for (char& c : digits) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  const std::string limit =
      hex ? (negative ? "80000000" : "7FFFFFFF") : (negative ? "2147483648" : "2147483647");
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    return std::nullopt;
  }
  const std::int64_t magnitude = std::stoll(digits, nullptr, hex ? 16 : 10);
  return negative ? -magnitude : magnitude;
}

}  // namespace fuzz
