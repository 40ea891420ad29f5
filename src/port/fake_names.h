// How the in-memory Windows compares and splits names: per character of the
// code page, ASCII letters case-insensitively, as Windows does for paths,
// registry keys and values, and class names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dormil {

// The ANSI code pages the in-memory Windows knows.
enum class FakeCodePage {
  kSingleByte,  // no lead bytes (Western code pages); the default
  kShiftJis,    // lead bytes 0x81-0x9F and 0xE0-0xFC
  kUtf8,        // 65001: no lead bytes; lengths count UTF-16 units
};

namespace fake_names {

char Lower(char c);
std::string LowerCase(std::string text);
bool IsSeparator(char c);
bool IsShiftJisLead(char c);
// Names compare as on Windows, character by character: ASCII letters
// case-insensitively, a double-byte character (dbcs: Shift-JIS) byte for byte,
// its trail byte never taken for a letter.
bool EqualsNoCase(std::string_view a, std::string_view b, bool dbcs);
// Splits on "\" and "/", dropping empty parts. With dbcs set, the byte after
// a lead byte belongs to its character and never splits. The parts view the
// path, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path, bool dbcs = false);
// Whether two key paths name the same key.
bool SamePath(const std::string& a, const std::string& b, bool dbcs);
// "0x" and lower-case hex digits, as the call logs show handles and flags.
std::string Hex(std::uint64_t n);

}  // namespace fake_names
}  // namespace dormil
