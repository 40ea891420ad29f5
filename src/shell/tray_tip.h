// The tip text the notification area is given: at most 127 bytes, what
// NOTIFYICONDATA's szTip holds from shell version 5 on (and the texts of a
// notification, at most what their fields hold). A longer
// hint is cut at the last whole character that fits, so that a double-byte
// character of the ANSI code page is never split. Portable: the lead-byte
// test comes from the caller (IsDBCSLeadByte on Windows).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dormil::shell {

inline constexpr std::size_t kTrayTipMaxBytes = 127;

// The first whole characters of `text` that fit in `maxBytes`.
template <typename IsLeadByte>
std::string TruncateTrayText(std::string_view text, std::size_t maxBytes, IsLeadByte isLeadByte) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t width =
        isLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return std::string(text.substr(0, end));
}

template <typename IsLeadByte>
std::string TruncateTrayTip(std::string_view hint, IsLeadByte isLeadByte) {
  return TruncateTrayText(hint, kTrayTipMaxBytes, isLeadByte);
}

}  // namespace dormil::shell
