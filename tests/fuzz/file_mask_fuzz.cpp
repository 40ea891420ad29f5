// The in-process file mask against the plain recursive reference matcher,
// under code page 932 or a single-byte code page (the input's first byte
// chooses): for any mask and name, FileMask::MatchesName agrees with
// ReferenceMaskMatches, and FileMask::Matches of an entry is exactly "the long
// name matches, or the short name does when there is one".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fake_file_system.h"
#include "file_mask.h"
#include "fuzz_check.h"
#include "lead_bytes.h"
#include "port.h"
#include "reference_mask.h"

namespace {

const dormil::LeadByteTable& Table(bool dbcs) {
  static const dormil::LeadByteTable tables[2] = {
      dormil::LeadByteTable(), [] {
        dormil::FakeFileSystem port;
        port.SetCodePage(dormil::FakeFileSystem::CodePage::kShiftJis);
        return dormil::LeadByteTable::FromPort(port);
      }()};
  return tables[dbcs ? 1 : 0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const dormil::LeadByteTable& lead = Table(in.ConsumeBool());
  // Up to the longest mask a search pattern can hold; longer ones match
  // nothing by rule (a unit test holds that), where the reference has no
  // such limit.
  const std::string mask = in.ConsumeRandomLengthString(dormil::kMaxFindPatternLength);
  const std::string shortName = in.ConsumeRandomLengthString(16);
  const std::string name = in.ConsumeRemainingBytesAsString();

  const dormil::FileMask fileMask(mask, lead);
  const bool longMatches = fileMask.MatchesName(name);
  FUZZ_CHECK(longMatches == dormil::ReferenceMaskMatches(mask, name, lead));
  const bool shortMatches = !shortName.empty() && fileMask.MatchesName(shortName);
  if (!shortName.empty()) {
    FUZZ_CHECK(shortMatches == dormil::ReferenceMaskMatches(mask, shortName, lead));
  }
  dormil::FindData entry;
  entry.name = name;
  entry.shortName = shortName;
  FUZZ_CHECK(fileMask.Matches(entry) == (longMatches || shortMatches));
  return 0;
}
