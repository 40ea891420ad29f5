// The command line's verbs and their WM_COPYDATA payload. The input's first
// byte chooses what the rest is:
// - even: a command line. Parsing never fails silently (a verb, or an error
//   whose sentence names the word at fault); a forwarded verb's canonical
//   text decodes to the same verb, and parses again to it.
// - odd: a WM_COPYDATA payload (its bit 1 chooses our tag or another). The
//   decoder takes it only when it is exactly a forwarded verb's canonical
//   text under our tag, at most 512 bytes with one zero byte at its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command_verbs.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if ((mode & 1) == 0) {
    const dormil::ParsedCommandLine parsed = dormil::ParseCommandLine(rest);
    if (!parsed.verb) {
      FUZZ_CHECK(!parsed.error.message.empty());
      FUZZ_CHECK(parsed.error.message.find(parsed.error.argument) != std::string::npos);
      return 0;
    }
    FUZZ_CHECK(parsed.verb->quiet == parsed.quiet);
    const std::string payload = dormil::EncodeVerb(*parsed.verb);
    if (!dormil::IsForwardedVerb(parsed.verb->kind)) {
      FUZZ_CHECK(payload.empty());
      return 0;
    }
    FUZZ_CHECK(payload.size() <= dormil::kLongestVerbPayload);
    const auto decoded = dormil::DecodeVerb(dormil::kVerbCopyDataTag, payload);
    FUZZ_CHECK(decoded.has_value());
    dormil::CommandVerb sent = *parsed.verb;
    sent.quiet = false;
    FUZZ_CHECK(*decoded == sent);
    return 0;
  }

  const std::uintptr_t tag = (mode & 2) == 0 ? dormil::kVerbCopyDataTag : 0x44524D57u;
  const auto decoded = dormil::DecodeVerb(tag, rest);
  if (!decoded) return 0;
  FUZZ_CHECK(tag == dormil::kVerbCopyDataTag);
  FUZZ_CHECK(!rest.empty() && rest.size() <= dormil::kLongestVerbPayload);
  FUZZ_CHECK(rest.find('\0') == rest.size() - 1);
  FUZZ_CHECK(dormil::IsForwardedVerb(decoded->kind) && !decoded->quiet);
  FUZZ_CHECK(dormil::EncodeVerb(*decoded) == rest);
  const dormil::ParsedCommandLine again =
      dormil::ParseCommandLine(std::string_view(rest).substr(0, rest.size() - 1));
  FUZZ_CHECK(again.verb.has_value() && *again.verb == *decoded);
  return 0;
}
