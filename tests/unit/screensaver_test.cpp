// Screensaver settings and discovery against the in-memory Windows.
#include "screensaver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "fake_file_system.h"
#include "fake_registry.h"
#include "fake_screen_saver_settings.h"
#include "fake_session.h"
#include "path_parts.h"

namespace dormil {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The registry fake is addressed by this path without a hive. The same text appears in its call
// log, where the hive shows up only in the record of the opening call.
const char kDesktop[] = "Control Panel\\Desktop";

// Copies by the string's length, so embedded zero bytes survive. A caller that needs a zero inside
// or at the end must build the string with an explicit length, because construction from a plain
// literal stops at the first zero.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Runs fn, which must throw ERegistryException, and returns its message.
template <typename Fn>
std::string RegistryErrorOf(Fn fn) {
  // Just this exception type is caught. Any other one passes through to GoogleTest, which reports
  // it as a failure of the running test.
  try {
    fn();
  } catch (const ERegistryException& e) {
    return e.what();
  }
  // ADD_FAILURE records the failure and carries on, which a function returning a value needs;
  // FAIL() would compile only in a function returning void.
  ADD_FAILURE() << "no ERegistryException";
  return {};
}

// System parameters -------------------------------------------------------------

TEST(ScreenSaverTimeout, GetConvertsSecondsToWholeMinutesTowardZero) {
  struct Case {
    int seconds;
    int minutes;
  };
  // Division drops the remainder: 119 / 60 gives 1. The negative case tells truncation from
  // rounding down, since -119 must give -1 and not -2.
  const Case cases[] = {{59, 0}, {60, 1}, {119, 1}, {900, 15}, {7200, 120}, {-119, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    FakeScreenSaverSettings port;
    port.SetTimeoutSeconds(c.seconds);
    EXPECT_EQ(GetScreenSaverTimeout(port), c.minutes);
    // The fake logs the arguments in the order of the Windows call: action, number, pointer,
    // update flags. A getter passes a pointer for the answer, so "ptr" appears where the setters
    // show "null".
    EXPECT_THAT(port.CallsTo("SystemParametersInfoA"), ElementsAre("14, 0, ptr, 0"));
  }
}

TEST(ScreenSaverTimeout, GetGivesZeroWhenWindowsDoesNotAnswer) {
  FakeScreenSaverSettings port;
  // A timeout that would read as 15 minutes is stored first, so the expected 0 can come only from
  // the failed call.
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
  // Accepted values run from 1 to 60 minutes and reach Windows as seconds, so 15 becomes 900. The
  // INT_MIN and INT_MAX rows matter because multiplying them by 60 would overflow an int, so the
  // range has to be tested before the conversion.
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
    FakeScreenSaverSettings port;
    // The starting value differs from every accepted result (60, 3600, 900), so an unchanged 600
    // proves that a refused value wrote nothing.
    port.SetTimeoutSeconds(600);
    EXPECT_EQ(SetScreenSaverTimeout(port, c.minutes), c.result);
    EXPECT_EQ(port.CallsTo("SystemParametersInfoA"), c.calls);
    EXPECT_EQ(port.TimeoutSeconds(), c.secondsAfter);
  }
}

TEST(ScreenSaverTimeout, SetReportsWindowsRefusal) {
  FakeScreenSaverSettings port;
  port.FailCall("SystemParametersInfoA");
  // Ten minutes is within range, so false here reports the failed Windows call and not the range
  // check.
  EXPECT_FALSE(SetScreenSaverTimeout(port, 10));
}

TEST(ScreenSaverActive, ReadsAndSetsTheSystemParameter) {
  FakeScreenSaverSettings port;
  port.SetScreenSaverActiveState(true);
  EXPECT_TRUE(IsScreenSaverActive(port));
  SetScreenSaverActive(port, false);
  EXPECT_FALSE(port.ScreenSaverActiveState());
  EXPECT_FALSE(IsScreenSaverActive(port));
  SetScreenSaverActive(port, true);
  EXPECT_TRUE(port.ScreenSaverActiveState());
  // Exactly four calls are expected, alternating get and set: looking at the fake's state directly
  // adds nothing to the log. The setter passes the new state as the second argument, 0 or 1.
  EXPECT_THAT(port.CallsTo("SystemParametersInfoA"),
              ElementsAre("16, 0, ptr, 0", "17, 0, null, 0", "16, 0, ptr, 0", "17, 1, null, 0"));
}

TEST(ScreenSaverActive, FailuresAreQuiet) {
  FakeScreenSaverSettings port;
  // The stored state is on, so the false below comes from the failed query, and the state still
  // being on afterwards shows that the failed set changed nothing.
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
  // In the last row the saver is on but the query for it fails. That counts as off, so nothing is
  // posted.
  const Case cases[] = {
      {"enabled", true, false, true},
      {"disabled", false, false, false},
      {"query fails", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScreenSaverSettings settings;
    FakeSession session;
    settings.SetScreenSaverActiveState(c.active);
    if (c.queryFails) settings.FailCall("SystemParametersInfoA");
    EXPECT_EQ(StartScreenSaver(settings, session), c.result);
    if (c.result) {
      // The request goes to the desktop window as a system command, and exactly one message must
      // be posted.
      EXPECT_THAT(session.PostedMessages(),
                  ElementsAre(FakeSession::PostedMessage{session.DesktopWindow(), kWmSysCommand,
                                                         kScScreenSave, 0}));
    } else {
      EXPECT_THAT(session.PostedMessages(), IsEmpty());
    }
  }
}

TEST(StartScreenSaver, ResultIgnoresThePostsOutcome) {
  FakeScreenSaverSettings settings;
  FakeSession session;
  session.FailCall("PostMessageA");
  // The fake starts with the saver active, so no state is set up here. True means that the saver
  // was enabled and a post was attempted, not that the post succeeded.
  EXPECT_TRUE(StartScreenSaver(settings, session));
  EXPECT_EQ(session.CallsTo("PostMessageA").size(), 1u);
}

TEST(SessionScreenSaveSecure, SetsFlagAndToleratesMissingAction) {
  FakeScreenSaverSettings port;
  SetSessionScreenSaveSecure(port, true);
  EXPECT_TRUE(port.ScreenSaveSecureState());
  SetSessionScreenSaveSecure(port, false);
  EXPECT_FALSE(port.ScreenSaveSecureState());
  EXPECT_THAT(port.CallsTo("SystemParametersInfoA"),
              ElementsAre("119, 1, null, 0", "119, 0, null, 0"));

  // A second fake stands for a system that lacks this action. Its flag starts as false, so the
  // check below shows that the request to set it had no effect.
  FakeScreenSaverSettings wine;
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
  // Size counts before type: a REG_DWORD or REG_BINARY of 0 bytes reads as empty, while the same
  // types with data are errors. Text ends at the first zero byte, so "ab\0cd\0" gives "ab", or at
  // the end of the data if there is none. The explicit lengths include the terminator: 12
  // characters and a zero make 13.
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
    FakeRegistry port;
    port.SetValue(kDesktop, "SCRNSAVE.EXE", c.type, Bytes(c.bytes));
    // An empty error field selects the success branch, so rows that expect empty text still check
    // the result.
    if (c.error.empty()) {
      EXPECT_EQ(ReadScreenSaverPath(port), c.result);
    } else {
      EXPECT_EQ(RegistryErrorOf([&] { ReadScreenSaverPath(port); }), c.error);
    }
    // Checked on both branches: the key must be closed exactly once, whether the read returned or
    // threw.
    EXPECT_EQ(port.OpenKeyCount(), 0);
    EXPECT_EQ(port.CallsTo("RegCloseKey").size(), 1u);
  }
}

TEST(DesktopKey, ReadRunsSizeQueryThenDataQueryInsideOneAccess) {
  FakeRegistry port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\a.scr");
  EXPECT_EQ(ReadScreenSaverPath(port), "C:\\a.scr");
  // The first query passes no buffer and learns the size; the second passes a buffer of that size,
  // 8 characters plus the zero byte, hence 9. Even a plain read opens the key with the creating
  // call, which is why reading a missing key brings it into being.
  EXPECT_THAT(
      port.Calls(),
      ElementsAre(
          FakeRegistry::Call{"RegCreateKeyExA", "0x80000001, Control Panel\\Desktop, 0, 0xf003f"},
          FakeRegistry::Call{"RegQueryValueExA", "Control Panel\\Desktop, SCRNSAVE.EXE, null"},
          FakeRegistry::Call{"RegQueryValueExA", "Control Panel\\Desktop, SCRNSAVE.EXE, 9"},
          FakeRegistry::Call{"RegCloseKey", "Control Panel\\Desktop"}));
}

TEST(DesktopKey, MissingValueReadsEmpty) {
  FakeRegistry port;
  port.CreateKey(kDesktop);
  EXPECT_EQ(ReadScreenSaverPath(port), "");
  DesktopKeyAccess access(port);
  EXPECT_EQ(ReadScreenSaverSecure(access), "");
}

TEST(DesktopKey, MissingKeyIsCreatedAndReadsEmpty) {
  FakeRegistry port;
  ASSERT_FALSE(port.KeyExists(kDesktop));
  EXPECT_EQ(ReadScreenSaverPath(port), "");
  EXPECT_TRUE(port.KeyExists(kDesktop));
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, InvalidTypeNamesTheValue) {
  FakeRegistry port;
  port.SetValue(kDesktop, "ScreenSaverIsSecure", kRegDword, {1, 0, 0, 0});
  {
    DesktopKeyAccess access(port);
    EXPECT_EQ(RegistryErrorOf([&] { ReadScreenSaverSecure(access); }),
              "Invalid data type for 'ScreenSaverIsSecure'");
    // The exception leaves the key open because the access object owns the handle. It is closed
    // when that object goes out of scope, as the count of 0 after the block shows.
    EXPECT_EQ(port.OpenKeyCount(), 1);
  }
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, ValueThatGrewBetweenQueriesFails) {
  FakeRegistry port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\a.scr");
  // The stored data grows after its size was reported, so the buffer made for the second query is
  // too small. The read must fail rather than return a shortened path.
  port.GrowValueAfterSizeQuery(kDesktop, "SCRNSAVE.EXE", 5);
  EXPECT_EQ(RegistryErrorOf([&] { ReadScreenSaverPath(port); }),
            "Failed to get data for 'SCRNSAVE.EXE'");
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, WriteStoresStringWithOneZeroByte) {
  const std::string cases[] = {"C:\\WIN\\My Saver.SCR", "1", ""};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    FakeRegistry port;
    WriteScreenSaverPath(port, text);
    // The terminator is part of the stored data, so the empty text is stored as a single zero byte
    // and not as a value without data.
    std::vector<std::uint8_t> expected = Bytes(text);
    expected.push_back(0);
    EXPECT_EQ(port.GetValue(kDesktop, "SCRNSAVE.EXE"), (FakeRegistry::Value{kRegSz, expected}));
    EXPECT_EQ(ReadScreenSaverPath(port), text);
    EXPECT_EQ(port.OpenKeyCount(), 0);
  }
}

TEST(DesktopKey, RefusedWriteFailsAndLeavesValue) {
  FakeRegistry port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\old.scr");
  // The key still opens and can be read; only setting a value fails. That separates this case from
  // a key that cannot be opened at all.
  port.RefuseWrites(kDesktop);
  EXPECT_EQ(RegistryErrorOf([&] { WriteScreenSaverPath(port, "C:\\new.scr"); }),
            "Failed to set data for 'SCRNSAVE.EXE'");
  EXPECT_EQ(ReadScreenSaverPath(port), "C:\\old.scr");
  EXPECT_EQ(port.OpenKeyCount(), 0);
}

TEST(DesktopKey, KeyThatCannotBeOpenedReadsEmptyAndRefusesWrites) {
  FakeRegistry port;
  port.SetString(kDesktop, "SCRNSAVE.EXE", "C:\\old.scr");
  // Both values are present, so the empty reads below come from the key being closed and not from
  // missing values.
  port.SetString(kDesktop, "ScreenSaverIsSecure", "0");
  port.DenyFullAccess(kDesktop);

  EXPECT_EQ(ReadScreenSaverPath(port), "");
  EXPECT_EQ(RegistryErrorOf([&] { WriteScreenSaverPath(port, "C:\\new.scr"); }),
            "Failed to set data for 'SCRNSAVE.EXE'");
  {
    // Construction does not throw when the key cannot be opened. The object stays usable in a
    // closed state, where reads give empty text and writes throw.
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
  // Looks into the fake directly, because ReadScreenSaverPath would give empty text while access
  // is denied.
  EXPECT_EQ(port.GetValue(kDesktop, "SCRNSAVE.EXE")->bytes,
            Bytes(std::string("C:\\old.scr\0", 11)));
}

TEST(DesktopKey, KeyThatCannotBeCreatedIsNotCreated) {
  FakeRegistry port;
  port.DenyFullAccess(kDesktop);
  EXPECT_EQ(ReadScreenSaverPath(port), "");
  EXPECT_FALSE(port.KeyExists(kDesktop));
}

TEST(DesktopKey, OneAccessHoldsReadAndWriteOfTheSecureFlag) {
  FakeRegistry port;
  port.SetString(kDesktop, "ScreenSaverIsSecure", "0");
  {
    DesktopKeyAccess access(port);
    EXPECT_TRUE(access.IsOpen());
    EXPECT_EQ(ReadScreenSaverSecure(access), "0");
    WriteScreenSaverSecure(access, "1");
    // Neither the read nor the write closes the shared key, so a caller can read the flag and then
    // change it within a single open and close.
    EXPECT_EQ(port.OpenKeyCount(), 1);
  }
  EXPECT_EQ(port.OpenKeyCount(), 0);
  EXPECT_EQ(port.CallsTo("RegCreateKeyExA").size(), 1u);
  EXPECT_EQ(port.CallsTo("RegCloseKey").size(), 1u);
  EXPECT_EQ(port.GetValue(kDesktop, "ScreenSaverIsSecure"),
            (FakeRegistry::Value{kRegSz, {'1', 0}}));
  // The last two numbers are the value type and the byte count: "1" plus its zero byte makes 2.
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
  // The directory part keeps its separator, so its length is also the index where the name starts:
  // "C:\WIN\" is 7 long and "A:" is 2. With a doubled backslash the split falls after the second
  // one, at 8.
  const Case cases[] = {
      {"C:\\WIN\\a.scr", 7, "a.scr"},   {"a.scr", 0, "a.scr"},
      {"A:x.scr", 2, "x.scr"},          {"C:\\WIN\\", 7, ""},
      {"C:\\WIN\\\\b.scr", 8, "b.scr"}, {"", 0, ""},
      {"C:\\dir:stream", 7, "stream"},
  };
  FakeFileSystem port;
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
  // A path has to be scanned from the start by character, because a byte alone does not tell
  // whether it is a separator or the second half of a pair. In the third row the backslash inside
  // the pair is skipped and the real one after "b" splits. The last row has a lead byte with
  // nothing after it, which must stay in the name.
  const Case cases[] = {
      {"C:\\J\\" + hyo + ".scr", hyo + ".scr"},
      {"C:\\J\\" + hyo, hyo},
      {"C:\\J\\a" + hyo + "b\\c.scr", "c.scr"},
      {"C:\\J\\\x81:", "\x81:"},    // ":" as a trail byte
      {"C:\\J\\ab\x81", "ab\x81"},  // a lead byte at the very end
  };
  FakeFileSystem port;
  port.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNamePart(port, c.path), c.name);
  }
  // The same bytes under the fake's default code page: 0x95 is now a character of its own, so the
  // backslash after it splits and only ".scr" remains. The port's code page decides, not the path.
  FakeFileSystem western;
  EXPECT_EQ(FileNamePart(western, "C:\\J\\" + hyo + ".scr"), ".scr");
}

}  // namespace
}  // namespace dormil

namespace dormil {
namespace {

// The file Windows starts for a "SCRNSAVE.EXE" value: the Windows directory's
// variables replaced, a bare name looked for in the system directory, then the
// Windows directory.
TEST(ResolveScreenSaverPath, ReplacesTheVariablesAndFindsABareName) {
  struct Case {
    const char* value;
    const char* resolved;
  };
  // A.scr is only in the system directory, B.scr is in both, and C.scr is in neither, so the rows
  // can tell the search order from the fallback.
  const std::set<std::string> files = {"C:\\Win\\System32\\A.scr", "C:\\Win\\B.scr",
                                       "C:\\Win\\System32\\B.scr"};
  // Variable names match in any letter case and are replaced wherever they stand, as plain text,
  // even if the result is no usable path. Other variables such as %TEMP% stay as written. The
  // directory search applies only to a name without a directory part, so "relative\A.scr" comes
  // back unchanged, and an empty value stays empty.
  const Case cases[] = {
      {"A.scr", "C:\\Win\\System32\\A.scr"},
      {"B.scr", "C:\\Win\\System32\\B.scr"},  // the system directory first
      {"C.scr", "C:\\Win\\System32\\C.scr"},  // in neither: the system directory's
      {"%SystemRoot%\\System32\\A.scr", "C:\\Win\\System32\\A.scr"},
      {"%SYSTEMROOT%\\x\\%windir%", "C:\\Win\\x\\C:\\Win"},
      {"%SystemRoot", "C:\\Win\\System32\\%SystemRoot"},  // no variable: a bare name
      {"%TEMP%\\A.scr", "%TEMP%\\A.scr"},
      {"D:\\Savers\\A.scr", "D:\\Savers\\A.scr"},
      {"relative\\A.scr", "relative\\A.scr"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The Windows directory and the file test are both passed in, so no real disk is touched. The
    // set compares exact text, so the candidate path must be spelled just as in the list above.
    EXPECT_EQ(ResolveScreenSaverPath(
                  c.value, "C:\\Win",
                  [&files](const std::string& path) { return files.count(path) != 0; }),
              c.resolved)
        << c.value;
  }
}

}  // namespace
}  // namespace dormil
