/*
 * Checks single keystrokes and whole texts independently, keeping no state.
 */
#include "number_edit.h"

#include <string_view>

#include "convert.h"

namespace dormil {

bool NumberEditAcceptsChar(char c) { return (c >= '0' && c <= '9') || c == '\b'; }

bool NumberEditAcceptsText(std::string_view text) {
  // Empty text short-circuits, so the conversion never sees it.
  return text.empty() || TryStrToInt(text).has_value();
}

}  // namespace dormil
