// A read of one desktop value ("SCRNSAVE.EXE" through ReadScreenSaverPath, or
// "ScreenSaverIsSecure" inside an access of its own) from the in-memory
// Windows, over whatever the value may hold: any type, any size and bytes (no
// terminating zero, 0 bytes, odd counts), a value that grows between the size
// query and the data query, a missing value or key, a key that cannot be
// opened with full access, and failing registry calls. The outcome must be
// exactly what a plain model of the read gives: a string, or one of the
// three registry errors with the value's name; the read writes nothing and
// leaves no key open.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_registry.h"
#include "fuzz_check.h"
#include "screensaver.h"

namespace {

constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr std::uint32_t kRegLink = 6;
constexpr std::uint32_t kRegQword = 11;
constexpr long kErrorKeyDeleted = 1018;

enum class KeyState { kValue, kNoValue, kNoKey, kNoFullAccess };

struct Outcome {
  bool failed = false;
  std::string text;  // the string read, or the error's message
  bool operator==(const Outcome&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool readPath = in.ConsumeBool();
  const std::string name =
      readPath ? dormil::kScreenSaverPathValue : dormil::kScreenSaverSecureValue;
  const auto state = static_cast<KeyState>(in.ConsumeIntegralInRange(0, 3));
  static const std::uint32_t kTypes[] = {
      dormil::kRegSz,      dormil::kRegExpandSz, dormil::kRegBinary, dormil::kRegDword,
      dormil::kRegMultiSz, dormil::kRegNone,     kRegQword,          kRegLink};
  const std::size_t typeIndex = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypes));
  const std::uint32_t type =
      typeIndex < std::size(kTypes) ? kTypes[typeIndex] : in.ConsumeIntegral<std::uint32_t>();
  const std::uint32_t growth =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(1, 64) : 0;
  const bool createFails = in.ConsumeIntegralInRange(0, 7) == 0;
  const int failingQuery = in.ConsumeIntegralInRange(0, 4);  // 1 or 2: that query fails
  static const long kErrors[] = {dormil::kErrorAccessDenied, dormil::kErrorFileNotFound,
                                 dormil::kErrorMoreData, dormil::kErrorInvalidHandle,
                                 kErrorKeyDeleted};
  const long error = kErrors[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kErrors) - 1)];
  const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();

  dormil::FakeRegistry port;
  if (state != KeyState::kNoKey) port.CreateKey(kDesktopKey);
  if (state == KeyState::kValue || state == KeyState::kNoFullAccess) {
    port.SetValue(kDesktopKey, name, type, bytes);
  }
  if (state == KeyState::kNoFullAccess) port.DenyFullAccess(kDesktopKey);
  if (growth != 0) port.GrowValueAfterSizeQuery(kDesktopKey, name, growth);
  if (createFails) port.FailCall("RegCreateKeyExA", 1, error);
  if (failingQuery == 1 || failingQuery == 2)
    port.FailCall("RegQueryValueExA", failingQuery, error);

  // The model.
  Outcome expected;
  const bool open = !createFails && state != KeyState::kNoFullAccess;
  const bool sizeKnown = open && state == KeyState::kValue && failingQuery != 1 && !bytes.empty();
  if (sizeKnown) {
    if (failingQuery == 2 || growth != 0) {
      expected = {true, "Failed to get data for '" + name + "'"};
    } else if (type != dormil::kRegSz && type != dormil::kRegExpandSz) {
      expected = {true, "Invalid data type for '" + name + "'"};
    } else {
      std::string text(bytes.begin(), bytes.end());
      expected.text = text.substr(0, text.find('\0'));
    }
  }

  Outcome got;
  try {
    if (readPath) {
      got.text = dormil::ReadScreenSaverPath(port);
    } else {
      dormil::DesktopKeyAccess access(port);
      got.text = dormil::ReadScreenSaverSecure(access);
    }
  } catch (const dormil::ERegistryException& e) {
    got = {true, e.what()};
  } catch (...) {
    FUZZ_CHECK(!"nothing but a registry error may leave a read");
  }

  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(port.OpenKeyCount() == 0);
  FUZZ_CHECK(port.CallsTo("RegSetValueExA").empty());
  return 0;
}
