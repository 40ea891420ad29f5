// The lead bytes of the ANSI code page, taken once from the port, so that
// code running on any thread can tell the bytes of a double-byte character
// apart without calling Windows for every byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "file_system.h"

namespace dormil {

class LeadByteTable {
 public:
  LeadByteTable() = default;  // a single-byte code page: no lead bytes
  static LeadByteTable FromPort(FileSystem& port) {
    LeadByteTable table;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {  // ASCII is never a lead byte
      table.lead_[byte] = port.IsDBCSLeadByte(static_cast<std::uint8_t>(byte));
    }
    table.utf8_ = port.GetACP() == kCodePageUtf8;
    return table;
  }

  bool IsLead(std::uint8_t byte) const { return lead_[byte]; }
  bool IsLead(char byte) const { return lead_[static_cast<std::uint8_t>(byte)]; }

  // The length of text in UTF-16 units, as the file functions count it once
  // they have converted it: one per character of a single- or double-byte
  // code page; under UTF-8 one per sequence, two beyond the BMP (a byte that
  // starts no valid sequence counts as one).
  std::size_t Utf16Length(std::string_view text) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++count) {
      const auto byte = static_cast<std::uint8_t>(text[i]);
      if (utf8_) {
        if (byte >= 0x80 && byte < 0xC0) --count;  // a continuation byte
        if (byte >= 0xF0) ++count;                 // a surrogate pair
      } else if (lead_[byte] && i + 1 < text.size()) {
        ++i;
      }
    }
    return count;
  }

 private:
  std::array<bool, 256> lead_{};
  bool utf8_ = false;
};

}  // namespace dormil
