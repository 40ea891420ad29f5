// The lead bytes of the ANSI code page, taken once from the port, so that
// code running on any thread can tell the bytes of a double-byte character
// apart without calling Windows for every byte.
#pragma once

#include <array>
#include <cstdint>

#include "port.h"

namespace dormil {

class LeadByteTable {
 public:
  LeadByteTable() = default;  // a single-byte code page: no lead bytes
  static LeadByteTable FromPort(WinPort& port) {
    LeadByteTable table;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {  // ASCII is never a lead byte
      table.lead_[byte] = port.IsDBCSLeadByte(static_cast<std::uint8_t>(byte));
    }
    return table;
  }

  bool IsLead(std::uint8_t byte) const { return lead_[byte]; }
  bool IsLead(char byte) const { return lead_[static_cast<std::uint8_t>(byte)]; }

 private:
  std::array<bool, 256> lead_{};
};

}  // namespace dormil
