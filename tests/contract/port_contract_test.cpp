// The contract of the port: what the in-memory port and the real Windows must
// both do for the calls Dormil makes. Every test runs against each port this
// build has (the in-memory one natively; the real one in a Windows build, under
// Wine when cross-built), through a harness that builds the same trees and
// scratch keys on either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "discovery.h"
#include "file_mask.h"
#include "hostile_desktop_values.h"
#include "lead_bytes.h"
#include "port.h"
#include "port_harness.h"
#include "saver_file_info.h"
#include "screensaver.h"
#include "single_instance.h"

namespace dormil::contract {
namespace {

constexpr std::uint32_t kDispositionCreated = 1;
constexpr std::uint32_t kDispositionOpened = 2;
constexpr std::size_t kMaxPath = 260;
// Attribute bits a listing is compared on (the rest, such as "not content
// indexed", differ between file systems).
constexpr std::uint32_t kComparedAttributes =
    kFileAttributeReadOnly | kFileAttributeHidden | kFileAttributeSystem | kFileAttributeDirectory;

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// Closes a key of the port at the end of a scope.
class PortKey {
 public:
  explicit PortKey(WinPort& port) : port_(port) {}
  ~PortKey() {
    if (key_ != 0) port_.RegCloseKey(key_);
  }
  PortKey(const PortKey&) = delete;
  PortKey& operator=(const PortKey&) = delete;
  KeyHandle* out() { return &key_; }
  KeyHandle get() const { return key_; }

 private:
  WinPort& port_;
  KeyHandle key_ = 0;
};

struct Entry {
  std::string name;
  std::uint32_t attributes;
  bool operator<(const Entry& other) const { return name < other.name; }
  bool operator==(const Entry& other) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.name << "(0x" << std::hex << entry.attributes << std::dec << ")";
}

}  // namespace

void PrintTo(const HarnessFactory& factory, std::ostream* out) { *out << factory.name; }

namespace {

class PortContract : public ::testing::TestWithParam<HarnessFactory> {
 protected:
  void SetUp() override { harness_ = GetParam().make(); }
  void TearDown() override {
    if (auto open = harness_->OpenFindCount()) {
      EXPECT_EQ(*open, 0) << "find handles left open";
    }
    harness_.reset();
  }

  WinPort& port() { return harness_->port(); }
  PortHarness& harness() { return *harness_; }

  // Every entry one search returns, in its order, with the compared bits;
  // the search is closed.
  std::vector<Entry> List(const std::string& pattern) {
    std::vector<Entry> entries;
    FindData data;
    const FindHandle search = port().FindFirstFileA(pattern, &data);
    if (search == 0) return entries;
    do {
      entries.push_back({data.name, data.attributes & kComparedAttributes});
    } while (port().FindNextFileA(search, &data));
    EXPECT_NE(port().FindClose(search), 0);
    return entries;
  }

  // Every entry one search returns, whole (short name included); closed.
  std::vector<FindData> ListData(const std::string& pattern) {
    std::vector<FindData> entries;
    FindData data;
    const FindHandle search = port().FindFirstFileA(pattern, &data);
    if (search == 0) return entries;
    do {
      entries.push_back(data);
    } while (port().FindNextFileA(search, &data));
    EXPECT_NE(port().FindClose(search), 0);
    return entries;
  }

  // The names, sorted, of one search.
  std::vector<std::string> ListedNames(const std::string& pattern) {
    std::vector<std::string> names;
    for (const FindData& entry : ListData(pattern)) names.push_back(entry.name);
    return Sorted(names);
  }

  // The reference walk's result; the fast walk, on one thread and on
  // several, must give exactly the same list on the same tree.
  std::vector<std::string> Walk(const std::string& pattern, bool recurse = true) {
    std::vector<std::string> found;
    FindScreenSavers(port(), pattern, recurse,
                     [&found](const std::string& path) { found.push_back(path); });
    for (unsigned threads : {1u, 4u}) {
      std::vector<std::string> fast;
      const bool complete = WalkScreenSavers(port(), pattern, recurse, WalkOptions{threads, 16}, {},
                                             [&fast](std::vector<std::string>&& paths) {
                                               fast.insert(fast.end(), paths.begin(), paths.end());
                                             });
      EXPECT_TRUE(complete);
      EXPECT_EQ(fast, found) << "fast walk on " << threads << " threads";
    }
    return found;
  }

  // Files must come out exactly in this order where the port lists in
  // creation order, and as the same multiset elsewhere.
  void ExpectWalkResult(const std::vector<std::string>& found,
                        const std::vector<std::string>& expected) {
    if (harness().ListsInCreationOrder()) {
      EXPECT_EQ(found, expected);
    } else {
      EXPECT_EQ(Sorted(found), Sorted(expected));
    }
  }

 private:
  std::unique_ptr<PortHarness> harness_;
};

// --- registry ---------------------------------------------------------------

TEST_P(PortContract, RegCreateKeyCreatesMissingKeysThenOpensThem) {
  const std::string scratch = harness().ScratchKey();
  const std::string nested = scratch + "\\Control Panel\\Desktop";
  {
    PortKey key(port());
    std::uint32_t disposition = 0;
    ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, nested, kRegOptionNonVolatile, kKeyAllAccess,
                                     key.out(), &disposition),
              kErrorSuccess);
    EXPECT_NE(key.get(), 0u);
    EXPECT_EQ(disposition, kDispositionCreated);
  }
  for (const std::string& existing : {nested, scratch}) {
    SCOPED_TRACE(existing);
    KeyHandle key = 0;
    std::uint32_t disposition = 0;
    ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, existing, kRegOptionNonVolatile,
                                     kKeyAllAccess, &key, &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, kDispositionOpened);
    EXPECT_EQ(port().RegCloseKey(key), kErrorSuccess);
  }
}

struct ValueCase {
  const char* label;
  std::uint32_t type;
  std::vector<std::uint8_t> bytes;
};

TEST_P(PortContract, RegValuesKeepTypeAndBytesThroughSizeAndDataQueries) {
  const std::vector<ValueCase> cases = {
      {"string", kRegSz, Bytes(std::string_view("C:\\WIN\\a.scr\0", 13))},
      {"expandable string, unexpanded", kRegExpandSz,
       Bytes(std::string_view("%SystemRoot%\\b.scr\0", 19))},
      {"string with a zero byte inside", kRegSz, Bytes(std::string_view("ab\0cd\0", 6))},
      {"empty string", kRegSz, Bytes(std::string_view("\0", 1))},
      {"string of 0 bytes", kRegSz, {}},
      {"binary of 0 bytes", kRegBinary, {}},
      {"dword", kRegDword, {0x01, 0x00, 0x00, 0x00}},
      {"binary with zero bytes", kRegBinary, {0x00, 0xFF, 0x00, 0x7F, 0x80}},
      {"multi-string", kRegMultiSz, Bytes(std::string_view("one\0two\0\0", 9))},
      {"none", kRegNone, {0x2A}},
  };
  PortKey key(port());
  ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, harness().ScratchKey(), kRegOptionNonVolatile,
                                   kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto size = static_cast<std::uint32_t>(c.bytes.size());
    ASSERT_EQ(port().RegSetValueExA(key.get(), c.label, c.type, c.bytes.data(), size),
              kErrorSuccess);

    std::uint32_t type = 0xDEAD;
    std::uint32_t needed = 12345;
    ASSERT_EQ(port().RegQueryValueExA(key.get(), c.label, &type, nullptr, &needed), kErrorSuccess);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(needed, size);

    std::vector<std::uint8_t> data(c.bytes.size() + 8, 0xCC);
    std::uint32_t got = static_cast<std::uint32_t>(data.size());
    type = 0xDEAD;
    ASSERT_EQ(port().RegQueryValueExA(key.get(), c.label, &type, data.data(), &got), kErrorSuccess);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(got, size);
    data.resize(got);
    EXPECT_EQ(data, c.bytes);

    if (size > 0) {
      std::vector<std::uint8_t> shortBuffer(size);  // never empty: data must not be null
      std::uint32_t shortSize = size - 1;
      EXPECT_EQ(port().RegQueryValueExA(key.get(), c.label, &type, shortBuffer.data(), &shortSize),
                kErrorMoreData);
      EXPECT_EQ(shortSize, size) << "the size needed";
    }
  }
}

TEST_P(PortContract, RegQueryOfMissingValueIsFileNotFound) {
  PortKey key(port());
  ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, harness().ScratchKey(), kRegOptionNonVolatile,
                                   kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(port().RegQueryValueExA(key.get(), "SCRNSAVE.EXE", &type, nullptr, &size),
            kErrorFileNotFound);
  std::uint8_t buffer[16];
  size = sizeof buffer;
  EXPECT_EQ(port().RegQueryValueExA(key.get(), "SCRNSAVE.EXE", &type, buffer, &size),
            kErrorFileNotFound);
}

TEST_P(PortContract, RegSetValueReplacesTypeAndData) {
  PortKey key(port());
  ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, harness().ScratchKey(), kRegOptionNonVolatile,
                                   kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  const std::vector<std::uint8_t> dword = {7, 0, 0, 0};
  const std::vector<std::uint8_t> text = Bytes(std::string_view("longer text\0", 12));
  ASSERT_EQ(port().RegSetValueExA(key.get(), "v", kRegDword, dword.data(), 4), kErrorSuccess);
  ASSERT_EQ(port().RegSetValueExA(key.get(), "v", kRegSz, text.data(), 12), kErrorSuccess);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data(32);
  std::uint32_t size = 32;
  ASSERT_EQ(port().RegQueryValueExA(key.get(), "V", &type, data.data(), &size), kErrorSuccess)
      << "value names ignore case";
  data.resize(size);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(data, text);
}

// The desktop key exists on every Windows; its values go through the settings
// layer and come back as the raw registry holds them.
TEST_P(PortContract, DesktopKeyValuesRoundTripThroughTheSettingsLayer) {
  harness().KeepDesktopValue(kScreenSaverPathValue);
  harness().KeepDesktopValue(kScreenSaverSecureValue);
  {
    PortKey key(port());
    std::uint32_t disposition = 0;
    ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, "Control Panel\\Desktop",
                                     kRegOptionNonVolatile, kKeyAllAccess, key.out(), &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, kDispositionOpened);
  }

  const std::string path = "C:\\Program Files\\Saver Dir\\My Saver.scr";
  WriteScreenSaverPath(port(), path);
  EXPECT_EQ(ReadScreenSaverPath(port()), path);
  {
    DesktopKeyAccess access(port());
    ASSERT_TRUE(access.IsOpen());
    WriteScreenSaverSecure(access, "1");
    EXPECT_EQ(ReadScreenSaverSecure(access), "1");
    WriteScreenSaverSecure(access, "");
    EXPECT_EQ(ReadScreenSaverSecure(access), "");
  }

  PortKey key(port());
  ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, "Control Panel\\Desktop",
                                   kRegOptionNonVolatile, kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data(256);
  std::uint32_t size = 256;
  ASSERT_EQ(port().RegQueryValueExA(key.get(), kScreenSaverPathValue, &type, data.data(), &size),
            kErrorSuccess);
  data.resize(size);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(data, Bytes(std::string_view(path.c_str(), path.size() + 1)))
      << "the path and one zero byte";
  size = 256;
  data.assign(256, 0xCC);
  ASSERT_EQ(port().RegQueryValueExA(key.get(), kScreenSaverSecureValue, &type, data.data(), &size),
            kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 1u) << "an empty string is one zero byte";
  EXPECT_EQ(data[0], 0);
}

// --- hostile desktop values -------------------------------------------------

// Reads one desktop value through the settings layer: "text: ..." or
// "error: <message>".
template <typename Read>
std::string ReadOutcome(Read read) {
  try {
    return "text: " + read();
  } catch (const ERegistryException& error) {
    return "error: " + error.Message();
  }
}

// Every hostile value of either desktop value reads as its exact text or
// exact error, through the path reader and inside an access of its own; the
// read changes nothing, and the value's type and bytes are kept as written.
TEST_P(PortContract, HostileDesktopValuesReadAsTextOrExactError) {
  harness().KeepDesktopValue(kScreenSaverPathValue);
  harness().KeepDesktopValue(kScreenSaverSecureValue);
  PortKey key(port());
  ASSERT_EQ(port().RegCreateKeyExA(kHkeyCurrentUser, "Control Panel\\Desktop",
                                   kRegOptionNonVolatile, kKeyAllAccess, key.out(), nullptr),
            kErrorSuccess);
  for (const hostile::HostileValue& value : hostile::HostileDesktopValues()) {
    for (const std::string name : {kScreenSaverPathValue, kScreenSaverSecureValue}) {
      SCOPED_TRACE(std::string(value.label) + ", " + name);
      // Written from a buffer with a byte after the data that is no zero, so
      // that Windows cannot take a zero there as the missing terminator.
      std::vector<std::uint8_t> buffer = value.bytes;
      buffer.push_back('X');
      ASSERT_EQ(port().RegSetValueExA(key.get(), name, value.type, buffer.data(),
                                      static_cast<std::uint32_t>(value.bytes.size())),
                kErrorSuccess);

      const std::string expected = hostile::ExpectedReadOutcome(value, name);
      if (name == kScreenSaverPathValue) {
        EXPECT_EQ(ReadOutcome([&] { return ReadScreenSaverPath(port()); }), expected);
      }
      EXPECT_EQ(ReadOutcome([&] {
                  DesktopKeyAccess access(port());
                  return access.ReadString(name);
                }),
                expected);

      std::uint32_t type = 0;
      std::uint32_t size = 0;
      ASSERT_EQ(port().RegQueryValueExA(key.get(), name, &type, nullptr, &size), kErrorSuccess);
      std::vector<std::uint8_t> stored(size + 1);
      ASSERT_EQ(port().RegQueryValueExA(key.get(), name, &type, stored.data(), &size),
                kErrorSuccess);
      stored.resize(size);
      EXPECT_EQ(type, value.type);
      EXPECT_EQ(stored.size(), value.bytes.size());
      EXPECT_TRUE(stored == value.bytes) << "the bytes as written";
    }
  }
}

// Another program deletes the desktop key while an access holds it open:
// reads through that access give the empty text and writes fail with the
// exact error; the next access makes the key again.
TEST_P(PortContract, DesktopKeyDeletedWhileOpen) {
  harness().KeepDesktopValue(kScreenSaverPathValue);
  harness().KeepDesktopValue(kScreenSaverSecureValue);
  WriteScreenSaverPath(port(), "C:\\WIN\\before.scr");
  {
    DesktopKeyAccess access(port());
    ASSERT_TRUE(access.IsOpen());
    if (!harness().DeleteDesktopKey()) GTEST_SKIP() << "this harness keeps the desktop key";
    EXPECT_EQ(ReadOutcome([&] { return access.ReadString(kScreenSaverPathValue); }), "text: ");
    EXPECT_EQ(ReadOutcome([&] {
                access.WriteString(kScreenSaverSecureValue, "1");
                return std::string("written");
              }),
              "error: Failed to set data for 'ScreenSaverIsSecure'");
  }
  EXPECT_EQ(ReadScreenSaverPath(port()), "");
  WriteScreenSaverPath(port(), "C:\\WIN\\after.scr");
  EXPECT_EQ(ReadScreenSaverPath(port()), "C:\\WIN\\after.scr");
}

// --- system parameters ------------------------------------------------------

TEST_P(PortContract, ScreenSaverParametersReadBackWhatWasSet) {
  struct Step {
    std::uint32_t setAction;
    std::uint32_t value;
    std::uint32_t getAction;
  };
  const Step steps[] = {
      {kSpiSetScreenSaveTimeout, 300, kSpiGetScreenSaveTimeout},
      {kSpiSetScreenSaveTimeout, 60, kSpiGetScreenSaveTimeout},
      {kSpiSetScreenSaveTimeout, 3600, kSpiGetScreenSaveTimeout},
      {kSpiSetScreenSaveActive, 0, kSpiGetScreenSaveActive},
      {kSpiSetScreenSaveActive, 1, kSpiGetScreenSaveActive},
      {kSpiSetScreenSaveActive, 0, kSpiGetScreenSaveActive},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.setAction) + " <- " + std::to_string(step.value));
    ASSERT_NE(port().SystemParametersInfoA(step.setAction, step.value, nullptr, 0), 0);
    std::int32_t got = -1;
    ASSERT_NE(port().SystemParametersInfoA(step.getAction, 0, &got, 0), 0);
    if (step.getAction == kSpiGetScreenSaveActive) {
      EXPECT_EQ(got != 0, step.value != 0);
    } else {
      EXPECT_EQ(got, static_cast<std::int32_t>(step.value));
    }
  }
}

TEST_P(PortContract, SettingsLayerConvertsMinutesOverTheSystemParameters) {
  ASSERT_TRUE(SetScreenSaverTimeout(port(), 7));
  std::int32_t seconds = 0;
  ASSERT_NE(port().SystemParametersInfoA(kSpiGetScreenSaveTimeout, 0, &seconds, 0), 0);
  EXPECT_EQ(seconds, 420);
  EXPECT_EQ(GetScreenSaverTimeout(port()), 7);
  ASSERT_NE(port().SystemParametersInfoA(kSpiSetScreenSaveTimeout, 119, nullptr, 0), 0);
  EXPECT_EQ(GetScreenSaverTimeout(port()), 1) << "seconds / 60, truncated";

  SetScreenSaverActive(port(), false);
  EXPECT_FALSE(IsScreenSaverActive(port()));
  EXPECT_FALSE(StartScreenSaver(port())) << "nothing is posted while disabled";
  SetScreenSaverActive(port(), true);
  EXPECT_TRUE(IsScreenSaverActive(port()));
}

TEST_P(PortContract, ScreenSaverGetActionsFailWithoutABuffer) {
  for (std::uint32_t action : {kSpiGetScreenSaveTimeout, kSpiGetScreenSaveActive}) {
    SCOPED_TRACE(action);
    EXPECT_EQ(port().SystemParametersInfoA(action, 0, nullptr, 0), 0);
  }
}

// --- file search --------------------------------------------------------------

TEST_P(PortContract, FindAllListsDotEntriesFilesAndDirectories) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\b.txt");
  harness().MakeDirectory(dir + "\\sub");
  harness().MakeFile(dir + "\\a.scr");

  const std::vector<Entry> expected = {{".", kFileAttributeDirectory},
                                       {"..", kFileAttributeDirectory},
                                       {"b.txt", 0},
                                       {"sub", kFileAttributeDirectory},
                                       {"a.scr", 0}};
  for (const char* mask : {"\\*.*", "\\*"}) {
    SCOPED_TRACE(mask);
    const std::vector<Entry> listed = List(dir + mask);
    if (harness().ListsInCreationOrder()) {
      EXPECT_EQ(listed, expected);
    } else {
      std::vector<Entry> sortedListed = listed;
      std::vector<Entry> sortedExpected = expected;
      std::sort(sortedListed.begin(), sortedListed.end());
      std::sort(sortedExpected.begin(), sortedExpected.end());
      EXPECT_EQ(sortedListed, sortedExpected);
    }
  }
}

TEST_P(PortContract, FindMatchesMasksCaseInsensitivelyDirectoriesIncluded) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\a.scr");
  harness().MakeFile(dir + "\\B.SCR");
  harness().MakeDirectory(dir + "\\x.scr");
  harness().MakeFile(dir + "\\notes.txt");
  harness().MakeFile(dir + "\\scr");
  harness().MakeFile(dir + "\\ab.scr");

  struct MaskCase {
    const char* mask;
    std::vector<std::string> names;
  };
  const MaskCase cases[] = {
      {"*.scr", {"B.SCR", "a.scr", "ab.scr", "x.scr"}},
      {"*.SCR", {"B.SCR", "a.scr", "ab.scr", "x.scr"}},
      {"?.scr", {"B.SCR", "a.scr", "x.scr"}},
      {"*.txt", {"notes.txt"}},
      {"scr", {"scr"}},
      {"*.none", {}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<std::string> names;
    for (const Entry& entry : List(dir + "\\" + c.mask)) {
      names.push_back(entry.name);
      EXPECT_EQ(entry.attributes & kFileAttributeDirectory,
                entry.name == "x.scr" ? kFileAttributeDirectory : 0u)
          << entry.name;
    }
    EXPECT_EQ(Sorted(names), c.names);
  }
}

TEST_P(PortContract, FindReportsHiddenSystemAndReadOnlyAttributes) {
  const std::string dir = harness().NewDirectory();
  const Entry made[] = {
      {"plain.scr", 0},
      {"hidden.scr", kFileAttributeHidden},
      {"system.scr", kFileAttributeSystem},
      {"both.scr", kFileAttributeHidden | kFileAttributeSystem},
      {"readonly.scr", kFileAttributeReadOnly},
      {"hiddendir.scr", kFileAttributeHidden | kFileAttributeDirectory},
  };
  for (const Entry& entry : made) {
    if (entry.attributes & kFileAttributeDirectory) {
      harness().MakeDirectory(dir + "\\" + entry.name, entry.attributes);
    } else {
      harness().MakeFile(dir + "\\" + entry.name, entry.attributes);
    }
  }
  std::vector<Entry> listed = List(dir + "\\*.scr");
  std::vector<Entry> expected(std::begin(made), std::end(made));
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST_P(PortContract, FindThatCannotStartReturnsNoHandle) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\a.txt");
  // A real directory whose "\*.*" pattern is longer than MAX_PATH.
  std::string deep = dir;
  while (deep.size() + 4 <= kMaxPath + 10) {
    deep += "\\level-of-a-deep-tree";
    harness().MakeDirectory(deep);
  }
  harness().MakeFile(deep + "\\deep.scr");

  const std::string cases[] = {
      dir + "\\*.scr",         // nothing matches
      dir + "\\missing\\*.*",  // no such directory
      dir + "\\a.txt\\*.*",    // a file is no directory
      deep + "\\*.*",          // longer than MAX_PATH
      deep + "\\deep.scr",
  };
  for (const std::string& pattern : cases) {
    SCOPED_TRACE(pattern);
    FindData data;
    data.name = "untouched";
    EXPECT_EQ(port().FindFirstFileA(pattern, &data), 0u);
  }
}

TEST_P(PortContract, FindNextAfterTheLastEntryFails) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\only.scr");
  FindData data;
  const FindHandle search = port().FindFirstFileA(dir + "\\*.scr", &data);
  ASSERT_NE(search, 0u);
  EXPECT_EQ(data.name, "only.scr");
  EXPECT_EQ(port().FindNextFileA(search, &data), 0);
  EXPECT_EQ(port().FindNextFileA(search, &data), 0);
  EXPECT_NE(port().FindClose(search), 0);
}

// --- file masks -----------------------------------------------------------------

// The names the mask cases run on: 8.3 names in either case, names without an
// extension or with several dots, one with a space, and long names whose short
// name ends in ".SCR" though the long one does not ("x.scrx").
const char* const kMaskDirectoryNames[] = {
    "x.scr",
    "x.scrx",
    "UP.SCR",
    "xscr",
    "scr",
    ".scr",
    "noext",
    "a.b.c",
    "abc",
    "abc.d",
    "axbxc",
    "a.c",
    "ab",
    "a",
    "x.sc",
    "x.s",
    "x.scr~",
    "x.y.z.scr",
    "with space.scr",
    "longfilename.scr",
    "verylongname.scrx",
    "ab.scr.bak",
    "a.scr.scr",
};

struct MaskCase {
  const char* mask;
  std::vector<std::string> names;  // what the search lists
};

std::vector<std::string> EveryMaskName() {
  std::vector<std::string> names = {".", ".."};
  names.insert(names.end(), std::begin(kMaskDirectoryNames), std::end(kMaskDirectoryNames));
  return names;
}

// Names of "*.scr": by the long name, or by a short name ending in ".SCR".
const std::vector<std::string> kScrNames = {
    ".scr",  "a.scr.scr", "longfilename.scr", "UP.SCR",    "verylongname.scrx",
    "x.scr", "x.scrx",    "x.scr~",           "x.y.z.scr", "with space.scr"};

std::vector<std::string> Plus(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// Masks on which Wine 8 lists what Windows lists; every port lists exactly
// these names, and FileMask picks exactly them from the directory's "*"
// listing (short names as this port reports them).
const MaskCase kAgreedMasks[] = {
    {"*", EveryMaskName()},
    {"*.*", EveryMaskName()},
    {"*.*.*", EveryMaskName()},
    {"*. ", EveryMaskName()},  // trailing dots and spaces are dropped: "*"
    {"*.scr", kScrNames},
    {"*.SCR", kScrNames},
    {"*.scr.", kScrNames},
    {"*.scr ", kScrNames},
    {"*scr", Plus(kScrNames, {"scr", "xscr"})},
    {"*.scr*", Plus(kScrNames, {"ab.scr.bak"})},
    {"*.s*", Plus(kScrNames, {"ab.scr.bak", "x.s", "x.sc"})},
    {"*.sc*x", {"verylongname.scrx", "x.scrx"}},
    {"*~*",
     {".scr", "a.b.c", "a.scr.scr", "ab.scr.bak", "longfilename.scr", "verylongname.scrx",
      "with space.scr", "x.scrx", "x.scr~", "x.y.z.scr"}},
    {"a*b*c", {"a.b.c", "abc", "axbxc"}},
    {"a*.c", {"a.b.c", "a.c"}},
    {"*c", {"a.b.c", "a.c", "abc", "axbxc", "x.sc"}},
    {"*x", {"verylongname.scrx", "x.scrx"}},
    {"*.x", {}},
    {"x*", {"x.s", "x.sc", "x.scr", "x.scrx", "x.scr~", "x.y.z.scr", "xscr"}},
    {"x.scr*", {"x.scr", "x.scrx", "x.scr~"}},
    {"x.?cr", {"x.scr"}},
    {"x.*x", {"x.scrx"}},
    {"a.", {"a"}},
    {"x.scr.", {"x.scr"}},
    {"noext.", {"noext"}},
    {"noext.*", {"noext"}},  // ".*" at the end also matches no extension at all
    {"a.*", {"a", "a.b.c", "a.c", "a.scr.scr"}},
    {"a.b.?", {"a.b.c"}},
    {"a.b.*", {"a.b.c"}},
    {".*", {".", "..", ".scr"}},
};

// Masks where Wine 8 does not follow Windows: its file search knows neither
// DOS_QM ("?" takes exactly one character, "." included, and never matches
// nothing before a "." or at the end) nor the DOS_STAR of a mask ending in
// "*." (Wine lists everything for "*."). FileMask keeps Windows' rules; here
// are the names Wine 8 lists, checked as such under Wine so that a change is
// noticed, and checked against FileMask everywhere else.
const MaskCase kWineDifferentMasks[] = {
    {"*.", EveryMaskName()},  // Windows: names without an extension only
    {"*..*", EveryMaskName()},
    {"?.scr", {"x.scr"}},              // Windows also ".scr"
    {"a?c", {"a.c", "abc"}},           // Windows: "abc" only
    {"x?scr", {"x.scr"}},              // Windows: none
    {"*.sc?", kScrNames},              // Windows also "x.sc"
    {"x.scr?", {"x.scrx", "x.scr~"}},  // Windows also "x.scr"
    {"?", {".", "a"}},
    {"??", {"..", "ab"}},
    {"???", {"a.c", "abc", "scr", "x.s"}},
    {"*.?", {"..", "a.b.c", "a.c", "abc.d", "x.s"}},
    {"*.??", {"x.sc"}},
    {"*.???",
     {".scr", "a.b.c", "a.scr.scr", "ab.scr.bak", "longfilename.scr", "UP.SCR", "verylongname.scrx",
      "with space.scr", "x.scr", "x.scrx", "x.scr~", "x.y.z.scr"}},
    {"?.*",
     {".", "..", "a", "a.b.c", "a.c", "a.scr.scr", "x.s", "x.sc", "x.scr", "x.scrx", "x.scr~",
      "x.y.z.scr"}},
    {"???.*", {"a.b.c", "a.c", "abc", "abc.d", "scr", "x.s", "x.y.z.scr"}},
    // Wine's own short names (eight characters, a hash after "~") match here.
    {"????????.???",
     {"a.scr.scr", "ab.scr.bak", "longfilename.scr", "verylongname.scrx", "with space.scr",
      "x.scrx", "x.scr~", "x.y.z.scr"}},
};

TEST_P(PortContract, FindListsExactlyWhatTheFileMaskSays) {
  const std::string dir = harness().NewDirectory();
  for (const char* name : kMaskDirectoryNames) harness().MakeFile(dir + "\\" + name);
  const std::vector<FindData> all = ListData(dir + "\\*");
  ASSERT_EQ(all.size(), std::size(kMaskDirectoryNames) + 2);
  const LeadByteTable lead = LeadByteTable::FromPort(port());
  auto fileMaskSays = [&](const char* mask) {
    const FileMask fileMask(mask, lead);
    std::vector<std::string> names;
    for (const FindData& entry : all) {
      if (fileMask.Matches(entry)) names.push_back(entry.name);
    }
    return Sorted(names);
  };

  for (const MaskCase& c : kAgreedMasks) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    const std::vector<std::string> listed = ListedNames(dir + "\\" + c.mask);
    EXPECT_EQ(listed, Sorted(c.names));
    EXPECT_EQ(fileMaskSays(c.mask), listed);
  }
  for (const MaskCase& c : kWineDifferentMasks) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    const std::vector<std::string> listed = ListedNames(dir + "\\" + c.mask);
    if (harness().IsWine()) {
      EXPECT_EQ(listed, Sorted(c.names));
      EXPECT_NE(fileMaskSays(c.mask), listed) << "Wine now lists as Windows does";
    } else {
      EXPECT_EQ(listed, fileMaskSays(c.mask));
    }
  }
}

// The longest pattern a search starts for is the same on every port, whether
// the length lies in the mask or in the directory: the walk relies on it where
// "dir\*" still fits and "dir\*.*" does not.
TEST_P(PortContract, FindStartsForPatternsUpToTheLongestLengthOnly) {
  const std::string dir = harness().NewDirectory();
  harness().MakeFile(dir + "\\a.scr");
  const std::string longestMask(kMaxFindPatternLength - dir.size() - 1, '*');
  const std::string fits = dir + "\\" + longestMask;
  ASSERT_EQ(fits.size(), kMaxFindPatternLength);
  EXPECT_EQ(ListedNames(fits), (std::vector<std::string>{".", "..", "a.scr"}));
  FindData data;
  EXPECT_EQ(port().FindFirstFileA(fits + "*", &data), 0u);

  std::string base = dir;
  while (base.size() + 21 < kMaxFindPatternLength - 40) {
    base += "\\level-of-a-long-dir";
    harness().MakeDirectory(base);
  }
  // "fitting\*" has the longest length; "tooLong\*" one more.
  const std::string fitting =
      base + "\\" + std::string(kMaxFindPatternLength - 2 - base.size() - 1, 'f');
  const std::string tooLong =
      base + "\\" + std::string(kMaxFindPatternLength - 1 - base.size() - 1, 'g');
  for (const std::string& path : {fitting, tooLong}) {
    harness().MakeDirectory(path);
    harness().MakeFile(path + "\\in.scr");
  }
  ASSERT_EQ((fitting + "\\*").size(), kMaxFindPatternLength);
  EXPECT_EQ(ListedNames(fitting + "\\*"), (std::vector<std::string>{".", "..", "in.scr"}));
  EXPECT_EQ(port().FindFirstFileA(fitting + "\\*.*", &data), 0u);
  EXPECT_EQ(port().FindFirstFileA(fitting + "\\*.scr", &data), 0u);
  EXPECT_EQ(port().FindFirstFileA(tooLong + "\\*", &data), 0u);
}

// --- paths ----------------------------------------------------------------------

TEST_P(PortContract, FinalPathFollowsDirectoryLinks) {
  const std::string dir = harness().NewDirectory();
  harness().MakeDirectory(dir + "\\target");
  harness().MakeDirectory(dir + "\\target\\inner");
  ASSERT_TRUE(harness().MakeDirectoryLink(dir + "\\link", dir + "\\target"))
      << "this Windows cannot make a directory link";

  const std::vector<Entry> listed = List(dir + "\\link");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "link");
  EXPECT_TRUE(listed[0].attributes & kFileAttributeDirectory);
  FindData data;
  const FindHandle search = port().FindFirstFileA(dir + "\\link", &data);
  ASSERT_NE(search, 0u);
  port().FindClose(search);
  EXPECT_EQ(data.attributes & (kFileAttributeDirectory | kFileAttributeReparsePoint),
            kFileAttributeDirectory | kFileAttributeReparsePoint);

  struct PathCase {
    std::string path;
    std::string final;
  };
  const PathCase cases[] = {
      {dir, dir},
      {dir + "\\target", dir + "\\target"},
      {dir + "\\link", dir + "\\target"},
      {dir + "\\link\\inner", dir + "\\target\\inner"},
      {dir + "\\TARGET\\..\\target", dir + "\\target"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    std::string final;
    ASSERT_TRUE(port().GetFinalPathNameA(c.path, &final));
    EXPECT_EQ(Lower(final), Lower(c.final));
  }
  std::string final = "untouched";
  EXPECT_FALSE(port().GetFinalPathNameA(dir + "\\missing", &final));
}

TEST_P(PortContract, WindowsDirectoryReportsTheSizeNeededWhenTheBufferIsShort) {
  char buffer[kMaxPath + 1];
  const std::uint32_t length = port().GetWindowsDirectoryA(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof buffer);
  EXPECT_EQ(std::strlen(buffer), length);
  EXPECT_EQ(buffer[1], ':') << buffer;

  std::vector<char> exact(length + 1, 'x');
  EXPECT_EQ(port().GetWindowsDirectoryA(exact.data(), length + 1), length);
  EXPECT_EQ(std::string(exact.data()), std::string(buffer));
  std::vector<char> small(length, 'x');
  EXPECT_EQ(port().GetWindowsDirectoryA(small.data(), length), length + 1)
      << "the size needed, terminating zero included";
  EXPECT_EQ(port().GetWindowsDirectoryA(nullptr, 0), length + 1);
}

// --- the walk over each port's file system ----------------------------------

TEST_P(PortContract, WalkFindsScreenSaversAsOnWindows) {
  const std::string root = harness().NewDirectory() + "\\WIN";
  harness().MakeDirectory(root);
  harness().MakeFile(root + "\\a.scr");
  harness().MakeFile(root + "\\readme.txt");
  harness().MakeDirectory(root + "\\SYS", kFileAttributeSystem);
  harness().MakeFile(root + "\\SYS\\b.scr", kFileAttributeHidden);
  harness().MakeDirectory(root + "\\SYS\\DEEP", kFileAttributeHidden);
  harness().MakeFile(root + "\\SYS\\DEEP\\c.scr");
  harness().MakeDirectory(root + "\\WEB");
  harness().MakeFile(root + "\\WEB\\d.scr", kFileAttributeSystem | kFileAttributeReadOnly);
  harness().MakeDirectory(root + "\\WEB\\x.scr");
  harness().MakeFile(root + "\\WEB\\x.scr\\e.scr");
  harness().MakeDirectory(root + "\\.cache");
  harness().MakeFile(root + "\\.cache\\skipped.scr");
  harness().MakeDirectory(root + "\\a.b");
  harness().MakeFile(root + "\\a.b\\f.SCR");

  ExpectWalkResult(Walk(root + "\\*.scr"),
                   {root + "\\a.scr", root + "\\SYS\\b.scr", root + "\\SYS\\DEEP\\c.scr",
                    root + "\\WEB\\d.scr", root + "\\WEB\\x.scr\\e.scr", root + "\\a.b\\f.SCR"});
  EXPECT_EQ(Walk(root + "\\*.scr", false), std::vector<std::string>{root + "\\a.scr"});
  ExpectWalkResult(
      Walk(root + "\\\\*.scr"),
      {root + "\\\\a.scr", root + "\\\\SYS\\b.scr", root + "\\\\SYS\\DEEP\\c.scr",
       root + "\\\\WEB\\d.scr", root + "\\\\WEB\\x.scr\\e.scr", root + "\\\\a.b\\f.SCR"});
}

// Names in Cyrillic: a file, and a folder that gets a file. Under a code page
// that cannot hold them (a Western one) the search returns "?" for each such
// character, nothing opens by that name, and the ASCII 8.3 name opens the
// entry: both walks list the files by it. Under 65001 the names come back
// whole and open as they are.
TEST_P(PortContract, NameTheCodePageCannotHoldOpensByItsShortName) {
  const std::string dir = harness().NewDirectory();
  const std::string cyrillic = "\xD0\x96\xD0\xB8\xD0\xB2";  // three letters
  harness().MakeEntryNamedInUtf8(dir, cyrillic + ".scr", false);
  harness().MakeEntryNamedInUtf8(dir, cyrillic, true);
  const bool utf8 = port().GetACP() == kCodePageUtf8;
  std::string fileName;  // as the file functions open them
  std::string folderName;
  for (const FindData& entry : ListData(dir + "\\*")) {
    if (entry.name == "." || entry.name == "..") continue;
    const bool isFolder = (entry.attributes & kFileAttributeDirectory) != 0;
    SCOPED_TRACE(entry.name);
    std::string& opens = isFolder ? folderName : fileName;
    if (utf8) {
      EXPECT_EQ(entry.name, isFolder ? cyrillic : cyrillic + ".scr");
      opens = entry.name;
      continue;
    }
    EXPECT_EQ(entry.name, isFolder ? "???" : "???.scr");
    EXPECT_EQ(port().GetFileAttributesA(dir + "\\" + entry.name), kInvalidFileAttributes);
    if (entry.shortName.empty()) GTEST_SKIP() << "this volume makes no 8.3 names";
    EXPECT_TRUE(std::all_of(entry.shortName.begin(), entry.shortName.end(), [](char c) {
      return c > ' ' && c < 0x7F && c != '?';
    })) << entry.shortName;
    const std::uint32_t attributes = port().GetFileAttributesA(dir + "\\" + entry.shortName);
    ASSERT_NE(attributes, kInvalidFileAttributes) << entry.shortName;
    EXPECT_EQ(attributes & kFileAttributeDirectory, isFolder ? kFileAttributeDirectory : 0u);
    opens = entry.shortName;
  }
  ASSERT_FALSE(fileName.empty());
  ASSERT_FALSE(folderName.empty());
  harness().MakeFile(dir + "\\" + folderName + "\\inner.scr");
  ExpectWalkResult(Walk(dir + "\\*.scr"),
                   {dir + "\\" + fileName, dir + "\\" + folderName + "\\inner.scr"});
}

TEST_P(PortContract, WalkDoesNotRepeatATreeThroughALinkBackIntoIt) {
  const std::string base = harness().NewDirectory();
  const std::string root = base + "\\WIN";
  harness().MakeDirectory(root);
  harness().MakeFile(root + "\\a.scr");
  harness().MakeDirectory(root + "\\SYS");
  harness().MakeFile(root + "\\SYS\\b.scr");
  harness().MakeDirectory(base + "\\outside");
  harness().MakeFile(base + "\\outside\\o.scr");
  ASSERT_TRUE(harness().MakeDirectoryLink(root + "\\SYS\\loop", root))
      << "this Windows cannot make a directory link";
  ASSERT_TRUE(harness().MakeDirectoryLink(root + "\\SYS\\self", root + "\\SYS"));
  ASSERT_TRUE(harness().MakeDirectoryLink(root + "\\out", base + "\\outside"));

  ExpectWalkResult(Walk(root + "\\*.scr"),
                   {root + "\\a.scr", root + "\\SYS\\b.scr", root + "\\out\\o.scr"});
}

TEST_P(PortContract, WalkEndsInATreeDeeperThanMaxPath) {
  const std::string top = harness().NewDirectory();
  // Each level adds 20 characters; the first one is padded so that no pattern
  // of the walk ("dir\*.scr", "dir\*.*") lies near the MAX_PATH limit, where
  // the ports need not agree to the character.
  std::size_t pad = 0;
  auto nearLimit = [&](std::size_t firstLength) {
    for (std::size_t length = top.size() + 1 + firstLength; length < 600; length += 20) {
      if (length + 6 >= kMaxPath - 5 && length + 4 <= kMaxPath + 5) return true;
    }
    return false;
  };
  while (nearLimit(19 + pad)) ++pad;
  std::string dir = top + "\\" + std::string(pad, 'p') + "level-of-the-tree-0";
  harness().MakeDirectory(dir);
  std::vector<std::string> reachable;
  std::vector<std::string> all;
  for (int level = 1; dir.size() < 600; ++level) {
    const std::string file = dir + "\\s" + std::to_string(level) + ".scr";
    harness().MakeFile(file);
    all.push_back(file);
    if (dir.size() + 6 < kMaxPath) reachable.push_back(file);
    dir += "\\level-of-the-tree-" + std::to_string(level % 10);
    harness().MakeDirectory(dir);
  }
  ASSERT_GE(reachable.size(), 2u);
  ASSERT_GT(all.size(), reachable.size() + 5);

  const std::vector<std::string> found = Walk(top + "\\*.scr");
  if (harness().OpenFindCount()) {
    EXPECT_EQ(found, reachable);
  } else {
    // Windows with long paths enabled may reach deeper; never less.
    for (const std::string& file : reachable) {
      EXPECT_NE(std::find(found.begin(), found.end(), file), found.end()) << file;
    }
    for (const std::string& file : found) {
      EXPECT_NE(std::find(all.begin(), all.end(), file), all.end()) << file;
    }
  }
}

TEST_P(PortContract, WalkListsThousandsOfFiles) {
  const std::string root = harness().NewDirectory();
  std::vector<std::string> expected;
  int files = 0;
  for (int d = 0; d < 30; ++d) {
    const std::string dir = root + "\\dir" + std::to_string(d);
    harness().MakeDirectory(dir);
    for (int f = 0; f < 100; ++f, ++files) {
      const bool saver = files % 50 == 7;
      const std::string file =
          dir + "\\file" + std::to_string(f) + (saver ? ".scr" : (f % 2 ? ".dll" : ".sc"));
      harness().MakeFile(file);
      if (saver) expected.push_back(file);
    }
  }
  ASSERT_EQ(files, 3000);
  ASSERT_EQ(expected.size(), 60u);
  ExpectWalkResult(Walk(root + "\\*.scr"), expected);
}

std::vector<HarnessFactory> Ports() {
#ifdef _WIN32
  return {{"Win32", &MakeWin32Harness}};
#else
  return {{"Fake", &MakeFakeHarness}};
#endif
}

// --- files, programs and the running instance --------------------------------

// The smallest bytes that pass for a PE image's headers: "MZ", e_lfanew
// pointing at "PE\0\0". Not a program that could run.
std::string PeHeadersOnly() {
  std::string image(0x80, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  return image;
}

// A name no other test run or program uses.
std::string UniqueName(WinPort& port, const std::string& what) {
  return "Dormil contract " + what + " " + std::to_string(port.GetTickCount64()) + " " +
         std::to_string(reinterpret_cast<std::uintptr_t>(&port));
}

TEST_P(PortContract, FileAttributesTellFilesFoldersAndNothing) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\a.scr", "x");
  harness().MakeDirectory(dir + "\\d.scr");
  const std::uint32_t file = port().GetFileAttributesA(dir + "\\a.scr");
  ASSERT_NE(file, kInvalidFileAttributes);
  EXPECT_EQ(file & kFileAttributeDirectory, 0u);
  const std::uint32_t folder = port().GetFileAttributesA(dir + "\\d.scr");
  ASSERT_NE(folder, kInvalidFileAttributes);
  EXPECT_NE(folder & kFileAttributeDirectory, 0u);
  EXPECT_EQ(port().GetFileAttributesA(dir + "\\missing.scr"), kInvalidFileAttributes);
  EXPECT_EQ(port().GetFileAttributesA(dir + "\\missing\\a.scr"), kInvalidFileAttributes);
}

TEST_P(PortContract, ReadFileBytesReadsFromAnOffsetAndStopsAtTheEnd) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\f.bin", std::string("0123\0"
                                                        "56789",
                                                        10));
  struct Case {
    std::uint64_t offset;
    std::uint32_t size;
    std::string bytes;
  };
  const Case cases[] = {{0, 4, "0123"},
                        {3, 3,
                         std::string("3\0"
                                     "5",
                                     3)},
                        {8, 5, "89"},
                        {10, 4, ""},
                        {4000, 4, ""},
                        {0, 100,
                         std::string("0123\0"
                                     "56789",
                                     10)}};
  for (const Case& c : cases) {
    std::string bytes = "left over";
    EXPECT_TRUE(port().ReadFileBytes(dir + "\\f.bin", c.offset, c.size, &bytes)) << c.offset;
    EXPECT_EQ(bytes, c.bytes) << c.offset << "+" << c.size;
  }
  std::string bytes;
  EXPECT_FALSE(port().ReadFileBytes(dir + "\\missing.bin", 0, 4, &bytes));
  EXPECT_FALSE(port().ReadFileBytes(dir, 0, 4, &bytes));
}

TEST_P(PortContract, PeCheckReadsTheHeadersThroughThePort) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\pe.scr", PeHeadersOnly());
  harness().WriteFileBytes(dir + "\\text.scr", std::string(0x80, 'a'));
  EXPECT_TRUE(IsPeProgram(port(), dir + "\\pe.scr"));
  EXPECT_FALSE(IsPeProgram(port(), dir + "\\text.scr"));
  EXPECT_FALSE(IsPeProgram(port(), dir + "\\missing.scr"));
}

TEST_P(PortContract, FilesWithoutResourcesHaveNoNameAndStartNothing) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\text.scr", "just text\r\n");
  for (const std::string name : {"text.scr", "missing.scr"}) {
    const std::string path = dir + "\\" + name;
    std::string text = "unchanged";
    EXPECT_FALSE(port().GetFileDescriptionA(path, &text)) << name;
    EXPECT_FALSE(port().LoadStringFromFileA(path, 1, &text)) << name;
    EXPECT_EQ(FriendlyScreenSaverName(port(), path), "") << name;
  }
  long error = 0;
  EXPECT_EQ(
      port().CreateProcessA(dir + "\\missing.scr", "\"" + dir + "\\missing.scr\" /s", dir, &error),
      0);
  EXPECT_EQ(error, kErrorFileNotFound);
}

TEST_P(PortContract, NamedMutexTellsLaterCreatorsItExists) {
  const std::string name = "Local\\" + UniqueName(port(), "mutex");
  bool existed = true;
  const KernelHandle first = port().CreateMutexA(name, &existed);
  ASSERT_NE(first, 0u);
  EXPECT_FALSE(existed);
  const KernelHandle second = port().CreateMutexA(name, &existed);
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(existed);
  EXPECT_NE(port().CloseHandle(second), 0);
  EXPECT_NE(port().CloseHandle(first), 0);
  // The last handle gone, the name is free again.
  const KernelHandle again = port().CreateMutexA(name, &existed);
  ASSERT_NE(again, 0u);
  EXPECT_FALSE(existed);
  EXPECT_NE(port().CloseHandle(again), 0);
}

TEST_P(PortContract, RegisteredMessagesAreOnePerNameIgnoringCase) {
  const std::string name = UniqueName(port(), "message");
  const std::uint32_t message = port().RegisterWindowMessageA(name);
  EXPECT_GE(message, 0xC000u);
  EXPECT_LE(message, 0xFFFFu);
  EXPECT_EQ(port().RegisterWindowMessageA(name), message);
  EXPECT_EQ(port().RegisterWindowMessageA(Lower(name)), message);
  EXPECT_NE(port().RegisterWindowMessageA(name + " other"), message);
}

TEST_P(PortContract, NoWindowOfAClassNobodyRegistered) {
  EXPECT_EQ(port().FindWindowA(UniqueName(port(), "class")), 0u);
}

TEST_P(PortContract, SecondStartWithNoFirstInstanceEndsAfterItsWait) {
  // No Dormil runs in the test session: the wait ends empty-handed, and by
  // the port's own clock it takes the whole budget and not much more.
  const std::uint64_t before = port().GetTickCount64();
  EXPECT_EQ(AskFirstInstanceToShow(port(), 200), ShowRequestResult::kNotFound);
  const std::uint64_t elapsed = port().GetTickCount64() - before;
  EXPECT_GE(elapsed, 180u);  // the tick count moves in steps of up to 16 ms
  EXPECT_LE(elapsed, 2000u);
}

TEST_P(PortContract, WallClockMovesWithTime) {
  // 2020-01-01 00:00 UTC in 100-ns units since 1601: any clock of today is later.
  constexpr std::uint64_t k2020 = (11644473600ull + 1577836800ull) * kFileTimeTicksPerSecond;
  const std::uint64_t before = port().GetSystemTimeAsFileTime();
  EXPECT_GT(before, k2020);
  port().Sleep(100);
  const std::uint64_t elapsed = port().GetSystemTimeAsFileTime() - before;
  EXPECT_GE(elapsed, 80 * kFileTimeTicksPerMs);  // the system time moves in steps of up to 16 ms
  EXPECT_LE(elapsed, 5000 * kFileTimeTicksPerMs);
}

TEST_P(PortContract, TimeOfDayIsWrittenToTheMinute) {
  // Time zones are whole quarters of an hour: a UTC minute is a local minute.
  constexpr std::uint64_t kMinute = 60 * kFileTimeTicksPerSecond;
  const std::uint64_t minute = port().GetSystemTimeAsFileTime() / kMinute * kMinute;
  const std::string text = port().FormatTimeOfDay(minute);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(port().FormatTimeOfDay(minute + 59 * kFileTimeTicksPerSecond), text) << "no seconds";
  EXPECT_NE(port().FormatTimeOfDay(minute + kMinute), text);
  EXPECT_NE(port().FormatTimeOfDay(minute + 60 * kMinute + kMinute), text);
}

INSTANTIATE_TEST_SUITE_P(Port, PortContract, ::testing::ValuesIn(Ports()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
