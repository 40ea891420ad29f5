/*
 * Compares, splits and case-folds names byte by byte, with optional regard for Shift-JIS
 * double-byte characters. Lower folds ASCII letters without consulting the locale, and
 * EqualsNoCase builds on it. SamePath runs both paths through SplitPath and compares them part by
 * part, so doubled, leading and trailing separators make no difference.
 */
#include "fake_names.h"

#include <algorithm>

namespace dormil::fake_names {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string text) {
  for (char& c : text) c = Lower(c);
  return text;
}

std::string Hex(std::uint64_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n % 16]);
    n /= 16;
  } while (n != 0);
  return "0x" + out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsShiftJisLead(char c) {
  // Where char is signed, 0x81 would read as a negative number and miss both ranges.
  auto b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool EqualsNoCase(std::string_view a, std::string_view b, bool dbcs) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (dbcs && IsShiftJisLead(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> SplitPath(std::string_view path, bool dbcs) {
  std::vector<std::string_view> parts;
  parts.reserve(static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) + 1);
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A Shift-JIS trail byte can be 0x5C, the code of "\": 0x83 0x5C is one character, so both
    // bytes are stepped over.
    if (dbcs && IsShiftJisLead(path[i]) && i + 1 < path.size()) {
      ++i;
    } else if (IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  if (path.size() > start) parts.push_back(path.substr(start));
  return parts;
}

bool SamePath(const std::string& a, const std::string& b, bool dbcs) {
  std::vector<std::string_view> pa = SplitPath(a, dbcs), pb = SplitPath(b, dbcs);
  if (pa.size() != pb.size()) return false;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    if (!EqualsNoCase(pa[i], pb[i], dbcs)) return false;
  }
  return true;
}

}  // namespace dormil::fake_names
