#include "convert.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dormil {
namespace {

// Value of one digit in the given base, or -1 when c is none.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }

  // The largest magnitude a signed 32-bit integer holds for this sign.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  const std::size_t firstDigit = i;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;  // anything after the number, or no number at all
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  if (i == firstDigit) return std::nullopt;  // no digits: "", "  ", "-", "$", "0x"

  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t StrToInt(const std::string& text) {
  const std::optional<std::int32_t> value = TryStrToInt(text);
  if (!value) throw EConvertError("'" + text + "' is not a valid integer value");
  return *value;
}

}  // namespace dormil
