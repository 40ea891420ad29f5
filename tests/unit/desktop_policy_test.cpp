// Reading an organisation's screensaver policy: the value types that tools
// write, and what must set nothing.
#include "desktop_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "port.h"

namespace dormil {
namespace {

// Builds the four bytes of a REG_DWORD, lowest byte first: 1200 is 0x4B0 and becomes B0 04 00 00.
std::string Dword(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Registry text is normally stored with its closing zero, so the zero is part of the bytes here.
std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

// An empty optional means the value sets nothing, which differs from a policy of 0 seconds.
struct NumberCase {
  const char* name;
  std::uint32_t type;
  std::string bytes;
  std::optional<std::uint32_t> seconds;
};

TEST(DesktopPolicy, NumbersAreReadFromTextAndDword) {
  // The type decides how the bytes are read: the binary row holds the same bytes as a valid dword
  // of 600 and is still refused. Text must be plain decimal digits, with blanks around them
  // allowed, and must fit 32 bits.
  const NumberCase cases[] = {
      {"text", kRegSz, Sz("600"), 600},
      {"text without its zero", kRegSz, "900", 900},
      {"expandable text", kRegExpandSz, Sz("60"), 60},
      {"blanks around", kRegSz, Sz(" 300 "), 300},
      {"dword", kRegDword, Dword(1200), 1200},
      {"dword zero", kRegDword, Dword(0), 0},
      {"largest dword", kRegDword, Dword(0xFFFFFFFFu), 0xFFFFFFFFu},
      {"largest text", kRegSz, Sz("4294967295"), 0xFFFFFFFFu},
      {"text beyond 32 bits", kRegSz, Sz("4294967296"), std::nullopt},
      {"empty text", kRegSz, Sz(""), std::nullopt},
      {"no bytes", kRegSz, "", std::nullopt},
      {"not a number", kRegSz, Sz("ten"), std::nullopt},
      {"signed", kRegSz, Sz("-60"), std::nullopt},
      {"hexadecimal", kRegSz, Sz("0x10"), std::nullopt},
      {"short dword", kRegDword, std::string(3, '\0'), std::nullopt},
      {"binary", kRegBinary, Dword(600), std::nullopt},
      {"multi-string", kRegMultiSz, Sz("600") + '\0', std::nullopt},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(PolicySeconds(c.type, c.bytes), c.seconds) << c.name;
  }
}

// Three results are told apart: on, off, and no usable value. "yes" is not a number, so it gives
// the third and not false.
TEST(DesktopPolicy, FlagsAreNonzeroNumbers) {
  EXPECT_EQ(PolicyFlag(kRegSz, Sz("1")), true);
  EXPECT_EQ(PolicyFlag(kRegSz, Sz("0")), false);
  EXPECT_EQ(PolicyFlag(kRegDword, Dword(1)), true);
  EXPECT_EQ(PolicyFlag(kRegDword, Dword(0)), false);
  EXPECT_EQ(PolicyFlag(kRegSz, Sz("yes")), std::nullopt);
  EXPECT_EQ(PolicyFlag(kRegBinary, "\1"), std::nullopt);
}

TEST(DesktopPolicy, PathsAreTextUpToTheFirstZero) {
  EXPECT_EQ(PolicyPath(kRegSz, Sz("C:\\Windows\\system32\\scrnsave.scr")),
            "C:\\Windows\\system32\\scrnsave.scr");
  EXPECT_EQ(PolicyPath(kRegExpandSz, Sz("%SystemRoot%\\a.scr")), "%SystemRoot%\\a.scr");
  // The length of 10 keeps the inner zero and the four bytes after it, which the reader must cut
  // off.
  EXPECT_EQ(PolicyPath(kRegSz, std::string("a.scr\0junk", 10)), "a.scr");
  // An empty policy path is a policy all the same: no screensaver.
  EXPECT_EQ(PolicyPath(kRegSz, Sz("")), "");
  EXPECT_EQ(PolicyPath(kRegDword, Dword(1)), std::nullopt);
}

// Whole minutes stand alone, and a remainder follows as two-digit seconds: 65 gives "1:05". The
// largest value is 71582788 * 60 + 15, which shows that nothing overflows on the way.
TEST(DesktopPolicy, MinutesTextNeverRoundsAwayAPartMinute) {
  const struct {
    std::uint32_t seconds;
    const char* text;
  } cases[] = {
      {600, "10"},   {60, "1"},    {3600, "60"},
      {7200, "120"}, {90, "1:30"}, {30, "0:30"},
      {65, "1:05"},  {0, "0"},     {4294967295u, "71582788:15"},
  };
  for (const auto& c : cases) EXPECT_EQ(MinutesText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace dormil
