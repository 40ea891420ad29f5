// The fast screensaver walk over a fuzz-built tree in the in-memory Windows:
// directories, files whose long or 8.3 name matches "*.scr" or not, names
// starting with ".", and directory links to anywhere in the tree (loops
// included) or to nowhere. The walk must end, list no path twice, and give
// exactly the list of the two-search reference walk, with one reader thread
// and, for one input in sixteen (starting threads costs more than the rest),
// also with two.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "discovery.h"
#include "fake_file_system.h"
#include "fuzz_check.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kDirectoryNames[] = {"sys",      "System32", "a", ".git",
                                                "Deep Dir", "x.scr",    "b"};
  static const char* const kFileNames[] = {"a.scr",         "LOGON.SCR", "x.scrx",
                                           "long name.scr", "c.txt",     ".dot.scr",
                                           "scr",           "y.scr.bak", "Z.Scr"};
  FuzzedDataProvider in(data, size);
  // Chosen by a hash of the whole input, so that the fuzzer cannot steer
  // most inputs into the costly case, and a finding replays alike.
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  const bool alsoTwoThreads = hash % 16 == 0;
  dormil::FakeFileSystem port;
  port.KeepCallLog(false);
  const std::string root = "C:\\windows";
  port.AddDirectory(root);
  std::vector<std::string> directories = {root};
  std::set<std::string> taken = {Lower(root)};
  const int operations = in.ConsumeIntegralInRange(0, 40);
  for (int i = 0; i < operations && in.remaining_bytes() > 0; ++i) {
    const std::string& parent =
        directories[in.ConsumeIntegralInRange<std::size_t>(0, directories.size() - 1)];
    const int kind = in.ConsumeIntegralInRange(0, 3);
    const std::string name =
        kind == 1 ? kFileNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFileNames) - 1)]
                  : kDirectoryNames[in.ConsumeIntegralInRange<std::size_t>(
                        0, std::size(kDirectoryNames) - 1)];
    const std::string path = parent + "\\" + name;
    if (!taken.insert(Lower(path)).second) continue;
    if (kind == 0) {
      port.AddDirectory(path);
      directories.push_back(path);
    } else if (kind == 1) {
      port.AddFile(path);
    } else if (kind == 2) {  // a link to a directory of the tree: a loop when it is an ancestor
      port.AddDirectoryLink(
          path, directories[in.ConsumeIntegralInRange<std::size_t>(0, directories.size() - 1)]);
    } else {
      port.AddDirectoryLink(path, in.ConsumeBool() ? "C:\\nowhere" : "C:\\windows\\sys");
    }
  }
  const std::string pattern = root + "\\*.scr";

  std::vector<std::string> reference;
  dormil::FindScreenSavers(port, pattern, true,
                           [&reference](const std::string& path) { reference.push_back(path); });

  for (unsigned threads : {1u, 2u}) {
    if (threads == 2 && !alsoTwoThreads) break;
    dormil::WalkOptions options;
    options.threads = threads;
    options.batchSize = in.ConsumeIntegralInRange<std::size_t>(1, 8);
    std::vector<std::string> found;
    const bool complete =
        dormil::WalkScreenSavers(port, pattern, true, options, std::stop_token(),
                                 [&found](std::vector<std::string>&& batch) {
                                   found.insert(found.end(), batch.begin(), batch.end());
                                 });
    FUZZ_CHECK(complete);
    FUZZ_CHECK(std::set<std::string>(found.begin(), found.end()).size() == found.size());
    FUZZ_CHECK(found == reference);
  }
  FUZZ_CHECK(port.OpenFindCount() == 0);
  return 0;
}
