/*
 * Checks the conversion of text to a signed 32-bit integer in its two forms: TryStrToInt, which
 * returns an empty optional for text it refuses, and StrToInt, which throws EConvertError. A table
 * of texts and expected results drives the first through a parameterized test, one test per row.
 * The second is checked only for its result and its error message.
 */
#include "convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace dormil {
namespace {

struct ConvertCase {
  const char* text;
  std::optional<std::int32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConvertCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << "[" << c.text << "] -> ";
  if (c.expected) {
    *os << *c.expected;
  } else {
    *os << "no number";
  }
}

// Written as a subtraction because 2147483648 does not fit an int, so negating that literal would
// not be an int expression.
constexpr std::int32_t kMin = -2147483647 - 1;

class TryStrToIntTable : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(TryStrToIntTable, ConvertsOrRefuses) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(TryStrToInt(c.text), c.expected) << "text: [" << c.text << "]";
}

// The sign applies after the digits are read, so the range is lopsided: "$80000000" is refused,
// while "-$80000000" is the minimum. After a hexadecimal prefix "e" is a digit, so "$1e3" is 256 +
// 224 + 3 = 483, while "1e3" is refused. Blanks are allowed in front only.
INSTANTIATE_TEST_SUITE_P(
    Forms, TryStrToIntTable,
    ::testing::Values(
        // Decimal, signs and leading blanks.
        ConvertCase{"0", 0}, ConvertCase{"1", 1}, ConvertCase{"05", 5}, ConvertCase{"+7", 7},
        ConvertCase{"-0", 0}, ConvertCase{" -5", -5}, ConvertCase{"   42", 42},
        ConvertCase{" +$a", 10}, ConvertCase{"00000000002147483647", 2147483647},
        // Hexadecimal prefixes, either letter case in the digits.
        ConvertCase{"$1F", 31}, ConvertCase{"$1f", 31}, ConvertCase{"0x1f", 31},
        ConvertCase{"0X1F", 31}, ConvertCase{"-$10", -16}, ConvertCase{"$1e3", 483},
        ConvertCase{"0x0", 0},
        // Limits of a signed 32-bit integer.
        ConvertCase{"2147483647", 2147483647}, ConvertCase{"2147483648", std::nullopt},
        ConvertCase{"-2147483648", kMin}, ConvertCase{"-2147483649", std::nullopt},
        ConvertCase{"9999999999", std::nullopt},
        ConvertCase{"99999999999999999999999999", std::nullopt},
        ConvertCase{"$7FFFFFFF", 2147483647}, ConvertCase{"$80000000", std::nullopt},
        ConvertCase{"-$80000000", kMin}, ConvertCase{"-0x80000001", std::nullopt},
        ConvertCase{"$FFFFFFFF", std::nullopt},
        // No number at all.
        ConvertCase{"", std::nullopt}, ConvertCase{" ", std::nullopt},
        ConvertCase{"-", std::nullopt}, ConvertCase{"+", std::nullopt},
        ConvertCase{"$", std::nullopt}, ConvertCase{"0x", std::nullopt},
        ConvertCase{"-$", std::nullopt},
        // Something other than the number.
        ConvertCase{"1 ", std::nullopt}, ConvertCase{"1a", std::nullopt},
        ConvertCase{"--1", std::nullopt}, ConvertCase{"+-1", std::nullopt},
        ConvertCase{"- 5", std::nullopt}, ConvertCase{"\t1", std::nullopt},
        ConvertCase{"1.0", std::nullopt}, ConvertCase{"1e3", std::nullopt},
        ConvertCase{"$-1", std::nullopt}, ConvertCase{"0x-1", std::nullopt},
        ConvertCase{"$G", std::nullopt}, ConvertCase{"x1", std::nullopt},
        ConvertCase{"0x0x1", std::nullopt}, ConvertCase{"1$", std::nullopt}));

TEST(StrToInt, ReturnsTheNumber) {
  EXPECT_EQ(StrToInt("60"), 60);
  EXPECT_EQ(StrToInt(" -$1F"), -31);
}

TEST(StrToInt, ErrorQuotesTheOriginalText) {
  for (const std::string text : {"", " ", "1a", " 12 ", "2147483648"}) {
    try {
      StrToInt(text);
      // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
      ADD_FAILURE() << "no error for [" << text << "]";
    } catch (const EConvertError& error) {
      // The message quotes the text untouched, so " 12 " keeps its blanks.
      EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace dormil
