// Prints how long FileMask takes per directory entry, for a walk's worth of
// entries (150,000, shaped like a Windows directory: mostly 8.3-less long
// names with short names, 1% screensavers), next to the plain reference
// matcher the in-memory port uses. Figures, not a test. A sanitised native
// build runs several times slower than a release build.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "file_mask.h"
#include "lead_bytes.h"
#include "port.h"
#include "reference_mask.h"

namespace {

std::vector<dormil::FindData> MakeEntries(int count) {
  static const char* const kExtensions[] = {".dll", ".exe", ".mui", ".manifest", ".cat",
                                            ".inf", ".sys", ".xml", ".png",      ".scrx"};
  std::vector<dormil::FindData> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    dormil::FindData entry;
    if (i % 100 == 7) {
      entry.name = "saver" + std::to_string(i) + ".scr";
      entry.shortName = entry.name.size() > 12 ? "SAVER~1.SCR" : "";
    } else {
      entry.name = "Microsoft-Windows-Component-" + std::to_string(i) + kExtensions[i % 10];
      entry.shortName = "MICROS~" + std::to_string(i % 9 + 1) + ".DLL";
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

template <typename Match>
void Time(const char* label, const std::vector<dormil::FindData>& entries, Match match) {
  constexpr int kRounds = 5;
  double best = 1e300;
  std::size_t matched = 0;
  for (int round = 0; round < kRounds; ++round) {
    matched = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const dormil::FindData& entry : entries) matched += match(entry) ? 1 : 0;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  std::printf("%-34s %8.2f ms per %zu entries, %7.1f ns per entry, %zu matched (best of %d)\n",
              label, best, entries.size(), best * 1e6 / static_cast<double>(entries.size()),
              matched, kRounds);
}

}  // namespace

int main() {
  const std::vector<dormil::FindData> entries = MakeEntries(150000);
  const dormil::LeadByteTable lead;
  for (const char* mask : {"*.scr", "*", "?.sc?", "a*b*c*.s*"}) {
    const dormil::FileMask fileMask(mask, lead);
    const std::string m = mask;
    Time(("FileMask " + m).c_str(), entries,
         [&](const dormil::FindData& entry) { return fileMask.Matches(entry); });
    Time(("ReferenceMaskMatches " + m).c_str(), entries, [&](const dormil::FindData& entry) {
      return dormil::ReferenceMaskMatches(m, entry.name, lead) ||
             (!entry.shortName.empty() && dormil::ReferenceMaskMatches(m, entry.shortName, lead));
    });
  }
  return 0;
}
