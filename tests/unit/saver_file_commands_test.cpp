// The screensaver list's context menu commands and what they read of a file,
// against the in-memory Windows: what is started, with which command line
// and directory, and what is refused before anything runs.
#include "saver_file_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_port.h"
#include "saver_file_info.h"

namespace dormil {
namespace {

constexpr WindowHandle kMainWindow = 0x1A2B3C;  // 1715004

class SaverFiles : public ::testing::Test {
 protected:
  SaverFiles() {
    port.SetFileContents("C:\\windows\\Top.scr", FakePort::MinimalPeImage());
    port.SetFileContents("C:\\windows\\savers\\Deep Space.scr", FakePort::MinimalPeImage());
    port.SetFileContents("C:\\Root.scr", FakePort::MinimalPeImage());
    port.SetFileContents("C:\\windows\\Text.scr", "just some text, no program");
    port.AddDirectory("C:\\windows\\x.scr");
  }

  // The message of the refusal, or "" when the command started something.
  std::string Run(SaverFileCommand command, const std::string& caption) {
    try {
      RunSaverFileCommand(port, command, caption, kMainWindow);
      return "";
    } catch (const SaverFileError& error) {
      return error.what();
    }
  }

  FakePort port;
};

struct StartCase {
  SaverFileCommand command;
  const char* caption;
  FakePort::Launch launch;
};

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
  port.SetFileContents("C:\\windows\\explorer.exe", FakePort::MinimalPeImage());
  for (const StartCase& c : cases) {
    port.ClearCalls();
    const auto before = port.Launches().size();
    EXPECT_EQ(Run(c.command, c.caption), "") << c.caption;
    ASSERT_EQ(port.Launches().size(), before + 1) << c.caption;
    EXPECT_EQ(port.Launches().back(), c.launch) << c.caption;
  }
}

TEST_F(SaverFiles, ExplorerComesFromTheWindowsDirectoryAsReported) {
  port.SetWindowsDirectory("D:\\WINNT\\");
  port.SetFileContents("D:\\WINNT\\explorer.exe", FakePort::MinimalPeImage());
  const ProcessLaunch launch = PlanSaverFileCommand(port, SaverFileCommand::kOpenLocation,
                                                    "C:\\windows\\Top.scr", kMainWindow);
  EXPECT_EQ(launch.application, "D:\\WINNT\\explorer.exe");
  EXPECT_EQ(launch.commandLine, "\"D:\\WINNT\\explorer.exe\" /select,\"C:\\windows\\Top.scr\"");
}

struct RefusalCase {
  SaverFileCommand command;
  const char* caption;
  const char* message;
};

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
  EXPECT_TRUE(port.Launches().empty());
  EXPECT_TRUE(port.CallsTo("CreateProcessA").empty());
}

TEST_F(SaverFiles, AProcessThatCannotStartIsReportedWithWindowsError) {
  port.FailCall("CreateProcessA", 0, 740);
  EXPECT_EQ(Run(SaverFileCommand::kPreview, "C:\\windows\\Top.scr"),
            "Cannot start \"C:\\windows\\Top.scr\" (error 740).");
  EXPECT_TRUE(port.Launches().empty());
}

TEST_F(SaverFiles, NoWindowsDirectoryMeansNoExplorer) {
  port.FailCall("GetWindowsDirectoryA");
  EXPECT_EQ(Run(SaverFileCommand::kOpenLocation, "C:\\windows\\Top.scr"),
            "Cannot find the Windows directory to start Explorer.");
}

struct PeCase {
  const char* name;
  std::string bytes;
  bool program;
};

std::string WithLfanew(std::string image, std::uint32_t lfanew) {
  for (int i = 0; i < 4; ++i) image[0x3C + i] = static_cast<char>((lfanew >> (8 * i)) & 0xFF);
  return image;
}

TEST(PeProgram, NeedsTheMzHeaderAndThePeSignatureWhereItPoints) {
  const std::string pe = FakePort::MinimalPeImage();
  std::string farSignature = WithLfanew(pe + std::string(0x200, '\0'), 0x1F0);
  farSignature.replace(0x1F0, 4, std::string("PE\0\0", 4));
  std::string lowerMz = pe;
  lowerMz[0] = 'm';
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
    FakePort port;
    port.SetFileContents("C:\\f.scr", c.bytes);
    EXPECT_EQ(IsPeProgram(port, "C:\\f.scr"), c.program) << c.name;
  }
  FakePort port;
  EXPECT_FALSE(IsPeProgram(port, "C:\\missing.scr"));
}

TEST(FriendlyName, DescriptionFirstThenStringOneThenNothing) {
  FakePort port;
  const std::string pe = FakePort::MinimalPeImage();
  port.SetFileContents("C:\\both.scr", pe);
  port.SetFileDescription("C:\\both.scr", "  Starfield Saver ");
  port.SetFileString("C:\\both.scr", 1, "String One");
  port.SetFileContents("C:\\string.scr", pe);
  port.SetFileString("C:\\string.scr", 1, "Mystify");
  port.SetFileString("C:\\string.scr", 2, "Not this one");
  port.SetFileContents("C:\\blank.scr", pe);
  port.SetFileDescription("C:\\blank.scr", " \t");
  port.SetFileString("C:\\blank.scr", 1, "Under The Blank");
  port.SetFileContents("C:\\none.scr", pe);
  port.SetFileString("C:\\none.scr", 7, "Seven");
  EXPECT_EQ(FriendlyScreenSaverName(port, "C:\\both.scr"), "Starfield Saver");
  EXPECT_EQ(FriendlyScreenSaverName(port, "C:\\string.scr"), "Mystify");
  EXPECT_EQ(FriendlyScreenSaverName(port, "C:\\blank.scr"), "Under The Blank");
  EXPECT_EQ(FriendlyScreenSaverName(port, "C:\\none.scr"), "");
  EXPECT_EQ(FriendlyScreenSaverName(port, "C:\\missing.scr"), "");
  // Only resources are read: nothing is started to learn a name.
  EXPECT_TRUE(port.CallsTo("CreateProcessA").empty());
  EXPECT_EQ(port.CallsTo("LoadStringFromFileA"),
            (std::vector<std::string>{"C:\\string.scr, 1", "C:\\blank.scr, 1", "C:\\none.scr, 1",
                                      "C:\\missing.scr, 1"}));
}

TEST(FileDirectoryOf, KeepsOnlyTheRootsSeparator) {
  FakePort port;
  EXPECT_EQ(FileDirectory(port, "C:\\windows\\Top.scr"), "C:\\windows");
  EXPECT_EQ(FileDirectory(port, "C:\\Top.scr"), "C:\\");
  EXPECT_EQ(FileDirectory(port, "\\\\server\\share\\Top.scr"), "\\\\server\\share");
  port.SetCodePage(FakePort::CodePage::kShiftJis);
  // "\x95\x5C" is one double-byte character whose trail byte is "\".
  EXPECT_EQ(FileDirectory(port, "C:\\\x95\x5C\\a.scr"), "C:\\\x95\x5C");
}

}  // namespace
}  // namespace dormil
