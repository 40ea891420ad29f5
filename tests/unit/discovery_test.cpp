// Discovery: the reference walk (two searches per directory) and the fast
// walk (one read per directory, several reader threads), which must give the
// reference walk's list item for item, against the in-memory Windows.
#include "discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "fake_file_system.h"
#include "watchdog.h"

namespace dormil {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// C:\WIN holds a.scr, SYS (b.scr, DEEP (c.scr)) and WEB (d.scr), in that
// order, with files that do not match in between.
void AddWorkedExample(FakeFileSystem& port) {
  port.AddFile("C:\\WIN\\a.scr");
  port.AddFile("C:\\WIN\\readme.txt");
  port.AddDirectory("C:\\WIN\\SYS");
  port.AddDirectory("C:\\WIN\\WEB");
  port.AddFile("C:\\WIN\\SYS\\b.scr");
  port.AddDirectory("C:\\WIN\\SYS\\DEEP");
  port.AddFile("C:\\WIN\\SYS\\DEEP\\c.scr");
  port.AddFile("C:\\WIN\\WEB\\d.scr");
  port.AddFile("C:\\WIN\\WEB\\d.scr.txt");
}

// The walk's result appended to `found`; every search must be closed after it.
std::vector<std::string> FindAll(FakeFileSystem& port, const std::string& pattern, bool recurse,
                                 std::vector<std::string> found = {}) {
  FindScreenSavers(port, pattern, recurse, [&](const std::string& path) { found.push_back(path); });
  EXPECT_EQ(port.OpenFindCount(), 0);
  return found;
}

class Discovery : public ::testing::Test {
 protected:
  std::vector<std::string> Find(const std::string& pattern, bool recurse) {
    return FindAll(port_, pattern, recurse, preset_);
  }
  void WorkedExample() { AddWorkedExample(port_); }

  FakeFileSystem port_;
  std::vector<std::string> preset_;
};

TEST_F(Discovery, WorkedExampleOrderAndSearches) {
  WorkedExample();
  EXPECT_THAT(Find("C:\\WIN\\*.scr", true),
              ElementsAre("C:\\WIN\\a.scr", "C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr",
                          "C:\\WIN\\WEB\\d.scr"));
  EXPECT_THAT(port_.CallsTo("FindFirstFileA"),
              ElementsAre("C:\\WIN\\*.scr", "C:\\WIN\\*.*", "C:\\WIN\\SYS\\*.scr",
                          "C:\\WIN\\SYS\\*.*", "C:\\WIN\\SYS\\DEEP\\*.scr",
                          "C:\\WIN\\SYS\\DEEP\\*.*", "C:\\WIN\\WEB\\*.scr", "C:\\WIN\\WEB\\*.*"));
  // Every search that started was closed.
  EXPECT_EQ(port_.CallsTo("FindClose").size(), 8u);
  // Plain directories cost no link resolution.
  EXPECT_THAT(port_.CallsTo("GetFinalPathNameA"), IsEmpty());
}

TEST_F(Discovery, WithoutRecursionOnlyThePatternsDirectory) {
  WorkedExample();
  EXPECT_THAT(Find("C:\\WIN\\*.scr", false), ElementsAre("C:\\WIN\\a.scr"));
  EXPECT_THAT(port_.CallsTo("FindFirstFileA"), ElementsAre("C:\\WIN\\*.scr"));
}

TEST_F(Discovery, AppendsAfterWhatTheCallerHas) {
  WorkedExample();
  preset_ = {"kept"};
  EXPECT_THAT(Find("C:\\WIN\\WEB\\*.scr", true), ElementsAre("kept", "C:\\WIN\\WEB\\d.scr"));
}

TEST_F(Discovery, EmptyOrMissingTreeAppendsNothing) {
  port_.AddDirectory("C:\\EMPTY");
  port_.AddDirectory("C:\\EMPTY\\SUB");
  port_.AddFile("C:\\EMPTY\\SUB\\x.txt");
  preset_ = {"kept"};
  for (const char* pattern : {"C:\\EMPTY\\*.scr", "C:\\MISSING\\*.scr", "Q:\\*.scr"}) {
    SCOPED_TRACE(pattern);
    EXPECT_THAT(Find(pattern, true), ElementsAre("kept"));
  }
}

TEST_F(Discovery, DirectoryMatchingTheMaskIsWalkedNotListed) {
  port_.AddDirectory("C:\\W\\x.scr");
  port_.AddFile("C:\\W\\x.scr\\y.scr");
  EXPECT_THAT(Find("C:\\W\\*.scr", true), ElementsAre("C:\\W\\x.scr\\y.scr"));
  EXPECT_THAT(Find("C:\\W\\*.scr", false), IsEmpty());
}

TEST_F(Discovery, HiddenAndSystemEntriesAreIncluded) {
  const std::uint32_t hs = kFileAttributeHidden | kFileAttributeSystem;
  port_.AddFile("C:\\W\\h.scr", kFileAttributeHidden);
  port_.AddFile("C:\\W\\s.scr", kFileAttributeSystem | kFileAttributeReadOnly);
  port_.AddDirectory("C:\\W\\HS", kFileAttributeDirectory | hs);
  port_.AddFile("C:\\W\\HS\\n.scr", kFileAttributeNormal);
  EXPECT_THAT(Find("C:\\W\\*.scr", true),
              ElementsAre("C:\\W\\h.scr", "C:\\W\\s.scr", "C:\\W\\HS\\n.scr"));
}

TEST_F(Discovery, OnlyTheFirstCharacterDotKeepsADirectoryOut) {
  port_.AddDirectory("C:\\W\\.hidden");
  port_.AddFile("C:\\W\\.hidden\\no.scr");
  port_.AddDirectory("C:\\W\\..x");
  port_.AddFile("C:\\W\\..x\\no.scr");
  port_.AddDirectory("C:\\W\\a.b");
  port_.AddFile("C:\\W\\a.b\\yes.scr");
  port_.AddFile("C:\\W\\.dot.scr");  // files are not tested for the dot
  EXPECT_THAT(Find("C:\\W\\*.scr", true), ElementsAre("C:\\W\\.dot.scr", "C:\\W\\a.b\\yes.scr"));
}

TEST_F(Discovery, PatternWithoutDirectoryUsesCurrentDirectoryAndBareNames) {
  port_.SetCurrentDirectory("C:\\CUR");
  port_.AddFile("C:\\CUR\\s.scr");
  port_.AddDirectory("C:\\CUR\\sub");
  port_.AddFile("C:\\CUR\\sub\\t.scr");
  EXPECT_THAT(Find("*.scr", true), ElementsAre("s.scr", "sub\\t.scr"));
  EXPECT_THAT(port_.CallsTo("FindFirstFileA"),
              ElementsAre("*.scr", "*.*", "sub\\*.scr", "sub\\*.*"));
}

TEST_F(Discovery, DriveRelativePatternKeepsTheColonForm) {
  port_.SetCurrentDirectory("A:\\CUR");
  port_.AddFile("A:\\CUR\\s.scr");
  port_.AddDirectory("A:\\CUR\\sub");
  port_.AddFile("A:\\CUR\\sub\\t.scr");
  EXPECT_THAT(Find("A:*.scr", true), ElementsAre("A:s.scr", "A:sub\\t.scr"));
  EXPECT_THAT(port_.CallsTo("FindFirstFileA"),
              ElementsAre("A:*.scr", "A:*.*", "A:sub\\*.scr", "A:sub\\*.*"));
}

TEST_F(Discovery, DoubledBackslashIsKeptEverywhere) {
  WorkedExample();
  EXPECT_THAT(Find("C:\\WIN\\\\*.scr", true),
              ElementsAre("C:\\WIN\\\\a.scr", "C:\\WIN\\\\SYS\\b.scr",
                          "C:\\WIN\\\\SYS\\DEEP\\c.scr", "C:\\WIN\\\\WEB\\d.scr"));
  EXPECT_EQ(port_.CallsTo("FindFirstFileA")[2], "C:\\WIN\\\\SYS\\*.scr");
}

TEST_F(Discovery, TrailByteBackslashStaysInTheMask) {
  // The mask is 0x95 0x5C "*.scr": files of C:\J whose name starts with that
  // character; the caption's directory part is "C:\J\".
  const std::string hyo = "\x95\\";
  port_.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  port_.AddFile("C:\\J\\" + hyo + "a.scr");
  port_.AddFile("C:\\J\\b.scr");
  port_.AddDirectory("C:\\J\\" + hyo);
  port_.AddFile("C:\\J\\" + hyo + "\\" + hyo + "c.scr");
  EXPECT_THAT(Find("C:\\J\\" + hyo + "*.scr", true),
              ElementsAre("C:\\J\\" + hyo + "a.scr", "C:\\J\\" + hyo + "\\" + hyo + "c.scr"));
}

TEST_F(Discovery, ManyFilesInManyDirectories) {
  std::vector<std::string> expected;
  for (int d = 0; d < 40; ++d) {
    const std::string dir = "C:\\BIG\\d" + std::to_string(d);
    port_.AddDirectory(dir);
    for (int f = 0; f < 100; ++f) {
      std::string path = dir;
      path.append("\\f").append(std::to_string(f)).append(f % 25 == 0 ? ".scr" : ".dll");
      port_.AddFile(path);
      if (f % 25 == 0) expected.push_back(path);
    }
  }
  EXPECT_THAT(Find("C:\\BIG\\*.scr", true), ElementsAreArray(expected));
}

TEST_F(Discovery, SearchesAreClosedWhenTheSinkThrows) {
  WorkedExample();
  int calls = 0;
  EXPECT_THROW(FindScreenSavers(port_, "C:\\WIN\\*.scr", true,
                                [&](const std::string&) {
                                  if (++calls == 3) throw std::runtime_error("full");
                                }),
               std::runtime_error);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(port_.OpenFindCount(), 0);
}

TEST(DiscoveryFailures, FailingSearchesEndOnlyTheirOwnPass) {
  struct Case {
    const char* function;
    int nth;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // The file pass of C:\WIN does not start: the directory pass still runs.
      {"FindFirstFileA",
       1,
       {"C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr", "C:\\WIN\\WEB\\d.scr"}},
      // The directory pass of C:\WIN does not start: no subdirectory.
      {"FindFirstFileA", 2, {"C:\\WIN\\a.scr"}},
      // C:\WIN's directory pass stops before its first subdirectory.
      {"FindNextFileA", 3, {"C:\\WIN\\a.scr"}},
      // The same pass stops after the subtree of SYS: WEB is not reached.
      {"FindNextFileA", 15, {"C:\\WIN\\a.scr", "C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr"}},
      // A FindNextFileA failing everywhere ends every pass after its first entry.
      {"FindNextFileA", 0, {"C:\\WIN\\a.scr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth));
    FakeFileSystem port;
    AddWorkedExample(port);
    port.FailCall(c.function, c.nth);
    EXPECT_EQ(FindAll(port, "C:\\WIN\\*.scr", true), c.expected);
  }
}

TEST_F(Discovery, DepthBeyondMaxPathEnds) {
  std::string dir = "C:\\D";
  for (int level = 0; level < 40; ++level) {
    dir += "\\0123456789";
    port_.AddFile(dir + "\\a.scr");
  }
  const std::vector<std::string> found = Find("C:\\D\\*.scr", true);
  // Level k's pattern, dir + "\*.scr", is 4 + 11 * k + 6 characters long, as
  // is its file's path: the levels up to k = 22 fit in the 260 characters the
  // ANSI file functions take.
  ASSERT_EQ(found.size(), 22u);
  EXPECT_EQ(found.back().size(), 4u + 11 * 22 + 6);
}

// Directory links ----------------------------------------------------------------

TEST_F(Discovery, LinkThatLeadsRoundInACircleIsNotEntered) {
  WorkedExample();
  port_.AddDirectoryLink("C:\\WIN\\SYS\\loop", "C:\\WIN");        // like "ln -s .. loop"
  port_.AddDirectoryLink("C:\\WIN\\self", "c:\\win");             // the top itself
  port_.AddDirectoryLink("C:\\WIN\\WEB\\toSys", "c:\\win\\sys");  // a sibling: no circle
  EXPECT_THAT(Find("C:\\WIN\\*.scr", true),
              ElementsAre("C:\\WIN\\a.scr", "C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr",
                          "C:\\WIN\\WEB\\d.scr", "C:\\WIN\\WEB\\toSys\\b.scr",
                          "C:\\WIN\\WEB\\toSys\\DEEP\\c.scr"));
  for (const std::string& pattern : port_.CallsTo("FindFirstFileA")) {
    EXPECT_EQ(pattern.find("loop"), std::string::npos) << pattern;
    EXPECT_EQ(pattern.find("self"), std::string::npos) << pattern;
  }
}

// A link may lead to a part of the tree that the walk itself never enters by
// its own path: that is no circle, and what lies there is listed.
TEST_F(Discovery, LinkIntoAPartTheWalkDoesNotEnterIsWalked) {
  port_.AddFile("C:\\W\\.cache\\dot.scr");
  port_.AddDirectoryLink("C:\\W\\toDot", "C:\\W\\.cache");
  std::string deep = "C:\\W\\deep";
  while (deep.size() < 270) deep += "\\0123456789";
  port_.AddFile(deep + "\\far.scr");
  port_.AddDirectoryLink("C:\\W\\toFar", deep);
  EXPECT_THAT(Find("C:\\W\\*.scr", true),
              ElementsAre("C:\\W\\toDot\\dot.scr", "C:\\W\\toFar\\far.scr"));
}

// Under a double-byte code page the comparison goes character by character:
// a trail byte is neither a letter to fold nor a separator.
TEST_F(Discovery, LinkComparisonKnowsDoubleByteCharacters) {
  const std::string lowerA = "\x83\x61";  // two characters differing only in
  const std::string upperA = "\x83\x41";  // the trail byte's ASCII case
  const std::string hyo = "\x95\\";       // a character whose trail byte is "\"
  struct Case {
    std::string top;
    std::string link;
    std::string target;
    std::string file;
  };
  const Case cases[] = {
      {"C:\\J\\" + lowerA, "C:\\J\\" + lowerA + "\\l", "C:\\J\\" + upperA, "C:\\J\\" + upperA},
      {"C:\\J\\" + hyo, "C:\\J\\" + hyo + "\\l", "C:\\J\\" + hyo + "x", "C:\\J\\" + hyo + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    FakeFileSystem port;
    port.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
    port.AddDirectory(c.top);
    port.AddFile(c.file + "\\s.scr");
    port.AddDirectoryLink(c.link, c.target);
    const std::string found = c.link + "\\s.scr";
    EXPECT_THAT(FindAll(port, c.top + "\\*.scr", true), ElementsAre(found));
  }
}

TEST_F(Discovery, LinkOutsideTheTreeIsWalkedOnce) {
  WorkedExample();
  port_.AddFile("D:\\EXT\\e.scr");
  port_.AddDirectoryLink("D:\\EXT\\again", "D:\\EXT");  // a loop outside the tree
  port_.AddDirectoryLink("C:\\WIN\\WEB\\ext", "D:\\EXT");
  EXPECT_THAT(Find("C:\\WIN\\*.scr", true),
              ElementsAre("C:\\WIN\\a.scr", "C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr",
                          "C:\\WIN\\WEB\\d.scr", "C:\\WIN\\WEB\\ext\\e.scr"));
}

TEST_F(Discovery, LinkToAnAncestorOfTheTopIsACircleToo) {
  WorkedExample();
  port_.AddDirectoryLink("C:\\WIN\\SYS\\DEEP\\up", "C:\\WIN");
  EXPECT_THAT(Find("C:\\WIN\\SYS\\*.scr", true),
              ElementsAre("C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr"));
}

TEST_F(Discovery, UnresolvableLinksAreWalkedAsPlainDirectories) {
  WorkedExample();
  port_.AddDirectoryLink("C:\\WIN\\dead", "C:\\NOWHERE");
  port_.AddDirectoryLink("C:\\WIN\\loop", "C:\\WIN");
  port_.FailCall("GetFinalPathNameA");
  // The loop is walked until the pattern outgrows MAX_PATH, and ends.
  const std::vector<std::string> found = Find("C:\\WIN\\*.scr", true);
  EXPECT_GT(found.size(), 10u);
  EXPECT_EQ(found[4], "C:\\WIN\\loop\\a.scr");
  for (const std::string& path : found) EXPECT_LE(path.size(), 260u) << path;
}

TEST_F(Discovery, ReparsePointThatIsNoLinkIsWalked) {
  // A reparse-point directory resolving to itself (a placeholder, say).
  port_.AddDirectory("C:\\W\\cloud", kFileAttributeDirectory | kFileAttributeReparsePoint);
  port_.AddFile("C:\\W\\cloud\\z.scr");
  EXPECT_THAT(Find("C:\\W\\*.scr", true), ElementsAre("C:\\W\\cloud\\z.scr"));
}

}  // namespace
}  // namespace dormil

namespace dormil {
namespace {

// The fast walk ------------------------------------------------------------------

struct WalkResult {
  bool complete = false;
  std::vector<std::string> paths;
  std::vector<std::size_t> batchSizes;
};

WalkResult Walk(FakeFileSystem& port, const std::string& pattern, bool recurse, unsigned threads,
                std::size_t batchSize = 3, std::stop_token stop = {}) {
  WalkResult result;
  result.complete =
      WalkScreenSavers(port, pattern, recurse, WalkOptions{threads, batchSize}, stop,
                       [&result](std::vector<std::string>&& paths) {
                         result.batchSizes.push_back(paths.size());
                         result.paths.insert(result.paths.end(), paths.begin(), paths.end());
                       });
  EXPECT_EQ(port.OpenFindCount(), 0);
  return result;
}

// Names in other scripts (UTF-8 here) under C:\WIN, each with an 8.3 name or
// none, as a volume may or may not make them: Cyrillic, Greek and Japanese.
const std::string kCyrillic = "\xD0\x9A\xD0\xB8\xD1\x80";  // "Kir"
const std::string kGreek = "\xCE\x95\xCE\xBB";             // "Ell"
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // "Nihon"
const std::string kClock = "\xE6\x99\x82\xE8\xA8\x88";     // "tokei"
void AddNamesInAnyScript(FakeFileSystem& port) {
  port.AddFile("C:\\WIN\\a.scr");
  port.AddFile("C:\\WIN\\" + kCyrillic + ".scr");
  port.SetUnicodeName("C:\\WIN\\" + kCyrillic + ".scr", "___~1.SCR");
  port.AddFile("C:\\WIN\\" + kGreek + ".scr");  // no 8.3 name
  port.SetUnicodeName("C:\\WIN\\" + kGreek + ".scr", "");
  port.AddFile("C:\\WIN\\" + kGreek + ".txt");  // no 8.3 name, matches nothing
  port.SetUnicodeName("C:\\WIN\\" + kGreek + ".txt", "");
  port.AddFile("C:\\WIN\\" + kCyrillic + "\\" + kCyrillic + ".scr");
  port.AddFile("C:\\WIN\\" + kCyrillic + "\\plain.scr");
  port.SetUnicodeName("C:\\WIN\\" + kCyrillic + "\\" + kCyrillic + ".scr", "___~1.SCR");
  port.SetUnicodeName("C:\\WIN\\" + kCyrillic, "___~1");
  port.AddFile("C:\\WIN\\" + kGreek + "\\g.scr");  // a folder without an 8.3 name
  port.SetUnicodeName("C:\\WIN\\" + kGreek, "");
  port.AddFile("C:\\WIN\\" + kJapanese + "\\" + kClock + ".scr");
  port.AddFile("C:\\WIN\\" + kJapanese + "\\b.scr");
  port.SetUnicodeName("C:\\WIN\\" + kJapanese + "\\" + kClock + ".scr", "");
  port.SetUnicodeName("C:\\WIN\\" + kJapanese, "__~1");
  port.AddFile("C:\\WIN\\" + kJapanese + "\\.?\\x.scr");  // a dot name is passed over anyway
}

// Trees that put every rule of the walk to work. Each is built afresh for the
// reference walk and for the fast one.
struct TreeCase {
  const char* name;
  std::string pattern;
  bool recurse;
  std::function<void(FakeFileSystem&)> build;
};

std::vector<TreeCase> TreeCases() {
  const std::string hyo = "\x95\\";
  std::string deep = "C:\\D";
  for (int level = 0; level < 40; ++level) deep += "\\0123456789";
  return {
      {"worked example", "C:\\WIN\\*.scr", true, AddWorkedExample},
      {"no recursion", "C:\\WIN\\*.scr", false, AddWorkedExample},
      {"missing directory", "C:\\NONE\\*.scr", true, AddWorkedExample},
      {"hidden, system, dot names, directory named like the mask", "C:\\W\\*.scr", true,
       [](FakeFileSystem& port) {
         port.AddFile("C:\\W\\h.scr", kFileAttributeHidden);
         port.AddDirectory("C:\\W\\HS", kFileAttributeDirectory | kFileAttributeSystem);
         port.AddFile("C:\\W\\HS\\n.scr", kFileAttributeNormal);
         port.AddDirectory("C:\\W\\.hidden");
         port.AddFile("C:\\W\\.hidden\\no.scr");
         port.AddFile("C:\\W\\.dot.scr");
         port.AddDirectory("C:\\W\\x.scr");
         port.AddFile("C:\\W\\x.scr\\y.scr");
         port.AddFile("C:\\W\\long name with spaces.scr");
         port.AddFile("C:\\W\\x.scrx");  // found by its short name
         port.AddFile("C:\\W\\x.sc");
       }},
      {"current directory", "*.scr", true,
       [](FakeFileSystem& port) {
         port.SetCurrentDirectory("C:\\CUR");
         port.AddFile("C:\\CUR\\s.scr");
         port.AddFile("C:\\CUR\\sub\\t.scr");
       }},
      {"drive relative", "A:*.scr", true,
       [](FakeFileSystem& port) {
         port.SetCurrentDirectory("A:\\CUR");
         port.AddFile("A:\\CUR\\s.scr");
         port.AddFile("A:\\CUR\\sub\\t.scr");
       }},
      {"doubled backslash", "C:\\WIN\\\\*.scr", true, AddWorkedExample},
      {"trail byte backslash in the mask", "C:\\J\\" + hyo + "*.scr", true,
       [hyo](FakeFileSystem& port) {
         port.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
         port.AddFile("C:\\J\\" + hyo + "a.scr");
         port.AddFile("C:\\J\\b.scr");
         port.AddFile("C:\\J\\" + hyo + "\\" + hyo + "c.scr");
       }},
      {"deeper than the file functions reach", "C:\\D\\*.scr", true,
       [deep](FakeFileSystem& port) {
         for (std::size_t end = deep.find('\\', 4); end != std::string::npos;
              end = deep.find('\\', end + 1)) {
           port.AddFile(deep.substr(0, end) + "\\a.scr");
         }
       }},
      {"UTF-8 code page: deep directories of two-byte characters", "C:\\U\\*.scr", true,
       [](FakeFileSystem& port) {
         port.SetCodePage(FakeFileSystem::CodePage::kUtf8);
         std::string dir = "C:\\U";
         for (int level = 0; level < 30; ++level) {
           dir += "\\";
           for (int c = 0; c < 10; ++c) dir += "\xC3\xA9";  // 10 units, 20 bytes
           port.AddFile(dir + "\\a.scr");
         }
       }},
      {"UTF-8 code page: characters beyond the BMP count twice", "C:\\U\\*.scr", true,
       [](FakeFileSystem& port) {
         port.SetCodePage(FakeFileSystem::CodePage::kUtf8);
         std::string dir = "C:\\U";
         for (int level = 0; level < 30; ++level) {
           dir += "\\";
           for (int c = 0; c < 5; ++c) dir += "\xF0\x9F\x98\x80";  // 10 units, 20 bytes
           port.AddFile(dir + "\\a.scr");
         }
       }},
      {"long mask at the length limit", "C:\\D\\*" + std::string(30, '?') + ".scr", true,
       [deep](FakeFileSystem& port) {
         for (std::size_t end = deep.find('\\', 4); end != std::string::npos;
              end = deep.find('\\', end + 1)) {
           port.AddFile(deep.substr(0, end) + "\\a" + std::string(30, 'b') + ".scr");
         }
       }},
      {"links: circles, outside, unentered parts, self", "C:\\WIN\\*.scr", true,
       [](FakeFileSystem& port) {
         AddWorkedExample(port);
         port.AddDirectoryLink("C:\\WIN\\SYS\\loop", "C:\\WIN");
         port.AddDirectoryLink("C:\\WIN\\WEB\\toSys", "C:\\WIN\\SYS");
         port.AddFile("D:\\EXT\\e.scr");
         port.AddDirectoryLink("D:\\EXT\\again", "D:\\EXT");
         port.AddDirectoryLink("C:\\WIN\\WEB\\ext", "D:\\EXT");
         port.AddFile("C:\\WIN\\.cache\\dot.scr");
         port.AddDirectoryLink("C:\\WIN\\toDot", "C:\\WIN\\.cache");
         port.AddDirectoryLink("C:\\WIN\\dead", "C:\\NOWHERE");
         port.AddDirectory("C:\\WIN\\cloud", kFileAttributeDirectory | kFileAttributeReparsePoint);
         port.AddFile("C:\\WIN\\cloud\\z.scr");
       }},
      {"names in any script, Western code page", "C:\\WIN\\*.scr", true, AddNamesInAnyScript},
      {"names in any script, UTF-8 code page", "C:\\WIN\\*.scr", true,
       [](FakeFileSystem& port) {
         port.SetCodePage(FakeFileSystem::CodePage::kUtf8);
         AddNamesInAnyScript(port);
       }},
      {"links nobody can resolve", "C:\\WIN\\*.scr", true,
       [](FakeFileSystem& port) {
         AddWorkedExample(port);
         port.AddDirectoryLink("C:\\WIN\\loop", "C:\\WIN");
         port.FailCall("GetFinalPathNameA");
       }},
      // Names and the table of subdirectories each pass 64 KiB, where their
      // buffers leave ordinary growth.
      {"one directory of 3,000 subdirectories with long names", "C:\\SXS\\*.scr", true,
       [](FakeFileSystem& port) {
         for (int d = 0; d < 3000; ++d) {
           const std::string dir = "C:\\SXS\\amd64_microsoft-windows-component-" +
                                   std::to_string(d) + "_31bf3856ad364e35";
           port.AddDirectory(dir);
           if (d % 250 == 0) port.AddFile(dir + "\\s" + std::to_string(d) + ".scr");
         }
       }},
  };
}

TEST(FastWalk, GivesTheReferenceListOnEveryTreeWithAnyNumberOfThreads) {
  for (const TreeCase& tree : TreeCases()) {
    FakeFileSystem referencePort;
    tree.build(referencePort);
    const std::vector<std::string> expected = FindAll(referencePort, tree.pattern, tree.recurse);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(std::string(tree.name) + ", threads " + std::to_string(threads));
      FakeFileSystem port;
      tree.build(port);
      const WalkResult result = Walk(port, tree.pattern, tree.recurse, threads);
      EXPECT_TRUE(result.complete);
      EXPECT_EQ(result.paths, expected);
      for (std::size_t size : result.batchSizes) {
        EXPECT_GE(size, 1u);
        EXPECT_LE(size, 3u);
      }
    }
  }
}

// Under a Western code page the names come back with "?": each is walked and
// listed by its 8.3 name, which opens it; one without is skipped and counted
// (the Greek file and folder, the Japanese file). Under 65001 every name
// comes back whole. Both walks, on any number of threads, agree.
TEST(NamesInAnyScript, ListedByA83NameThatOpensOrCounted) {
  struct Case {
    FakeFileSystem::CodePage codePage;
    std::vector<std::string> listed;
    std::size_t skipped;
  };
  const Case cases[] = {
      {FakeFileSystem::CodePage::kSingleByte,
       {"C:\\WIN\\a.scr", "C:\\WIN\\___~1.SCR", "C:\\WIN\\___~1\\___~1.SCR",
        "C:\\WIN\\___~1\\plain.scr", "C:\\WIN\\__~1\\b.scr"},
       3},
      {FakeFileSystem::CodePage::kUtf8,
       {"C:\\WIN\\a.scr", "C:\\WIN\\" + kCyrillic + ".scr", "C:\\WIN\\" + kGreek + ".scr",
        "C:\\WIN\\" + kCyrillic + "\\" + kCyrillic + ".scr",
        "C:\\WIN\\" + kCyrillic + "\\plain.scr", "C:\\WIN\\" + kGreek + "\\g.scr",
        "C:\\WIN\\" + kJapanese + "\\" + kClock + ".scr", "C:\\WIN\\" + kJapanese + "\\b.scr"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage == FakeFileSystem::CodePage::kUtf8 ? "65001" : "Western");
    FakeFileSystem port;
    port.SetCodePage(c.codePage);
    AddNamesInAnyScript(port);
    std::vector<std::string> found;
    std::size_t skipped = 0;
    FindScreenSavers(
        port, "C:\\WIN\\*.scr", true, [&](const std::string& path) { found.push_back(path); },
        &skipped);
    EXPECT_EQ(found, c.listed);
    EXPECT_EQ(skipped, c.skipped);
    for (const std::string& path : found) {
      const std::uint32_t attributes = port.GetFileAttributesA(path);
      EXPECT_NE(attributes, kInvalidFileAttributes) << path;
      EXPECT_EQ(attributes & kFileAttributeDirectory, 0u) << path;
    }
    for (unsigned threads : {1u, 2u, 8u}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      std::vector<std::string> walked;
      std::size_t walkSkipped = 0;
      EXPECT_TRUE(WalkScreenSavers(
          port, "C:\\WIN\\*.scr", true, WalkOptions{threads, 2}, {},
          [&](std::vector<std::string>&& paths) {
            walked.insert(walked.end(), paths.begin(), paths.end());
          },
          &walkSkipped));
      EXPECT_EQ(walked, c.listed);
      EXPECT_EQ(walkSkipped, c.skipped);
    }
    EXPECT_EQ(port.OpenFindCount(), 0);
  }
}

TEST(FastWalk, ReadsEachDirectoryOnce) {
  FakeFileSystem port;
  AddWorkedExample(port);
  Walk(port, "C:\\WIN\\*.scr", true, 1);
  EXPECT_THAT(
      port.CallsTo("FindFirstFileA"),
      ElementsAre("C:\\WIN\\*", "C:\\WIN\\SYS\\*", "C:\\WIN\\SYS\\DEEP\\*", "C:\\WIN\\WEB\\*"));
  EXPECT_THAT(port.CallsTo("GetFinalPathNameA"), IsEmpty());

  FakeFileSystem parallel;
  AddWorkedExample(parallel);
  Walk(parallel, "C:\\WIN\\*.scr", true, 4);
  EXPECT_EQ(parallel.CallsTo("FindFirstFileA").size(), 4u);
}

// Counts the directories read (searches opened) and, at each, how far the
// reads have gone beyond what the walk has handed out.
class CountsReadsAhead : public FakeFileSystem {
 public:
  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override {
    {
      std::lock_guard lock(mutex_);
      ++reads_;
      mostAhead_ = std::max(mostAhead_, reads_ - handedOut_);
    }
    changed_.notify_all();
    return FakeFileSystem::FindFirstFileA(pattern, data);
  }
  void HandedOut(std::size_t paths) {
    std::lock_guard lock(mutex_);
    handedOut_ += paths;
  }
  // Waits until `reads` directories have been read; false if not within 10 s.
  bool WaitForReads(std::size_t reads) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reads_ >= reads; });
  }
  // Whether more than `reads` are read within `time`.
  bool ReadsMoreWithin(std::size_t reads, std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return reads_ > reads; });
  }
  std::size_t MostAhead() {
    std::lock_guard lock(mutex_);
    return mostAhead_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t reads_ = 0;
  std::size_t handedOut_ = 0;
  std::size_t mostAhead_ = 0;
};

// While the walk's own thread is held up (here by the sink), readers read
// ahead of it, and stop at the look-ahead: what they read waits in memory.
// Every directory holds one file, so the paths handed out count the
// directories the walk has reached.
TEST(FastWalk, ReadsAheadOfTheListAndNoFurtherThanTheLookAhead) {
  constexpr std::size_t kLookAhead = 4;
  for (unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    CountsReadsAhead port;
    port.AddFile("C:\\L\\top.scr");
    for (int d = 0; d < 12; ++d) {
      const std::string dir = "C:\\L\\d" + std::to_string(d / 10) + std::to_string(d % 10);
      port.AddFile(dir + "\\f.scr");
      port.AddFile(dir + "\\sub\\g.scr");
    }
    std::vector<std::string> walked;
    bool first = true;
    const bool complete = WalkScreenSavers(
        port, "C:\\L\\*.scr", true, WalkOptions{threads, 1, 0, kLookAhead}, {},
        [&](std::vector<std::string>&& paths) {
          if (first) {
            first = false;
            // The top is read; readers now read ahead, up to the look-ahead.
            EXPECT_TRUE(port.WaitForReads(1 + kLookAhead)) << "no reader read ahead";
            // A walk without the limit reads on at once (time for it to show,
            // which a walk within the limit never uses up to pass).
            EXPECT_FALSE(port.ReadsMoreWithin(1 + kLookAhead, std::chrono::milliseconds(300)))
                << "read beyond the look-ahead";
          }
          port.HandedOut(paths.size());
          walked.insert(walked.end(), paths.begin(), paths.end());
        });
    EXPECT_TRUE(complete);
    // Ahead: the look-ahead, and the one the walk reads for itself.
    EXPECT_LE(port.MostAhead(), kLookAhead + 1);
    EXPECT_EQ(walked, FindAll(port, "C:\\L\\*.scr", true));
  }
}

// Which thread read each directory, in order.
class RecordsReadingThreads : public FakeFileSystem {
 public:
  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override {
    {
      std::lock_guard lock(mutex_);
      readers_.push_back(std::this_thread::get_id());
    }
    changed_.notify_all();
    return FakeFileSystem::FindFirstFileA(pattern, data);
  }
  // Waits until a thread other than `self` has read a directory; false if
  // none within 10 s.
  bool WaitForReadOnAnotherThread(std::thread::id self) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::any_of(readers_.begin(), readers_.end(),
                         [self](std::thread::id id) { return id != self; });
    });
  }
  std::vector<std::thread::id> Readers() {
    std::lock_guard lock(mutex_);
    return readers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread::id> readers_;
};

// The top and the first `readersAfter` directories are read by the calling
// thread alone; then the readers start and read ahead (the walk is held up
// in the sink until one has).
TEST(FastWalk, ReadersStartAfterTheFirstDirectories) {
  constexpr std::size_t kReadersAfter = 10;
  RecordsReadingThreads port;
  for (int d = 0; d < 30; ++d) {
    port.AddFile("C:\\S\\d" + std::to_string(d / 10) + std::to_string(d % 10) + "\\f.scr");
  }
  const std::thread::id self = std::this_thread::get_id();
  std::size_t handedOut = 0;
  std::vector<std::string> walked;
  const bool complete = WalkScreenSavers(
      port, "C:\\S\\*.scr", true,
      WalkOptions{.threads = 2, .batchSize = 1, .readersAfter = kReadersAfter}, {},
      [&](std::vector<std::string>&& paths) {
        if (++handedOut == kReadersAfter + 1) {
          EXPECT_TRUE(port.WaitForReadOnAnotherThread(self)) << "no reader started";
        }
        walked.insert(walked.end(), paths.begin(), paths.end());
      });
  EXPECT_TRUE(complete);
  const std::vector<std::thread::id> readers = port.Readers();
  ASSERT_GT(readers.size(), kReadersAfter + 1);
  for (std::size_t i = 0; i <= kReadersAfter; ++i) {
    EXPECT_EQ(readers[i], self) << "read " << i << " on another thread";
  }
  EXPECT_EQ(walked, FindAll(port, "C:\\S\\*.scr", true));
}

// Random trees with links anywhere, including to ancestors, siblings and
// into hidden parts: the fast walk ends and matches the reference.
TEST(FastWalk, MatchesTheReferenceOnRandomTrees) {
  const char* const extensions[] = {".scr", ".SCR", ".scrx", ".sc", ".dll", ".scr.txt", ""};
  for (unsigned seed = 1; seed <= 25; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    auto build = [&](FakeFileSystem& port) {
      random.seed(seed);
      std::vector<std::string> dirs = {"C:\\R"};
      port.AddDirectory("C:\\R");
      for (int i = 0; i < 60; ++i) {
        const std::string parent = dirs[pick(dirs.size())];
        const std::string name = (pick(8) == 0 ? "." : "") + std::string("n") + std::to_string(i);
        switch (pick(4)) {
          case 0:
            port.AddDirectory(parent + "\\" + name);
            dirs.push_back(parent + "\\" + name);
            break;
          case 1:
            port.AddDirectoryLink(parent + "\\" + name, dirs[pick(dirs.size())]);
            break;
          default:
            port.AddFile(parent + "\\" + name + extensions[pick(std::size(extensions))],
                         pick(3) == 0 ? kFileAttributeHidden : kFileAttributeArchive);
        }
      }
    };
    FakeFileSystem referencePort;
    build(referencePort);
    const std::vector<std::string> expected = FindAll(referencePort, "C:\\R\\*.scr", true);
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", threads " + std::to_string(threads));
      FakeFileSystem port;
      build(port);
      const WalkResult result = Walk(port, "C:\\R\\*.scr", true, threads);
      EXPECT_TRUE(result.complete);
      EXPECT_EQ(result.paths, expected);
    }
  }
}

// Shapes that make the threads wait on each other: a long chain of single
// directories (readers idle, the walk waiting for every level), then wide fans
// (many directories queued at once for idle readers). Run often, with more
// readers than directories at times, so that a wake-up lost anywhere hangs.
TEST(FastWalk, ChainsAndFansEndWithTheReferenceListOnEveryRun) {
  auto build = [](FakeFileSystem& port) {
    std::string chain = "C:\\T";
    for (int level = 0; level < 40; ++level) {
      chain += "\\c" + std::to_string(level);
      port.AddFile(chain + "\\l" + std::to_string(level) + ".scr");
    }
    for (int fan = 0; fan < 12; ++fan) {
      const std::string dir = chain + "\\f" + std::to_string(fan);
      port.AddDirectory(dir);
      for (int leaf = 0; leaf < fan; ++leaf) {
        port.AddFile(dir + "\\g" + std::to_string(leaf) + "\\x.scr");
      }
    }
  };
  FakeFileSystem referencePort;
  build(referencePort);
  const std::vector<std::string> expected = FindAll(referencePort, "C:\\T\\*.scr", true);
  ASSERT_EQ(expected.size(), 40u + 66u);
  // A lost wake-up would leave a walk waiting for ever; the watchdog stops it,
  // so that the fault fails the test instead of hanging it.
  std::stop_source walkStop;
  const Watchdog watchdog(std::chrono::seconds(120), [&walkStop] { walkStop.request_stop(); });
  for (unsigned threads : {2u, 3u, 8u}) {
    FakeFileSystem port;
    build(port);
    port.KeepCallLog(false);
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", run " + std::to_string(run));
      const WalkResult result = Walk(port, "C:\\T\\*.scr", true, threads, 5, walkStop.get_token());
      EXPECT_TRUE(result.complete);
      EXPECT_EQ(result.paths, expected);
    }
  }
}

TEST(FastWalk, StopsWhenAskedAndClosesEverySearch) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    FakeFileSystem port;
    for (int d = 0; d < 50; ++d) {
      port.AddFile("C:\\BIG\\d" + std::to_string(d) + "\\a.scr");
      port.AddFile("C:\\BIG\\d" + std::to_string(d) + "\\b.scr");
    }
    std::stop_source stop;
    int batches = 0;
    const bool complete = WalkScreenSavers(port, "C:\\BIG\\*.scr", true, WalkOptions{threads, 2},
                                           stop.get_token(), [&](std::vector<std::string>&&) {
                                             ++batches;
                                             stop.request_stop();
                                           });
    EXPECT_FALSE(complete);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(port.OpenFindCount(), 0);

    std::stop_source already;
    already.request_stop();
    const WalkResult none = Walk(port, "C:\\BIG\\*.scr", true, threads, 2, already.get_token());
    EXPECT_FALSE(none.complete);
    EXPECT_THAT(none.paths, IsEmpty());
  }
}

// A batch goes out early only when the walk waits for a read and has more
// than one path to give: one message per path would cost more than it shows.
TEST(FastWalk, NoSinglePathBatchButTheLast) {
  FakeFileSystem port;
  for (int d = 0; d < 300; ++d) port.AddFile("C:\\ONE\\d" + std::to_string(d) + "\\s.scr");
  for (unsigned threads : {2u, 4u}) {
    SCOPED_TRACE(threads);
    const WalkResult result = Walk(port, "C:\\ONE\\*.scr", true, threads, 64);
    ASSERT_TRUE(result.complete);
    ASSERT_EQ(result.paths.size(), 300u);
    for (std::size_t i = 0; i + 1 < result.batchSizes.size(); ++i) {
      EXPECT_GT(result.batchSizes[i], 1u) << "batch " << i;
    }
  }
}

TEST(FastWalk, PassesOnWhatTheSinkThrows) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    FakeFileSystem port;
    AddWorkedExample(port);
    EXPECT_THROW(
        WalkScreenSavers(port, "C:\\WIN\\*.scr", true, WalkOptions{threads, 1}, {},
                         [](std::vector<std::string>&&) { throw std::runtime_error("x"); }),
        std::runtime_error);
    EXPECT_EQ(port.OpenFindCount(), 0);
  }
}

// The top's final path is asked once; a port call that throws leaves it
// unasked, and the next caller asks again instead of waiting for ever.
class ThrowsOnceOnFinalPath : public FakeFileSystem {
 public:
  bool GetFinalPathNameA(const std::string& path, std::string* finalPath) override {
    if (!thrown_.exchange(true)) throw std::runtime_error("device not ready");
    return FakeFileSystem::GetFinalPathNameA(path, finalPath);
  }

 private:
  std::atomic<bool> thrown_{false};
};

TEST(TopFinalPath, AsksAgainAfterAThrowAndThenOnlyOnce) {
  ThrowsOnceOnFinalPath port;
  port.AddDirectory("C:\\WIN");
  TopFinalPath top(port, "C:\\WIN\\");
  const Watchdog watchdog(std::chrono::seconds(30), Watchdog::FailTheRun("TopFinalPath::Get"));
  EXPECT_THROW(top.Get(), std::runtime_error);
  ASSERT_TRUE(top.Get().has_value());
  EXPECT_EQ(*top.Get(), "C:\\WIN");
  int asked = 0;
  for (const FakeCall& call : port.Calls()) asked += call.function == "GetFinalPathNameA";
  EXPECT_EQ(asked, 1);  // the throwing call is not logged; the answer is kept
}

TEST(PathIsWithin, ComparesCharacterByCharacterAtSeparators) {
  LeadByteTable western;
  FakeFileSystem japanese;
  japanese.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  const LeadByteTable shiftJis = LeadByteTable::FromPort(japanese);
  struct Case {
    const char* path;
    const char* root;
    bool japanese;
    bool within;
  };
  const Case cases[] = {
      {"C:\\WIN", "C:\\WIN", false, true},
      {"c:\\win\\sys", "C:\\WIN", false, true},
      {"C:\\WINDOWS", "C:\\WIN", false, false},
      {"C:\\WIN", "C:\\WIN\\SYS", false, false},
      {"C:\\X", "C:\\", false, true},
      {"C:\\X", "", false, false},
      {"C:\\\x83\x61", "C:\\\x83\x41", true, false},  // trail bytes are not folded
      {"C:\\\x83\x61", "C:\\\x83\x41", false, true},  // but single bytes are
      {"C:\\\x95\\x", "C:\\\x95\\", true, false},     // the trail "\" is no separator
      {"C:\\\x95\\\\x", "C:\\\x95\\", true, true},
      {"C:\\\x95\\x", "C:\\\x95\\", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.root);
    EXPECT_EQ(PathIsWithin(c.path, c.root, c.japanese ? shiftJis : western), c.within);
  }
}

}  // namespace
}  // namespace dormil
