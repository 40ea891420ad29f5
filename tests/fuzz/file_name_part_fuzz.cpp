// The file-name part and the directory part of a path, in the in-memory
// Windows with the lead bytes of code page 932 (Shift-JIS) or of a
// single-byte code page (the input's first byte chooses). The rest of the
// input is the path. Checked against a reference that first cuts the text
// into characters:
// - the directory part and the file-name part put together give the path;
// - the directory part ends just after the last character that is "\" or
//   ":" (a "\" that is the second byte of a double-byte character does not
//   count), and is empty when there is none;
// - the cut never falls inside a double-byte character;
// - the lead-byte table taken from the port agrees with code page 932.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_file_system.h"
#include "fuzz_check.h"
#include "lead_bytes.h"
#include "path_parts.h"

namespace {

// Code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC.
bool IsLead932(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Where each character starts; a lead byte with no byte after it stands alone.
std::vector<std::size_t> CharacterStarts(std::string_view text, bool dbcs) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const bool pair = dbcs && IsLead932(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size();
    i += pair ? 2 : 1;
  }
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool dbcs = (data[0] & 1) != 0;
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);

  // One in-memory Windows per code page, made once; its call log is emptied
  // for every input.
  static dormil::FakeFileSystem* const ports = [] {
    static dormil::FakeFileSystem both[2];
    both[1].SetCodePage(dormil::FakeFileSystem::CodePage::kShiftJis);
    for (int i = 0; i < 2; ++i) {
      const dormil::LeadByteTable table = dormil::LeadByteTable::FromPort(both[i]);
      for (unsigned byte = 0; byte < 256; ++byte) {
        FUZZ_CHECK(table.IsLead(static_cast<std::uint8_t>(byte)) ==
                   (i == 1 && IsLead932(static_cast<std::uint8_t>(byte))));
      }
    }
    return both;
  }();
  dormil::FakeFileSystem& port = ports[dbcs ? 1 : 0];
  port.ClearCalls();

  const std::vector<std::size_t> starts = CharacterStarts(path, dbcs);
  std::size_t expected = 0;
  for (std::size_t start : starts) {
    const bool single =
        start + 1 == path.size() || !dbcs || !IsLead932(static_cast<std::uint8_t>(path[start]));
    if (single && (path[start] == '\\' || path[start] == ':')) expected = start + 1;
  }

  const std::size_t directory = dormil::DirectoryPartLength(port, path);
  const std::string name = dormil::FileNamePart(port, path);
  FUZZ_CHECK(directory == expected);
  FUZZ_CHECK(path.substr(0, directory) + name == path);
  const bool onBoundary = directory == path.size() ||
                          std::find(starts.begin(), starts.end(), directory) != starts.end();
  FUZZ_CHECK(onBoundary);

  return 0;
}
