// The numeric timeout field's rule. The input is both a text and a run of
// keystrokes:
// - the keyboard rule takes exactly the digits and Backspace;
// - the field keeps exactly the texts that are empty or that the reference
//   conversion accepts;
// - typing the input's bytes into a field that starts with "1" (each taken
//   byte appended, Backspace removing the last character, a change undone when
//   the rule refuses the text) only ever leaves nothing or digits whose value
//   is at most 2147483647, and undoes a digit exactly when it would carry the
//   value beyond that.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "number_edit.h"
#include "reference_str_to_int.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, leading zeros allowed, value at most 2147483647.
bool TypedDigitsFit(const std::string& text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) return true;  // all zeros
  const std::string significant = text.substr(first);
  return significant.size() < 10 || (significant.size() == 10 && significant <= "2147483647");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  FUZZ_CHECK(dormil::NumberEditAcceptsText(input) ==
             (input.empty() || fuzz::ReferenceStrToInt(input).has_value()));

  std::string field = "1";
  for (const char c : input) {
    const bool taken = dormil::NumberEditAcceptsChar(c);
    FUZZ_CHECK(taken == (IsDigit(c) || c == '\b'));
    if (!taken) continue;
    std::string changed = field;
    if (c == '\b') {
      if (!changed.empty()) changed.pop_back();
    } else {
      changed += c;
    }
    const bool kept = dormil::NumberEditAcceptsText(changed);
    FUZZ_CHECK(kept == (changed.empty() || TypedDigitsFit(changed)));
    if (kept) field = changed;
    FUZZ_CHECK(field.empty() || TypedDigitsFit(field));
  }
  return 0;
}
