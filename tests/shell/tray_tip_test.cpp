// The tray tip rule: at most 127 bytes, never half a double-byte character.
#include "tray_tip.h"

#include <gtest/gtest.h>

#include <string>

namespace dormil::shell {
namespace {

// A code page where 0x81..0x9F are lead bytes (as in Shift-JIS).
bool LeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0x9F; }

// The label in what is only printed when a check fails; expected must match byte for byte.
struct TipCase {
  const char* what;
  std::string hint;
  std::string expected;
};

TEST(TrayTipTest, CutsLongHintsAtWholeCharacters) {
  // Followed by a pair, a126 makes 128 bytes: a cut at 127 would keep 0x82 without 0xA0, so 126
  // bytes are expected.
  const std::string a126(126, 'a');
  const std::string a127(127, 'a');
  // 0x82 is in LeadByte's range and 0xA0 is not, so the second byte can only pass as a trail byte.
  const std::string pair = "\x82\xA0";  // one double-byte character
  // 0xE9 is outside LeadByte's range, so 140 of them are cut at exactly 127.
  const TipCase cases[] = {
      {"empty", "", ""},
      {"the system's own tip", "Right click to enable screensaver",
       "Right click to enable screensaver"},
      {"exactly 127 bytes", a127, a127},
      {"128 bytes lose the last", a127 + "b", a127},
      {"far too long", std::string(300, 'x'), std::string(127, 'x')},
      {"a pair at bytes 126-127 would be split: cut before it", a126 + pair, a126},
      {"a pair ending at byte 127 fits", std::string(125, 'a') + pair + "zz",
       std::string(125, 'a') + pair},
      {"single-byte text with high bytes that lead nothing", std::string(140, '\xE9'),
       std::string(127, '\xE9')},
      {"a pause's tip with what the hold keeps on, whole",
       "Screensaver paused until 17:30 (25 min left); the screen stays on",
       "Screensaver paused until 17:30 (25 min left); the screen stays on"},
      {"a lone lead byte at the end counts as one", "abc\x82", "abc\x82"},
  };
  for (const TipCase& c : cases) {
    EXPECT_EQ(TruncateTrayTip(c.hint, LeadByte), c.expected) << c.what;
    // The table uses a literal 127; this ties its results to kTrayTipMaxBytes and fails if that
    // drops below 127.
    EXPECT_LE(TruncateTrayTip(c.hint, LeadByte).size(), kTrayTipMaxBytes) << c.what;
  }
}

}  // namespace
}  // namespace dormil::shell
