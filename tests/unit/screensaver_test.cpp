// Screensaver settings and discovery against the in-memory Windows.
#include "screensaver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fake_port.h"

namespace dormil {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const char kDesktop[] = "Control Panel\\Desktop";

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Runs fn, which must throw ERegistryException, and returns its message.
template <typename Fn>
std::string RegistryErrorOf(Fn fn) {
  try {
    fn();
  } catch (const ERegistryException& e) {
    return e.what();
  }
  ADD_FAILURE() << "no ERegistryException";
  return {};
}

// System parameters -------------------------------------------------------------

TEST(ScreenSaverTimeout, GetConvertsSecondsToWholeMinutesTowardZero) {
  struct Case {
    int seconds;
    int minutes;
  };
  const Case cases[] = {{59, 0}, {60, 1}, {119, 1}, {900, 15}, {7200, 120}, {-119, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    FakePort port;
    port.SetTimeoutSeconds(c.seconds);
    EXPECT_EQ(GetScreenSaverTimeout(port), c.minutes);
    EXPECT_THAT(port.CallsTo("SystemParametersInfoA"), ElementsAre("14, 0, ptr, 0"));
  }
}

TEST(ScreenSaverTimeout, GetGivesZeroWhenWindowsDoesNotAnswer) {
  FakePort port;
  port.SetTimeoutSeconds(900);
  port.FailCall("SystemParametersInfoA");
  EXPECT_EQ(GetScreenSaverTimeout(port), 0);
}

TEST(ScreenSaverTimeout, SetChecksRangeBeforeCallingWindows) {
  struct Case {
    int minutes;
    bool result;
    std::vector<std::string> calls;  // SystemParametersInfoA calls expected
    int secondsAfter;
  };
  const Case cases[] = {
      {0, false, {}, 600},
      {-5, false, {}, 600},
      {61, false, {}, 600},
      {INT_MIN, false, {}, 600},
      {INT_MAX, false, {}, 600},
      {1, true, {"15, 60, null, 0"}, 60},
      {60, true, {"15, 3600, null, 0"}, 3600},
      {15, true, {"15, 900, null, 0"}, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    FakePort port;
    port.SetTimeoutSeconds(600);
    EXPECT_EQ(SetScreenSaverTimeout(port, c.minutes), c.result);
    EXPECT_EQ(port.CallsTo("SystemParametersInfoA"), c.calls);
    EXPECT_EQ(port.TimeoutSeconds(), c.secondsAfter);
  }
}

TEST(ScreenSaverTimeout, SetReportsWindowsRefusal) {
  FakePort port;
  port.FailCall("SystemParametersInfoA");
  EXPECT_FALSE(SetScreenSaverTimeout(port, 10));
}

TEST(ScreenSaverActive, ReadsAndSetsTheSystemParameter) {
  FakePort port;
  port.SetScreenSaverActiveState(true);
  EXPECT_TRUE(IsScreenSaverActive(port));
  SetScreenSaverActive(port, false);
  EXPECT_FALSE(port.ScreenSaverActiveState());
  EXPECT_FALSE(IsScreenSaverActive(port));
  SetScreenSaverActive(port, true);
  EXPECT_TRUE(port.ScreenSaverActiveState());
  EXPECT_THAT(port.CallsTo("SystemParametersInfoA"),
              ElementsAre("16, 0, ptr, 0", "17, 0, null, 0", "16, 0, ptr, 0", "17, 1, null, 0"));
}

TEST(ScreenSaverActive, FailuresAreQuiet) {
  FakePort port;
  port.SetScreenSaverActiveState(true);
  port.FailCall("SystemParametersInfoA");
  EXPECT_FALSE(IsScreenSaverActive(port));
  SetScreenSaverActive(port, false);  // unnoticed
  EXPECT_TRUE(port.ScreenSaverActiveState());
}

TEST(StartScreenSaver, PostsOnlyWhileEnabled) {
  struct Case {
    const char* name;
    bool active;
    bool queryFails;
    bool result;
  };
  const Case cases[] = {
      {"enabled", true, false, true},
      {"disabled", false, false, false},
      {"query fails", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePort port;
    port.SetScreenSaverActiveState(c.active);
    if (c.queryFails) port.FailCall("SystemParametersInfoA");
    EXPECT_EQ(StartScreenSaver(port), c.result);
    if (c.result) {
      EXPECT_THAT(port.PostedMessages(),
                  ElementsAre(FakePort::PostedMessage{port.DesktopWindow(), kWmSysCommand,
                                                      kScScreenSave, 0}));
    } else {
      EXPECT_THAT(port.PostedMessages(), IsEmpty());
    }
  }
}

TEST(StartScreenSaver, ResultIgnoresThePostsOutcome) {
  FakePort port;
  port.FailCall("PostMessageA");
  EXPECT_TRUE(StartScreenSaver(port));
  EXPECT_EQ(port.CallsTo("PostMessageA").size(), 1u);
}

TEST(SessionScreenSaveSecure, SetsFlagAndToleratesMissingAction) {
  FakePort port;
  SetSessionScreenSaveSecure(port, true);
  EXPECT_TRUE(port.ScreenSaveSecureState());
  SetSessionScreenSaveSecure(port, false);
  EXPECT_FALSE(port.ScreenSaveSecureState());
  EXPECT_THAT(port.CallsTo("SystemParametersInfoA"),
              ElementsAre("119, 1, null, 0", "119, 0, null, 0"));

  FakePort wine;
  wine.SetScreenSaveSecureSupported(false);
  SetSessionScreenSaveSecure(wine, true);  // no error, nothing changes
  EXPECT_FALSE(wine.ScreenSaveSecureState());
}

// Desktop key -----------------------------------------------------------------------

TEST(DesktopKey, ReadOfStoredValue) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string bytes;
    std::string result;  // when error is empty
    std::string error;
  };
  const std::string invalid = "Invalid data type for 'SCRNSAVE.EXE'";
  const Case cases[] = {
      {"REG_SZ", kRegSz, std::string("C:\\WIN\\a.scr\0", 13), "C:\\WIN\\a.scr", ""},
      {"REG_SZ, no terminator", kRegSz, "C:\\b.scr", "C:\\b.scr", ""},
      {"REG_SZ, embedded zero", kRegSz, std::string("ab\0cd\0", 6), "ab", ""},
      {"REG_SZ, leading zero", kRegSz, std::string("\0cd\0", 4), "", ""},
      {"REG_EXPAND_SZ unexpanded", kRegExpandSz, std::string("%SystemRoot%\\c.scr\0", 19),
       "%SystemRoot%\\c.scr", ""},
      {"REG_SZ, 0 bytes", kRegSz, "", "", ""},
      {"REG_DWORD, 0 bytes", kRegDword, "", "", ""},
      {"REG_BINARY, 0 bytes", kRegBinary, "", "", ""},
      {"REG_DWORD", kRegDword, std::string("\1\0\0\0", 4), "", invalid},
      {"REG_BINARY", kRegBinary, "abc", "", invalid},
      {"REG_MULTI_SZ", kRegMultiSz, std::string("a\0b\0\0", 5), "", invalid},
      {"REG_NONE", kRegNone, "x", "", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePort port;
    port.SetValue(kDesktop, "SCRNSAVE.EXE", c.type, Bytes(c.bytes));
    if (c.error.empty()) {
      EXPECT_EQ(ReadScreenSaverPath(port), c.result);
    } else {
      EXPECT_EQ(RegistryErrorOf([&] { ReadScreenSaverPath(port); }), c.error);
    }
    EXPECT_EQ(port.OpenKeyCount(), 0);
    EXPECT_EQ(port.CallsTo("RegCloseKey").size(), 1u);
  }
}

TEST(DesktopKey, ReadRunsSizeQueryThenDataQueryInsideOneAccess) {
  FakePort port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\a.scr");
  EXPECT_EQ(ReadScreenSaverPath(port), "C:\\a.scr");
  EXPECT_THAT(
      port.Calls(),
      ElementsAre(
          FakePort::Call{"RegCreateKeyExA", "0x80000001, Control Panel\\Desktop, 0, 0xf003f"},
          FakePort::Call{"RegQueryValueExA", "Control Panel\\Desktop, SCRNSAVE.EXE, null"},
          FakePort::Call{"RegQueryValueExA", "Control Panel\\Desktop, SCRNSAVE.EXE, 9"},
          FakePort::Call{"RegCloseKey", "Control Panel\\Desktop"}));
}

TEST(DesktopKey, MissingValueReadsEmpty) {
  FakePort port;
  port.CreateKey(kDesktop);
  EXPECT_EQ(ReadScreenSaverPath(port), "");
  DesktopKeyAccess access(port);
  EXPECT_EQ(ReadScreenSaverSecure(access), "");
}

TEST(DesktopKey, MissingKeyIsCreatedAndReadsEmpty) {
  FakePort port;
  ASSERT_FALSE(port.KeyExists(kDesktop));
  EXPECT_EQ(ReadScreenSaverPath(port), "");
  EXPECT_TRUE(port.KeyExists(kDesktop));
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, InvalidTypeNamesTheValue) {
  FakePort port;
  port.SetValue(kDesktop, "ScreenSaverIsSecure", kRegDword, {1, 0, 0, 0});
  {
    DesktopKeyAccess access(port);
    EXPECT_EQ(RegistryErrorOf([&] { ReadScreenSaverSecure(access); }),
              "Invalid data type for 'ScreenSaverIsSecure'");
    EXPECT_EQ(port.OpenKeyCount(), 1);
  }
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, ValueThatGrewBetweenQueriesFails) {
  FakePort port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\a.scr");
  port.GrowValueAfterSizeQuery(kDesktop, "SCRNSAVE.EXE", 5);
  EXPECT_EQ(RegistryErrorOf([&] { ReadScreenSaverPath(port); }),
            "Failed to get data for 'SCRNSAVE.EXE'");
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, WriteStoresStringWithOneZeroByte) {
  const std::string cases[] = {"C:\\WIN\\My Saver.SCR", "1", ""};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    FakePort port;
    WriteScreenSaverPath(port, text);
    std::vector<std::uint8_t> expected = Bytes(text);
    expected.push_back(0);
    EXPECT_EQ(port.GetValue(kDesktop, "SCRNSAVE.EXE"), (FakePort::Value{kRegSz, expected}));
    EXPECT_EQ(ReadScreenSaverPath(port), text);
    EXPECT_EQ(port.OpenKeyCount(), 0);
  }
}

TEST(DesktopKey, RefusedWriteFailsAndLeavesValue) {
  FakePort port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\old.scr");
  port.RefuseWrites(kDesktop);
  EXPECT_EQ(RegistryErrorOf([&] { WriteScreenSaverPath(port, "C:\\new.scr"); }),
            "Failed to set data for 'SCRNSAVE.EXE'");
  EXPECT_EQ(ReadScreenSaverPath(port), "C:\\old.scr");
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, KeyThatCannotBeOpenedReadsEmptyAndRefusesWrites) {
  FakePort port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\old.scr");
  port.SetString(kDesktop, "ScreenSaverIsSecure", "0");
  port.DenyFullAccess(kDesktop);

  EXPECT_EQ(ReadScreenSaverPath(port), "");
  EXPECT_EQ(RegistryErrorOf([&] { WriteScreenSaverPath(port, "C:\\new.scr"); }),
            "Failed to set data for 'SCRNSAVE.EXE'");
  {
    DesktopKeyAccess access(port);
    EXPECT_FALSE(access.IsOpen());
    EXPECT_EQ(ReadScreenSaverSecure(access), "");
    EXPECT_EQ(RegistryErrorOf([&] { WriteScreenSaverSecure(access, "1"); }),
              "Failed to set data for 'ScreenSaverIsSecure'");
  }
  // Nothing was queried, written or closed, and the values stay.
  EXPECT_THAT(port.CallsTo("RegQueryValueExA"), IsEmpty());
  EXPECT_THAT(port.CallsTo("RegSetValueExA"), IsEmpty());
  EXPECT_THAT(port.CallsTo("RegCloseKey"), IsEmpty());
  EXPECT_EQ(port.OpenKeyCount(), 0);
  EXPECT_EQ(port.GetValue(kDesktop, "SCRNSAVE.EXE")->bytes,
            Bytes(std::string("C:\\old.scr\0", 11)));
}

TEST(DesktopKey, KeyThatCannotBeCreatedIsNotCreated) {
  FakePort port;
  port.DenyFullAccess(kDesktop);
  EXPECT_EQ(ReadScreenSaverPath(port), "");
  EXPECT_FALSE(port.KeyExists(kDesktop));
}

TEST(DesktopKey, OneAccessHoldsReadAndWriteOfTheSecureFlag) {
  FakePort port;
  port.SetString(kDesktop, "ScreenSaverIsSecure", "0");
  {
    DesktopKeyAccess access(port);
    EXPECT_TRUE(access.IsOpen());
    EXPECT_EQ(ReadScreenSaverSecure(access), "0");
    WriteScreenSaverSecure(access, "1");
    EXPECT_EQ(port.OpenKeyCount(), 1);
  }
  EXPECT_EQ(port.OpenKeyCount(), 0);
  EXPECT_EQ(port.CallsTo("RegCreateKeyExA").size(), 1u);
  EXPECT_EQ(port.CallsTo("RegCloseKey").size(), 1u);
  EXPECT_EQ(port.GetValue(kDesktop, "ScreenSaverIsSecure"), (FakePort::Value{kRegSz, {'1', 0}}));
  EXPECT_THAT(port.CallsTo("RegSetValueExA"),
              ElementsAre("Control Panel\\Desktop, ScreenSaverIsSecure, 1, 2"));
}

// Paths ---------------------------------------------------------------------------

TEST(Paths, FileNamePartSplitsAtLastBackslashOrColon) {
  struct Case {
    std::string path;
    std::size_t dirLength;
    std::string name;
  };
  const Case cases[] = {
      {"C:\\WIN\\a.scr", 7, "a.scr"},   {"a.scr", 0, "a.scr"},
      {"A:x.scr", 2, "x.scr"},          {"C:\\WIN\\", 7, ""},
      {"C:\\WIN\\\\b.scr", 8, "b.scr"}, {"", 0, ""},
      {"C:\\dir:stream", 7, "stream"},
  };
  FakePort port;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPartLength(port, c.path), c.dirLength);
    EXPECT_EQ(FileNamePart(port, c.path), c.name);
  }
}

TEST(Paths, BackslashAsTrailByteDoesNotSplit) {
  // 0x95 0x5C is one Shift-JIS character whose second byte is "\".
  const std::string hyo = "\x95\\";
  struct Case {
    std::string path;
    std::string name;
  };
  const Case cases[] = {
      {"C:\\J\\" + hyo + ".scr", hyo + ".scr"},
      {"C:\\J\\" + hyo, hyo},
      {"C:\\J\\a" + hyo + "b\\c.scr", "c.scr"},
      {"C:\\J\\\x81:", "\x81:"},    // ":" as a trail byte
      {"C:\\J\\ab\x81", "ab\x81"},  // a lead byte at the very end
  };
  FakePort port;
  port.SetCodePage(FakePort::CodePage::kShiftJis);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNamePart(port, c.path), c.name);
  }
  FakePort western;
  EXPECT_EQ(FileNamePart(western, "C:\\J\\" + hyo + ".scr"), ".scr");
}

// Discovery ------------------------------------------------------------------------

// C:\WIN holds a.scr, SYS (b.scr, DEEP (c.scr)) and WEB (d.scr), in that
// order, with files that do not match in between.
void AddWorkedExample(FakePort& port) {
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
std::vector<std::string> FindAll(FakePort& port, const std::string& pattern, bool recurse,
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

  FakePort port_;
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
  port_.SetCodePage(FakePort::CodePage::kShiftJis);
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
    FakePort port;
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

TEST_F(Discovery, LinkBackIntoTheTreeIsNotEntered) {
  WorkedExample();
  port_.AddDirectoryLink("C:\\WIN\\SYS\\loop", "C:\\WIN");        // like "ln -s .. loop"
  port_.AddDirectoryLink("C:\\WIN\\WEB\\toSys", "c:\\win\\sys");  // to a sibling
  port_.AddDirectoryLink("C:\\WIN\\self", "C:\\WIN");
  EXPECT_THAT(Find("C:\\WIN\\*.scr", true),
              ElementsAre("C:\\WIN\\a.scr", "C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr",
                          "C:\\WIN\\WEB\\d.scr"));
  for (const std::string& pattern : port_.CallsTo("FindFirstFileA")) {
    EXPECT_EQ(pattern.find("loop"), std::string::npos) << pattern;
    EXPECT_EQ(pattern.find("toSys"), std::string::npos) << pattern;
    EXPECT_EQ(pattern.find("self"), std::string::npos) << pattern;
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

TEST_F(Discovery, LinkToAnAncestorRepeatsAtMostOnce) {
  WorkedExample();
  port_.AddDirectoryLink("C:\\WIN\\SYS\\DEEP\\up", "C:\\WIN");
  const std::vector<std::string> found = Find("C:\\WIN\\SYS\\*.scr", true);
  EXPECT_THAT(found,
              ElementsAre("C:\\WIN\\SYS\\b.scr", "C:\\WIN\\SYS\\DEEP\\c.scr",
                          "C:\\WIN\\SYS\\DEEP\\up\\a.scr", "C:\\WIN\\SYS\\DEEP\\up\\SYS\\b.scr",
                          "C:\\WIN\\SYS\\DEEP\\up\\SYS\\DEEP\\c.scr",
                          "C:\\WIN\\SYS\\DEEP\\up\\WEB\\d.scr"));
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
