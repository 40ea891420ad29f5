// The rule of the numeric timeout field: what it lets the keyboard type and
// which texts it keeps.
#pragma once

#include <string_view>

namespace dormil {

// Characters that reach the field from the keyboard: digits and Backspace
// (0x08) are taken, every other character is discarded.
bool NumberEditAcceptsChar(char c);
// A text the field may hold: empty, or one the conversion accepts.
bool NumberEditAcceptsText(std::string_view text);

}  // namespace dormil
