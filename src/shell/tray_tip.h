// The tip text the notification area is given: at most 63 bytes. A longer
// hint is cut at the last whole character that fits, so that a double-byte
// character of the ANSI code page is never split. Portable: the lead-byte
// test comes from the caller (IsDBCSLeadByte on Windows).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dormil::shell {

inline constexpr std::size_t kTrayTipMaxBytes = 63;

template <typename IsLeadByte>
std::string TruncateTrayTip(std::string_view hint, IsLeadByte isLeadByte) {
  std::size_t end = 0;
  while (end < hint.size()) {
    const std::size_t width =
        isLeadByte(static_cast<unsigned char>(hint[end])) && end + 1 < hint.size() ? 2 : 1;
    if (end + width > kTrayTipMaxBytes) break;
    end += width;
  }
  return std::string(hint.substr(0, end));
}

}  // namespace dormil::shell
