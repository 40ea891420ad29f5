// Mechanics of the in-memory Windows that only it has: the call log, injected
// failures and the set-up helpers. Its Windows behaviour is checked by the
// contract tests, against it and against the real Windows alike.
#include "fake_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace dormil {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests build fresh FakePort objects, so no log entry, handle or injection carries over
// between them. Helpers such as AddFile, SetString and FailCall shape the fake first, the
// Windows-style calls then run against that state, and the outcome is read from return codes and
// from inspection helpers such as Calls, GetValue and OpenFindCount. Order matters in two places:
// an injection counts only the calls made after it, and a successful FindFirstFileA has already
// filled in the first entry, so listing loops handle that entry before they call FindNextFileA.
const char kDesktop[] = "Control Panel\\Desktop";

TEST(FakePortLog, RecordsEveryCallWithItsArguments) {
  FakePort port;
  std::int32_t value = 0;
  port.SystemParametersInfoA(kSpiGetScreenSaveActive, 0, &value, 0);
  // The nested GetDesktopWindow is a logged call too. It runs as an argument, so its entry comes
  // before the one for PostMessageA.
  port.PostMessageA(port.GetDesktopWindow(), kWmSysCommand, kScScreenSave, 0);
  KeyHandle key = 0;
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr);
  std::uint32_t size = 0;
  port.RegQueryValueExA(key, "X", nullptr, nullptr, &size);
  const std::uint8_t data[] = {'1', 0};
  port.RegSetValueExA(key, "X", kRegSz, data, 2);
  // The size is both input and output, so it is set again before the second query. The log shows
  // the capacity passed in, "2", where the query without a buffer shows "null".
  size = 2;
  std::uint8_t buffer[2];
  port.RegQueryValueExA(key, "X", nullptr, buffer, &size);
  port.RegCloseKey(key);
  // Closing the key a second time is deliberate: the handle no longer maps to a path, so the log
  // has "invalid" in place of the key's name. The repeated FindClose below does the same for
  // searches.
  port.RegCloseKey(key);
  port.AddFile("C:\\W\\a.scr");
  FindData entry;
  FindHandle search = port.FindFirstFileA("C:\\W\\*", &entry);
  port.FindNextFileA(search, &entry);
  port.FindClose(search);
  port.FindClose(search);
  char dir[64];
  port.GetWindowsDirectoryA(dir, sizeof dir);
  std::string final;
  port.GetFinalPathNameA("C:\\W", &final);
  port.IsDBCSLeadByte(0x81);
  port.EnableShutdownPrivilege();
  port.ExitWindowsEx(kEwxShutdown | kEwxForce, 0);

  using C = FakePort::Call;
  // The list is exact and in order, so an extra or missing entry fails the test. AddFile has no
  // entry because set-up helpers are not logged. Open handles appear as the path or pattern they
  // were opened with, which keeps the expectations free of handle numbers. The exit flags are
  // combined: 1 | 4 is logged as 0x5.
  EXPECT_THAT(port.Calls(),
              ElementsAre(C{"SystemParametersInfoA", "16, 0, ptr, 0"}, C{"GetDesktopWindow", ""},
                          C{"PostMessageA", "0x10010, 0x112, 0xf140, 0"},
                          C{"RegCreateKeyExA", "0x80000001, Control Panel\\Desktop, 0, 0xf003f"},
                          C{"RegQueryValueExA", "Control Panel\\Desktop, X, null"},
                          C{"RegSetValueExA", "Control Panel\\Desktop, X, 1, 2"},
                          C{"RegQueryValueExA", "Control Panel\\Desktop, X, 2"},
                          C{"RegCloseKey", "Control Panel\\Desktop"}, C{"RegCloseKey", "invalid"},
                          C{"FindFirstFileA", "C:\\W\\*"}, C{"FindNextFileA", "C:\\W\\*"},
                          C{"FindClose", "C:\\W\\*"}, C{"FindClose", "invalid"},
                          C{"GetWindowsDirectoryA", "64"}, C{"GetFinalPathNameA", "C:\\W"},
                          C{"IsDBCSLeadByte", "0x81"}, C{"EnableShutdownPrivilege", ""},
                          C{"ExitWindowsEx", "0x5, 0x0"}));
  EXPECT_THAT(port.CallsTo("RegCloseKey"), ElementsAre("Control Panel\\Desktop", "invalid"));
  EXPECT_THAT(port.ExitRequests(), ElementsAre(FakePort::ExitRequest{5, 0}));
  EXPECT_EQ(port.ShutdownPrivilegeRequests(), 1);
  port.ClearCalls();
  EXPECT_THAT(port.Calls(), IsEmpty());
}

// Both functions get the same injection and are called once per round. Their results must agree in
// each round, which shows that calls are counted separately for each function name.
TEST(FakePortInjection, FailsTheNthCallCountedFromNowOrEvery) {
  struct Case {
    int nth;
    std::vector<int> results;  // of four calls
  };
  // An nth of 0 fails every call; any other value fails that one call and no later one. With 3,
  // the four rounds give 1, 1, 0, 1, so three messages are delivered.
  const Case cases[] = {{0, {0, 0, 0, 0}}, {1, {0, 1, 1, 1}}, {3, {1, 1, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    FakePort port;
    // If this call were counted, an nth of 3 would fail GetDesktopWindow in the second round but
    // PostMessageA in the third, and the comparison in the loop would fail.
    port.GetDesktopWindow();  // before the injection: not counted
    port.FailCall("PostMessageA", c.nth);
    port.FailCall("GetDesktopWindow", c.nth);
    std::vector<int> results;
    for (int i = 0; i < 4; ++i) {
      const bool desktop = port.GetDesktopWindow() != 0;
      // The target comes from the DesktopWindow helper, which does not use up the injection. A
      // second GetDesktopWindow here would advance that count twice per round and put the two
      // functions out of step.
      const bool posted = port.PostMessageA(port.DesktopWindow(), kWmSysCommand, 0, 0) != 0;
      EXPECT_EQ(desktop, posted);
      results.push_back(posted ? 1 : 0);
    }
    EXPECT_EQ(results, c.results);
    // A failed post is not delivered.
    EXPECT_EQ(port.PostedMessages().size(),
              static_cast<std::size_t>(std::count(results.begin(), results.end(), 1)));
  }
}

// The third argument of FailCall is the code the failed call returns. The failure must have no
// side effects: the handle stays 0 and the key is not created. The same call then succeeds, since
// only the first was set to fail.
TEST(FakePortInjection, RegistryFailuresReturnTheGivenError) {
  FakePort port;
  port.FailCall("RegCreateKeyExA", 1, kErrorFileNotFound);
  KeyHandle key = 0;
  EXPECT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr),
            kErrorFileNotFound);
  EXPECT_EQ(key, 0u);
  EXPECT_FALSE(port.KeyExists(kDesktop));
  EXPECT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr),
            kErrorSuccess);
  EXPECT_EQ(port.OpenKeyCount(), 1);
  EXPECT_EQ(port.RegCloseKey(key), kErrorSuccess);
}

TEST(FakePortInjection, DenyFullAccessLeavesReadAccess) {
  FakePort port;
  // The path is given in another letter case than kDesktop to show that the denial matches key
  // names without regard to case.
  port.DenyFullAccess("control panel\\DESKTOP");
  KeyHandle key = 0;
  EXPECT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr),
            kErrorAccessDenied);
  EXPECT_EQ(port.OpenKeyCount(), 0);
  // This is the Windows KEY_READ mask. It lacks the set-value bit (0x2), so the open succeeds but
  // the write below is refused.
  const std::uint32_t keyRead = 0x20019;
  ASSERT_EQ(port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, keyRead, &key, nullptr),
            kErrorSuccess);
  // A key opened for reading refuses writes, as on Windows.
  const std::uint8_t data[] = {0};
  EXPECT_EQ(port.RegSetValueExA(key, "X", kRegSz, data, 1), kErrorAccessDenied);
  port.RegCloseKey(key);
}

// This imitates another program enlarging a value between a reader's size query and its read. Code
// that reads registry values has to cope with kErrorMoreData here and ask again.
TEST(FakePortInjection, ValueGrowsOnceAfterItsSizeQuery) {
  FakePort port;
  port.SetString(kDesktop, "V", "abc");
  port.GrowValueAfterSizeQuery(kDesktop, "v", 3);
  KeyHandle key = 0;
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr);
  std::uint32_t size = 0;
  ASSERT_EQ(port.RegQueryValueExA(key, "V", nullptr, nullptr, &size), kErrorSuccess);
  // Three letters and the terminating NUL make 4 bytes. The value grows by 3 only after this size
  // has been reported.
  EXPECT_EQ(size, 4u);
  std::uint8_t buffer[16];
  // The buffer has room for 16 bytes, but the call is told 4, the size just reported. That stated
  // capacity is what makes the read fail, and the call puts the size now needed, 4 + 3 = 7, in its
  // place.
  std::uint32_t got = size;
  EXPECT_EQ(port.RegQueryValueExA(key, "V", nullptr, buffer, &got), kErrorMoreData);
  EXPECT_EQ(got, 7u);
  // Only once: the next size query reports the grown size and it stays.
  ASSERT_EQ(port.RegQueryValueExA(key, "V", nullptr, nullptr, &size), kErrorSuccess);
  got = size;
  EXPECT_EQ(port.RegQueryValueExA(key, "V", nullptr, buffer, &got), kErrorSuccess);
  EXPECT_EQ(got, 7u);
  port.RegCloseKey(key);
}

// Unlike DenyFullAccess, which already fails the open, RefuseWrites makes the write itself fail.
// The stored bytes must stay as they were, including the NUL that SetString added.
TEST(FakePortInjection, RefusedWritesKeepTheValue) {
  FakePort port;
  port.SetString(kDesktop, "V", "old");
  port.RefuseWrites(kDesktop);
  KeyHandle key = 0;
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &key, nullptr);
  const std::uint8_t data[] = {'n', 0};
  EXPECT_EQ(port.RegSetValueExA(key, "V", kRegSz, data, 2), kErrorAccessDenied);
  EXPECT_EQ(port.GetValue(kDesktop, "V")->bytes, (std::vector<std::uint8_t>{'o', 'l', 'd', 0}));
  port.RegCloseKey(key);
}

// A failed close must not release the search: the handle stays valid, still counts as open, and
// can be closed by a second call. Code that gives up after the first failure therefore shows up in
// OpenFindCount.
TEST(FakePortInjection, FailedFindCloseLeavesTheSearchOpen) {
  FakePort port;
  port.AddFile("C:\\W\\a.scr");
  port.FailCall("FindClose", 1);
  FindData entry;
  FindHandle search = port.FindFirstFileA("C:\\W\\*.scr", &entry);
  ASSERT_NE(search, 0u);
  EXPECT_EQ(port.FindClose(search), 0);
  EXPECT_EQ(port.OpenFindCount(), 1);
  EXPECT_EQ(port.FindClose(search), 1);
  EXPECT_EQ(port.OpenFindCount(), 0);
}

// A stale handle has to stay invalid for good. If the number were given out again, closing the
// first key twice would silently close the second one, and a double close in the code under test
// would go unnoticed.
TEST(FakePortSetup, HandlesAreNeverReused) {
  FakePort port;
  KeyHandle first = 0, second = 0;
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &first, nullptr);
  port.RegCloseKey(first);
  port.RegCreateKeyExA(kHkeyCurrentUser, kDesktop, 0, kKeyAllAccess, &second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(port.RegCloseKey(first), kErrorInvalidHandle);
  EXPECT_EQ(port.RegCloseKey(second), kErrorSuccess);
}

TEST(FakePortSetup, LinksAndTheirFinalPaths) {
  FakePort port;
  port.AddFile("C:\\WIN\\SYS\\b.scr");
  port.AddDirectoryLink("C:\\WIN\\SYS\\loop", "C:\\WIN");
  port.AddDirectoryLink("C:\\WIN\\dead", "C:\\NOWHERE");
  std::string final;
  // The path goes round the loop twice: loop leads to C:\WIN, SYS to C:\WIN\SYS, loop back to
  // C:\WIN, and sys to C:\WIN\SYS again. The result has no link left in it and uses the stored
  // letter case, not the caller's.
  ASSERT_TRUE(port.GetFinalPathNameA("c:\\win\\sys\\loop\\SYS\\loop\\sys", &final));
  EXPECT_EQ(final, "C:\\WIN\\SYS");
  EXPECT_FALSE(port.GetFinalPathNameA("C:\\WIN\\dead", &final));

  FindData entry;
  FindHandle search = port.FindFirstFileA("C:\\WIN\\*", &entry);
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  do {
    entries.emplace_back(entry.name, entry.attributes);
  } while (port.FindNextFileA(search, &entry) != 0);
  port.FindClose(search);
  // A link is listed as itself, with the reparse point flag added to the directory flag, even when
  // its target does not exist.
  const std::uint32_t link = kFileAttributeDirectory | kFileAttributeReparsePoint;
  EXPECT_THAT(entries, ElementsAre(std::pair<std::string, std::uint32_t>{".", 0x10},
                                   std::pair<std::string, std::uint32_t>{"..", 0x10},
                                   std::pair<std::string, std::uint32_t>{"SYS", 0x10},
                                   std::pair<std::string, std::uint32_t>{"dead", link}));
  // A dangling link lists nothing.
  EXPECT_EQ(port.FindFirstFileA("C:\\WIN\\dead\\*", &entry), 0u);
}

// The fake's model of the search's name matching, on Windows' rules: the
// results are those Wine 8 gives for the same directory, but for "*.sc?",
// whose trailing "?" also matches nothing on Windows (Wine lists no "x.sc").
TEST(FakePortSetup, SearchMatchesLongOrShortNames) {
  FakePort port;
  // Six of these names do not fit the 8.3 form, because of a long base, a long extension, a second
  // dot or a space, and so have a generated short name. f.s, NOEXT and x.sc fit and have none,
  // which is why "*~*" leaves them out.
  for (const char* name : {"abcdefghij.scr", "b.scrx", "d.scrap", "e.scr.txt", "f.s", "g.SCRollo",
                           "long name.scr", "NOEXT", "x.sc"}) {
    port.AddFile(std::string("C:\\S\\") + name);
  }
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  // "*.scr" finds b.scrx because its short name's extension is cut to three letters. e.scr.txt is
  // not found, as its extension is the part after the last dot. "?.scr" finds nothing: the short
  // name of b.scrx has more than one character before the dot.
  const Case cases[] = {
      {"*.scr", {"abcdefghij.scr", "b.scrx", "d.scrap", "g.SCRollo", "long name.scr"}},
      {"*.sc?", {"abcdefghij.scr", "b.scrx", "d.scrap", "g.SCRollo", "long name.scr", "x.sc"}},
      {"*.sc", {"x.sc"}},
      {"b*.scr", {"b.scrx"}},
      {"?.scr", {}},
      {"*.s", {"f.s"}},
      {"*~*", {"abcdefghij.scr", "b.scrx", "d.scrap", "e.scr.txt", "g.SCRollo", "long name.scr"}},
      {"noext", {"NOEXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<std::string> names;
    FindData entry;
    const FindHandle search = port.FindFirstFileA(std::string("C:\\S\\") + c.mask, &entry);
    // A mask without matches returns 0 and opens no search, so names stays empty, as "?.scr"
    // expects.
    if (search != 0) {
      do {
        names.push_back(entry.name);
      } while (port.FindNextFileA(search, &entry) != 0);
      port.FindClose(search);
    }
    EXPECT_EQ(names, c.names);
  }
  // A drive's root lists no "." and "..".
  FindData entry;
  const FindHandle root = port.FindFirstFileA("C:\\*", &entry);
  ASSERT_NE(root, 0u);
  EXPECT_EQ(entry.name, "S");
  EXPECT_EQ(port.FindNextFileA(root, &entry), 0);
  port.FindClose(root);
}

TEST(FakePortSetup, ShiftJisTrailBackslashIsPartOfTheName) {
  // The second byte of this character is 0x5C, the code of a backslash. Splitting the path byte by
  // byte would give a directory "\x95" holding a file ".scr".
  const std::string hyo = "\x95\\";
  FakePort port;
  port.SetCodePage(FakePort::CodePage::kShiftJis);
  port.AddFile("C:\\J\\" + hyo + ".scr");
  FindData entry;
  FindHandle search = port.FindFirstFileA("C:\\J\\*.scr", &entry);
  ASSERT_NE(search, 0u);
  EXPECT_EQ(entry.name, hyo + ".scr");
  port.FindClose(search);
  EXPECT_TRUE(port.IsDBCSLeadByte(0x95));
  // Shift-JIS lead bytes run from 0x81 to 0x9F and from 0xE0 to 0xFC. 0xFC is the last of them,
  // and 0xA0 lies just past the end of the first range.
  EXPECT_TRUE(port.IsDBCSLeadByte(0xFC));
  EXPECT_FALSE(port.IsDBCSLeadByte(0xA0));
  FakePort western;
  EXPECT_FALSE(western.IsDBCSLeadByte(0x95));
}

// "\x82\x61" and "\x82\x41" are two different Shift-JIS characters whose
// trail bytes happen to be "a" and "A": names made of them differ, as on Windows,
// in the file system and in the registry alike.
TEST(FakePortSetup, ShiftJisNamesDifferingInATrailByteAreDifferent) {
  const std::string lower = "\x82\x61";
  const std::string upper = "\x82\x41";
  FakePort port;
  port.SetCodePage(FakePort::CodePage::kShiftJis);
  port.AddFile("C:\\J\\" + lower + ".scr");
  port.AddFile("C:\\J\\" + upper + ".scr");
  // Only the lower name gets a directory, so the lookups under the upper name below must fail.
  // Folding case byte by byte would turn 0x61 into 0x41 and make them succeed.
  port.AddDirectory("C:\\J\\" + lower);
  port.AddFile("C:\\J\\" + lower + "\\in.scr");
  std::vector<std::string> names;
  FindData entry;
  FindHandle search = port.FindFirstFileA("C:\\J\\*", &entry);
  ASSERT_NE(search, 0u);
  do {
    names.push_back(entry.name);
  } while (port.FindNextFileA(search, &entry) != 0);
  port.FindClose(search);
  // Entries come in the order they were added, not sorted: the name with 0x61 stands before the
  // one with 0x41.
  EXPECT_THAT(names, ElementsAre(".", "..", lower + ".scr", upper + ".scr", lower));
  EXPECT_EQ(port.FindFirstFileA("C:\\J\\" + upper + "\\*", &entry), 0u)
      << "no directory of that name";
  std::string final;
  EXPECT_FALSE(port.GetFinalPathNameA("C:\\J\\" + upper, &final));

  port.SetString("Software\\" + lower, "v" + lower, "1");
  EXPECT_FALSE(port.KeyExists("Software\\" + upper));
  EXPECT_FALSE(port.GetValue("Software\\" + lower, "v" + upper).has_value());
  // Single-byte letters still match in either case, next to a double-byte character that has to
  // match exactly.
  EXPECT_TRUE(port.GetValue("SOFTWARE\\" + lower, "V" + lower).has_value());
}

// Discovery reads directories on worker threads against the fake: its calls,
// set-up helpers included, may run at once (checked by ThreadSanitizer in a
// sanitised build; without the lock the shared log and tree break here too).
TEST(FakePortThreads, CallsFromSeveralThreadsAtOnceAllTakeEffect) {
  FakePort port;
  port.AddFile("C:\\shared\\a.scr");
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  // Sized before the threads start, so that each thread writes only its own element and the vector
  // never reallocates. It is read after the joins.
  std::vector<int> listed(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it. The captured references
    // stay valid because the threads are joined before the objects go out of scope.
    threads.emplace_back([&port, &listed, t] {
      const std::string own = "C:\\own" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        port.AddFile(own + "\\f" + std::to_string(round) + ".scr");
        FindData entry;
        const FindHandle search = port.FindFirstFileA("C:\\shared\\*.scr", &entry);
        if (search != 0) {
          ++listed[t];
          while (port.FindNextFileA(search, &entry) != 0) {
          }
          port.FindClose(search);
        }
        port.SetString("Software\\T" + std::to_string(t), "v", std::to_string(round));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(listed, ::testing::Each(kRounds));
  EXPECT_EQ(port.OpenFindCount(), 0);
  // Four threads with 200 rounds each make 800 logged searches. This check has to come before the
  // loop below, which adds searches of its own.
  EXPECT_EQ(port.CallsTo("FindFirstFileA").size(), std::size_t{kThreads * kRounds});
  for (int t = 0; t < kThreads; ++t) {
    int files = 0;
    FindData entry;
    const FindHandle search =
        port.FindFirstFileA("C:\\own" + std::to_string(t) + "\\*.scr", &entry);
    ASSERT_NE(search, 0u);
    do {
      ++files;
    } while (port.FindNextFileA(search, &entry) != 0);
    port.FindClose(search);
    // Each round added a file with a different name, so a count below 200 means that an insertion
    // was lost.
    EXPECT_EQ(files, kRounds);
    EXPECT_TRUE(port.GetValue("Software\\T" + std::to_string(t), "v").has_value());
  }
}

// The longest pattern counts characters of the code page: a double-byte
// character once (FindFirstFileA measures the pattern after converting it to
// Unicode).
TEST(FakePortSetup, PatternLengthCountsDoubleByteCharactersOnce) {
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\x82\xa0";
  // 60 bytes are 30 whole characters; an odd count would cut one in half. In bytes the pattern is
  // 5 + 200 + 1 + 60 + 2 = 268, in characters 5 + 100 + 1 + 30 + 2 = 138.
  const std::string dir = "C:\\J\\" + wide + "\\" + wide.substr(0, 60);
  const std::string pattern = dir + "\\*";
  ASSERT_EQ(pattern.size(), 268u);  // bytes; 138 Shift-JIS characters
  for (const FakePort::CodePage codePage :
       {FakePort::CodePage::kShiftJis, FakePort::CodePage::kSingleByte}) {
    FakePort port;
    port.SetCodePage(codePage);
    port.AddFile(dir + "\\in.scr");
    FindData entry;
    const FindHandle search = port.FindFirstFileA(pattern, &entry);
    // The same bytes pass as 138 Shift-JIS characters but are too long as 268 single-byte ones, so
    // only the code page decides the result.
    EXPECT_EQ(search != 0, codePage == FakePort::CodePage::kShiftJis);
    if (search != 0) port.FindClose(search);
  }
}

}  // namespace
}  // namespace dormil
