#include "number_edit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dormil {
namespace {

TEST(NumberEditKeyboard, TakesDigitsAndBackspaceOnly) {
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(NumberEditAcceptsChar(c)) << c;
  EXPECT_TRUE(NumberEditAcceptsChar('\b'));

  // Neighbours of the digits, signs, blanks, hexadecimal letters, and the
  // control characters that Ctrl+C/V/X/Z, Enter, Tab, Escape and Delete send.
  const std::string refused = std::string("/:aAfFxX$+- .") + '\x03' + '\x16' + '\x18' + '\x1a' +
                              '\r' + '\t' + '\x1b' + '\x7f' + '\0' + '\xb9';
  for (char c : refused) {
    EXPECT_FALSE(NumberEditAcceptsChar(c)) << "char code " << static_cast<int>(c);
  }
}

struct TextCase {
  const char* text;
  bool kept;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << "[" << c.text << "] " << (c.kept ? "kept" : "undone");
}

class NumberEditText : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberEditText, KeepsEmptyOrConvertibleText) {
  EXPECT_EQ(NumberEditAcceptsText(GetParam().text), GetParam().kept)
      << "text: [" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberEditText,
    ::testing::Values(TextCase{"", true}, TextCase{"1", true}, TextCase{"05", true},
                      TextCase{"999999999", true},    // nine nines
                      TextCase{"2147483647", true},   // the largest typed value
                      TextCase{"9999999999", false},  // ten nines: undone
                      TextCase{"2147483648", false},  // one digit too far
                      TextCase{"1a", false},          // a letter
                      TextCase{" -5", true},          // pasted forms the conversion takes
                      TextCase{"$1F", true}, TextCase{"0x1f", true}, TextCase{" ", false},
                      TextCase{"-", false}, TextCase{"1 ", false}));

}  // namespace
}  // namespace dormil
