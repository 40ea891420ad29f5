// The tray tip rule: at most 63 bytes, never half a double-byte character.
#include "tray_tip.h"

#include <gtest/gtest.h>

#include <string>

namespace dormil::shell {
namespace {

// A code page where 0x81..0x9F are lead bytes (as in Shift-JIS).
bool LeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0x9F; }

struct TipCase {
  const char* what;
  std::string hint;
  std::string expected;
};

TEST(TrayTipTest, CutsLongHintsAtWholeCharacters) {
  const std::string a62(62, 'a');
  const std::string a63(63, 'a');
  const std::string pair = "\x82\xA0";  // one double-byte character
  const TipCase cases[] = {
      {"empty", "", ""},
      {"the system's own tip", "Right click to enable screensaver",
       "Right click to enable screensaver"},
      {"exactly 63 bytes", a63, a63},
      {"64 bytes lose the last", a63 + "b", a63},
      {"far too long", std::string(200, 'x'), std::string(63, 'x')},
      {"a pair at bytes 62-63 would be split: cut before it", a62 + pair, a62},
      {"a pair ending at byte 63 fits", std::string(61, 'a') + pair + "zz",
       std::string(61, 'a') + pair},
      {"single-byte text with high bytes that lead nothing", std::string(70, '\xE9'),
       std::string(63, '\xE9')},
      {"a lone lead byte at the end counts as one", "abc\x82", "abc\x82"},
  };
  for (const TipCase& c : cases) {
    EXPECT_EQ(TruncateTrayTip(c.hint, LeadByte), c.expected) << c.what;
    EXPECT_LE(TruncateTrayTip(c.hint, LeadByte).size(), kTrayTipMaxBytes) << c.what;
  }
}

}  // namespace
}  // namespace dormil::shell
