// The screensaver list's context menu commands and what they read of a file,
// against the in-memory Windows: what is started, with which command line
// and directory, and what is refused before anything runs.
#include "saver_file_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_file_system.h"
#include "fake_programs.h"
#include "saver_file_info.h"

namespace dormil {
namespace {

// The expected command lines carry this handle in decimal, so a handle written as hexadecimal
// would fail the kSettings rows.
constexpr WindowHandle kMainWindow = 0x1A2B3C;  // 1715004

// Each test gets its own files and programs, so launches and forced failures of one test don't
// reach the next.
class SaverFiles : public ::testing::Test {
 protected:
  // Three programs that can start, at the root, one level down and in a directory below that with
  // a space in the file name. Text.scr exists but is no program, and x.scr is a directory despite
  // its extension. Gone.scr, which the refusals name, must not be added here.
  SaverFiles() {
    files.SetFileContents("C:\\windows\\Top.scr", FakePrograms::MinimalPeImage());
    files.SetFileContents("C:\\windows\\savers\\Deep Space.scr", FakePrograms::MinimalPeImage());
    files.SetFileContents("C:\\Root.scr", FakePrograms::MinimalPeImage());
    files.SetFileContents("C:\\windows\\Text.scr", "just some text, no program");
    files.AddDirectory("C:\\windows\\x.scr");
  }

  // The message of the refusal, or "" when the command started something.
  std::string Run(SaverFileCommand command, const std::string& caption) {
    // Only SaverFileError is turned into text. Another exception type leaves this helper and fails
    // the test, so it can't pass for a refusal.
    try {
      RunSaverFileCommand(files, programs, command, caption, kMainWindow);
      return "";
    } catch (const SaverFileError& error) {
      return error.what();
    }
  }

  // Must stay above programs, which is built from it: members are initialised in the order of
  // their declaration.
  FakeFileSystem files;
  FakePrograms programs{files};
};

// The launch holds the application, the command line and the start directory, in that order.
struct StartCase {
  SaverFileCommand command;
  const char* caption;
  FakePrograms::Launch launch;
};

// The path is given twice, as the application and quoted in the command line, so the space in
// "Deep Space.scr" doesn't split it. Root.scr starts in "C:\" with its backslash, because "C:"
// alone means the current directory of that drive.
TEST_F(SaverFiles, StartExactlyTheNamedFileQuotedInItsOwnDirectory) {
  const StartCase cases[] = {
      {SaverFileCommand::kPreview,
       "C:\\windows\\Top.scr",
       {"C:\\windows\\Top.scr", "\"C:\\windows\\Top.scr\" /s", "C:\\windows"}},
      {SaverFileCommand::kSettings,
       "C:\\windows\\Top.scr",
       {"C:\\windows\\Top.scr", "\"C:\\windows\\Top.scr\" /c:1715004", "C:\\windows"}},
      {SaverFileCommand::kPreview,
       "C:\\windows\\savers\\Deep Space.scr",
       {"C:\\windows\\savers\\Deep Space.scr", "\"C:\\windows\\savers\\Deep Space.scr\" /s",
        "C:\\windows\\savers"}},
      {SaverFileCommand::kSettings,
       "C:\\Root.scr",
       {"C:\\Root.scr", "\"C:\\Root.scr\" /c:1715004", "C:\\"}},
      {SaverFileCommand::kOpenLocation,
       "C:\\windows\\savers\\Deep Space.scr",
       {"C:\\windows\\explorer.exe",
        "\"C:\\windows\\explorer.exe\" /select,\"C:\\windows\\savers\\Deep Space.scr\"",
        "C:\\windows\\savers"}},
      // Explorer shows any file's place, program or not.
      {SaverFileCommand::kOpenLocation,
       "C:\\windows\\Text.scr",
       {"C:\\windows\\explorer.exe",
        "\"C:\\windows\\explorer.exe\" /select,\"C:\\windows\\Text.scr\"", "C:\\windows"}},
  };
  // The fixture has no Explorer, so it is added here for the kOpenLocation rows.
  files.SetFileContents("C:\\windows\\explorer.exe", FakePrograms::MinimalPeImage());
  for (const StartCase& c : cases) {
    programs.ClearCalls();
    // Taken after ClearCalls, so the check for one more launch holds whether or not ClearCalls
    // empties the launch list.
    const auto before = programs.Launches().size();
    EXPECT_EQ(Run(c.command, c.caption), "") << c.caption;
    ASSERT_EQ(programs.Launches().size(), before + 1) << c.caption;
    EXPECT_EQ(programs.Launches().back(), c.launch) << c.caption;
  }
}

// The reported directory ends in a backslash here, and the path built from it must not get a
// second one. PlanSaverFileCommand returns the launch it would make, so the result can be checked
// without going through programs.
TEST_F(SaverFiles, ExplorerComesFromTheWindowsDirectoryAsReported) {
  files.SetWindowsDirectory("D:\\WINNT\\");
  files.SetFileContents("D:\\WINNT\\explorer.exe", FakePrograms::MinimalPeImage());
  const ProcessLaunch launch = PlanSaverFileCommand(files, SaverFileCommand::kOpenLocation,
                                                    "C:\\windows\\Top.scr", kMainWindow);
  EXPECT_EQ(launch.application, "D:\\WINNT\\explorer.exe");
  EXPECT_EQ(launch.commandLine, "\"D:\\WINNT\\explorer.exe\" /select,\"C:\\windows\\Top.scr\"");
}

struct RefusalCase {
  SaverFileCommand command;
  const char* caption;
  const char* message;
};

// A quotation mark in the caption would close the quoted path early and turn the rest into
// arguments, such as /c:0 in the first row. The rows also fix the order of the checks: neither
// path with a quotation mark exists, yet the message is about the mark, and a relative path is
// refused as such before its existence matters.
TEST_F(SaverFiles, RefuseWhatCannotBeStartedSafelyAndStartNothing) {
  const RefusalCase cases[] = {
      {SaverFileCommand::kPreview, "C:\\windows\\Top.scr\" /c:0 \"x",
       "The path C:\\windows\\Top.scr\" /c:0 \"x contains a quotation mark. Nothing was "
       "started."},
      {SaverFileCommand::kOpenLocation, "C:\\windows\\Top.scr\"",
       "The path C:\\windows\\Top.scr\" contains a quotation mark. Nothing was started."},
      {SaverFileCommand::kPreview, "Top.scr",
       "\"Top.scr\" is not a full file path. Nothing was started."},
      {SaverFileCommand::kSettings, "windows\\Top.scr",
       "\"windows\\Top.scr\" is not a full file path. Nothing was started."},
      {SaverFileCommand::kPreview, "C:Top.scr",
       "\"C:Top.scr\" is not a full file path. Nothing was started."},
      {SaverFileCommand::kPreview, "", "\"\" is not a full file path. Nothing was started."},
      {SaverFileCommand::kPreview, "C:\\windows\\Gone.scr",
       "The file \"C:\\windows\\Gone.scr\" does not exist. Nothing was started."},
      {SaverFileCommand::kOpenLocation, "C:\\windows\\Gone.scr",
       "The file \"C:\\windows\\Gone.scr\" does not exist. Nothing was started."},
      {SaverFileCommand::kSettings, "C:\\windows\\x.scr",
       "\"C:\\windows\\x.scr\" is a folder, not a file. Nothing was started."},
      {SaverFileCommand::kPreview, "C:\\windows\\Text.scr",
       "The file \"C:\\windows\\Text.scr\" is not a Windows program. Nothing was started."},
      {SaverFileCommand::kSettings, "C:\\windows\\Text.scr",
       "The file \"C:\\windows\\Text.scr\" is not a Windows program. Nothing was started."},
  };
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(Run(c.command, c.caption), c.message);
  }
  // The launch list alone would not show an attempt that failed, since a failed CreateProcessA
  // adds no launch, so the calls are checked as well.
  EXPECT_TRUE(programs.Launches().empty());
  EXPECT_TRUE(programs.CallsTo("CreateProcessA").empty());
}

// The file passes the checks made beforehand, and the failure comes only from the call itself. The
// error number must reach the message, and no launch may be recorded.
TEST_F(SaverFiles, AProcessThatCannotStartIsReportedWithWindowsError) {
  programs.FailCall("CreateProcessA", 0, 740);
  EXPECT_EQ(Run(SaverFileCommand::kPreview, "C:\\windows\\Top.scr"),
            "Cannot start \"C:\\windows\\Top.scr\" (error 740).");
  EXPECT_TRUE(programs.Launches().empty());
}

// Top.scr exists, so the missing Windows directory is the only reason to refuse.
TEST_F(SaverFiles, NoWindowsDirectoryMeansNoExplorer) {
  files.FailCall("GetWindowsDirectoryA");
  EXPECT_EQ(Run(SaverFileCommand::kOpenLocation, "C:\\windows\\Top.scr"),
            "Cannot find the Windows directory to start Explorer.");
}

struct PeCase {
  const char* name;
  std::string bytes;
  bool program;
};

// Writes the 32-bit offset of the PE signature into the header at 0x3C, low byte first: 0x1F0
// becomes F0 01 00 00. The image must have at least 0x40 bytes. It is taken by value, so the
// caller's image stays as it was.
std::string WithLfanew(std::string image, std::uint32_t lfanew) {
  for (int i = 0; i < 4; ++i) image[0x3C + i] = static_cast<char>((lfanew >> (8 * i)) & 0xFF);
  return image;
}

TEST(PeProgram, NeedsTheMzHeaderAndThePeSignatureWhereItPoints) {
  const std::string pe = FakePrograms::MinimalPeImage();
  // The 0x200 added zeros make sure that the four bytes at 0x1F0 lie inside the image, whatever
  // the size of the minimal one.
  std::string farSignature = WithLfanew(pe + std::string(0x200, '\0'), 0x1F0);
  // The length 4 is needed because a string built from the bare literal would end at the first
  // zero byte and hold only "PE".
  farSignature.replace(0x1F0, 4, std::string("PE\0\0", 4));
  std::string lowerMz = pe;
  lowerMz[0] = 'm';
  // The short header has 63 bytes, one less than the 64 that the offset field at 0x3C needs to be
  // complete. The huge offset 0xFFFFFFF0 would be -16 as a signed 32-bit number, so a bounds check
  // done in signed arithmetic could let it through.
  const PeCase cases[] = {
      {"minimal image", pe, true},
      {"signature far down", farSignature, true},
      {"empty", "", false},
      {"MZ only", "MZ", false},
      {"short header", pe.substr(0, 0x3F), false},
      {"lower-case mz", lowerMz, false},
      {"lfanew past the end", WithLfanew(pe, 0x7E), false},
      {"lfanew huge", WithLfanew(pe, 0xFFFFFFF0u), false},
      {"signature PE\\0x", WithLfanew(pe, 0x41), false},
      {"text", std::string(0x80, 'a'), false},
  };
  for (const PeCase& c : cases) {
    FakeFileSystem files;
    files.SetFileContents("C:\\f.scr", c.bytes);
    EXPECT_EQ(IsPeProgram(files, "C:\\f.scr"), c.program) << c.name;
  }
  // A file that does not exist gives false, not an exception.
  FakeFileSystem files;
  EXPECT_FALSE(IsPeProgram(files, "C:\\missing.scr"));
}

// Each file leaves a different source to be used. The description is trimmed, and one made only of
// blanks counts as none, so blank.scr falls through to string 1. Strings with other ids are not a
// substitute: none.scr has only string 7 and gets no name. A missing file also gives an empty
// name.
TEST(FriendlyName, DescriptionFirstThenStringOneThenNothing) {
  FakeFileSystem files;
  FakePrograms programs{files};
  const std::string pe = FakePrograms::MinimalPeImage();
  files.SetFileContents("C:\\both.scr", pe);
  programs.SetFileDescription("C:\\both.scr", "  Starfield Saver ");
  programs.SetFileString("C:\\both.scr", 1, "String One");
  files.SetFileContents("C:\\string.scr", pe);
  programs.SetFileString("C:\\string.scr", 1, "Mystify");
  programs.SetFileString("C:\\string.scr", 2, "Not this one");
  files.SetFileContents("C:\\blank.scr", pe);
  programs.SetFileDescription("C:\\blank.scr", " \t");
  programs.SetFileString("C:\\blank.scr", 1, "Under The Blank");
  files.SetFileContents("C:\\none.scr", pe);
  programs.SetFileString("C:\\none.scr", 7, "Seven");
  EXPECT_EQ(FriendlyScreenSaverName(programs, "C:\\both.scr"), "Starfield Saver");
  EXPECT_EQ(FriendlyScreenSaverName(programs, "C:\\string.scr"), "Mystify");
  EXPECT_EQ(FriendlyScreenSaverName(programs, "C:\\blank.scr"), "Under The Blank");
  EXPECT_EQ(FriendlyScreenSaverName(programs, "C:\\none.scr"), "");
  EXPECT_EQ(FriendlyScreenSaverName(programs, "C:\\missing.scr"), "");
  // Only resources are read: nothing is started to learn a name.
  EXPECT_TRUE(programs.CallsTo("CreateProcessA").empty());
  // The list must match in full and in order. C:\both.scr is absent from it because its
  // description already settled the name.
  EXPECT_EQ(programs.CallsTo("LoadStringFromFileA"),
            (std::vector<std::string>{"C:\\string.scr, 1", "C:\\blank.scr, 1", "C:\\none.scr, 1",
                                      "C:\\missing.scr, 1"}));
}

// The separator before the file name is dropped, except after a drive, where "C:" would no longer
// mean the root.
TEST(FileDirectoryOf, KeepsOnlyTheRootsSeparator) {
  FakeFileSystem files;
  EXPECT_EQ(FileDirectory(files, "C:\\windows\\Top.scr"), "C:\\windows");
  EXPECT_EQ(FileDirectory(files, "C:\\Top.scr"), "C:\\");
  EXPECT_EQ(FileDirectory(files, "\\\\server\\share\\Top.scr"), "\\\\server\\share");
  // From here on, separators must be told apart by characters, not bytes. Code that strips a
  // trailing backslash byte from the result would cut the last character in half.
  files.SetCodePage(FakeFileSystem::CodePage::kShiftJis);
  // "\x95\x5C" is one double-byte character whose trail byte is "\".
  EXPECT_EQ(FileDirectory(files, "C:\\\x95\x5C\\a.scr"), "C:\\\x95\x5C");
}

}  // namespace
}  // namespace dormil
