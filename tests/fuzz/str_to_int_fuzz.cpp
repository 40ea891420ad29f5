// The text-to-integer conversion of the timeout field against a plain
// reference: StrToInt accepts exactly the texts the reference accepts, with
// the same value, and otherwise raises EConvertError whose text is exactly
// "'<text>' is not a valid integer value" (what() gives it up to its first
// zero byte). TryStrToInt agrees with both.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "convert.h"
#include "fuzz_check.h"
#include "reference_str_to_int.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> expected = fuzz::ReferenceStrToInt(text);

  const std::optional<std::int32_t> tried = dormil::TryStrToInt(text);
  FUZZ_CHECK(tried.has_value() == expected.has_value());
  if (tried) FUZZ_CHECK(*tried == *expected);

  try {
    const std::int32_t value = dormil::StrToInt(text);
    FUZZ_CHECK(expected.has_value() && value == *expected);
  } catch (const dormil::EConvertError& error) {
    FUZZ_CHECK(!expected.has_value());
    FUZZ_CHECK(error.Message() == "'" + text + "' is not a valid integer value");
    FUZZ_CHECK(error.Message().c_str() == std::string(error.what()));
  }
  return 0;
}
