// The text-to-integer conversion the window uses for the timeout field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace dormil {

// Raised by StrToInt; message "'%s' is not a valid integer value".
class EConvertError : public Error {
 public:
  using Error::Error;
};

// Accepted forms: leading blanks, an optional sign, then decimal digits or a
// hexadecimal number with the prefix "$", "0x" or "0X"; nothing may follow.
// The value must fit a signed 32-bit integer. Empty text is no number.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
std::int32_t StrToInt(const std::string& text);  // throws EConvertError

}  // namespace dormil
