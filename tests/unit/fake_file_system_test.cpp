// The in-memory file system's own model and helpers: links, its name
// matching, code pages, threads. What it shares with the real file system is
// checked by the contract tests.
#include "fake_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fake_registry.h"

namespace dormil {
namespace {

using ::testing::ElementsAre;

TEST(FakeFileSystem, FailedFindCloseLeavesTheSearchOpen) {
  FakeFileSystem port;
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

TEST(FakeFileSystem, LinksAndTheirFinalPaths) {
  FakeFileSystem port;
  port.AddFile("C:\\WIN\\SYS\\b.scr");
  port.AddDirectoryLink("C:\\WIN\\SYS\\loop", "C:\\WIN");
  port.AddDirectoryLink("C:\\WIN\\dead", "C:\\NOWHERE");
  std::string final;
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
TEST(FakeFileSystem, SearchMatchesLongOrShortNames) {
  FakeFileSystem port;
  for (const char* name : {"abcdefghij.scr", "b.scrx", "d.scrap", "e.scr.txt", "f.s", "g.SCRollo",
                           "long name.scr", "NOEXT", "x.sc"}) {
    port.AddFile(std::string("C:\\S\\") + name);
  }
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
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

TEST(FakeFileSystem, ShiftJisTrailBackslashIsPartOfTheName) {
  const std::string hyo = "\x95\\";
  FakeFileSystem port;
  port.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  port.AddFile("C:\\J\\" + hyo + ".scr");
  FindData entry;
  FindHandle search = port.FindFirstFileA("C:\\J\\*.scr", &entry);
  ASSERT_NE(search, 0u);
  EXPECT_EQ(entry.name, hyo + ".scr");
  port.FindClose(search);
  EXPECT_TRUE(port.IsDBCSLeadByte(0x95));
  EXPECT_TRUE(port.IsDBCSLeadByte(0xFC));
  EXPECT_FALSE(port.IsDBCSLeadByte(0xA0));
  FakeFileSystem western;
  EXPECT_FALSE(western.IsDBCSLeadByte(0x95));
}

// "\x82\x61" and "\x82\x41" are two different Shift-JIS characters whose
// trail bytes happen to be "a" and "A": names made of them differ, as on Windows
// (the registry: fake_registry_test.cpp).
TEST(FakeFileSystem, ShiftJisNamesDifferingInATrailByteAreDifferent) {
  const std::string lower = "\x82\x61";
  const std::string upper = "\x82\x41";
  FakeFileSystem port;
  port.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  port.AddFile("C:\\J\\" + lower + ".scr");
  port.AddFile("C:\\J\\" + upper + ".scr");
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
  EXPECT_THAT(names, ElementsAre(".", "..", lower + ".scr", upper + ".scr", lower));
  EXPECT_EQ(port.FindFirstFileA("C:\\J\\" + upper + "\\*", &entry), 0u)
      << "no directory of that name";
  std::string final;
  EXPECT_FALSE(port.GetFinalPathNameA("C:\\J\\" + upper, &final));
}

// Discovery reads directories on worker threads against the fakes: their calls,
// set-up helpers included, may run at once (checked by ThreadSanitizer in a
// sanitised build; without the lock the shared log and tree break here too).
TEST(FakeFileSystem, CallsFromSeveralThreadsAtOnceAllTakeEffect) {
  FakeFileSystem port;
  FakeRegistry registry;
  port.AddFile("C:\\shared\\a.scr");
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  std::vector<int> listed(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&port, &registry, &listed, t] {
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
        registry.SetString("Software\\T" + std::to_string(t), "v", std::to_string(round));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(listed, ::testing::Each(kRounds));
  EXPECT_EQ(port.OpenFindCount(), 0);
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
    EXPECT_EQ(files, kRounds);
    EXPECT_TRUE(registry.GetValue("Software\\T" + std::to_string(t), "v").has_value());
  }
}

// The longest pattern counts characters of the code page: a double-byte
// character once (FindFirstFileA measures the pattern after converting it to
// Unicode).
TEST(FakeFileSystem, PatternLengthCountsDoubleByteCharactersOnce) {
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\x82\xa0";
  const std::string dir = "C:\\J\\" + wide + "\\" + wide.substr(0, 60);
  const std::string pattern = dir + "\\*";
  ASSERT_EQ(pattern.size(), 268u);  // bytes; 138 Shift-JIS characters
  for (const FakeFileSystem::CodePage codePage :
       {FakeFileSystem::CodePage::kShiftJis, FakeFileSystem::CodePage::kSingleByte}) {
    FakeFileSystem port;
    port.SetCodePage(codePage);
    port.AddFile(dir + "\\in.scr");
    FindData entry;
    const FindHandle search = port.FindFirstFileA(pattern, &entry);
    EXPECT_EQ(search != 0, codePage == FakeFileSystem::CodePage::kShiftJis);
    if (search != 0) port.FindClose(search);
  }
}

}  // namespace
}  // namespace dormil
