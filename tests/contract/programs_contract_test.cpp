// The contract of the programs: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "contract_fixture.h"

namespace dormil::contract {
namespace {

// Holds the in-memory port and the real one to the same answers about files, processes and
// windows. Each test starts from something it knows by other means: a file it has just written,
// the id of the process it runs in, or a title made unique for it. What else runs on the machine
// is unknown, so lists are searched for the known entry and not compared whole. The window test
// depends on its order: open, list, close, list again.
class ProgramsContract : public PortContract {};

TEST_P(ProgramsContract, FilesWithoutResourcesHaveNoNameAndStartNothing) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\text.scr", "just text\r\n");
  for (const std::string name : {"text.scr", "missing.scr"}) {
    const std::string path = dir + "\\" + name;
    std::string text = "unchanged";
    EXPECT_FALSE(programs().GetFileDescriptionA(path, &text)) << name;
    EXPECT_FALSE(programs().LoadStringFromFileA(path, 1, &text)) << name;
    // With both lookups refused, the friendly name is the empty text, not the file name.
    EXPECT_EQ(FriendlyScreenSaverName(programs(), path), "") << name;
  }
  long error = 0;
  // The return of 0 tells of the failure and the last argument gives its reason; `error` starts at
  // 0 so that a port that fails without filling it in is caught.
  EXPECT_EQ(programs().CreateProcessA(dir + "\\missing.scr", "\"" + dir + "\\missing.scr\" /s", dir,
                                      &error),
            0);
  EXPECT_EQ(error, kErrorFileNotFound);
}

TEST_P(ProgramsContract, TheOwnProgramRunsAndIsFoundByItsFileNameInAnyCase) {
  const std::string path = programs().OwnProgramPath();
  ASSERT_FALSE(path.empty());
  const std::uint32_t attributes = files().GetFileAttributesA(path);
  ASSERT_NE(attributes, kInvalidFileAttributes) << path;
  EXPECT_EQ(attributes & kFileAttributeDirectory, 0u) << path;
  // For "C:\t\tests.exe" rfind gives 4 and the name starts at 5. Without any "\" it gives npos,
  // and npos + 1 wraps to 0, which takes the whole text.
  const std::string name = path.substr(path.rfind('\\') + 1);
  // Stops the test before size() - 4 could wrap on a shorter name.
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(Lower(name.substr(name.size() - 4)), ".exe");
  const std::uint32_t self = session().GetCurrentProcessId();
  for (const std::string& asked : {name, Lower(name), Upper(name)}) {
    const std::vector<std::uint32_t> found = programs().FindProcessesByExeName(asked);
    // Only membership is checked: a second copy of the test program may be running under the same
    // name.
    EXPECT_NE(std::find(found.begin(), found.end(), self), found.end()) << asked;
  }
  EXPECT_TRUE(programs().FindProcessesByExeName(UniqueName(clock(), "program") + ".exe").empty());
  EXPECT_EQ(Lower(programs().ExeNameOfProcess(self)), Lower(name));
  EXPECT_EQ(programs().ExeNameOfProcess(0xFFFFFFF0u), "");
  // A name is the whole file name, never a part of it.
  EXPECT_TRUE(programs().FindProcessesByExeName(name.substr(1)).empty());
}

// --- Programs with a window.

// The entries of `listed` whose title is `title`.
std::vector<ProgramWindow> Titled(const std::vector<ProgramWindow>& listed,
                                  const std::string& title) {
  std::vector<ProgramWindow> found;
  for (const ProgramWindow& window : listed) {
    if (window.title == title) found.push_back(window);
  }
  return found;
}

TEST_P(ProgramsContract, ListsEveryShownWindowWithATitleAndItsProgram) {
  // A title in three scripts: it comes back whole, in UTF-8, whatever the
  // ANSI code page holds.
  const std::string shown = UniqueName(clock(), "window") +
                            " \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 "
                            "\xE6\xBC\xA2\xE5\xAD\x97 \xD0\x9F\xD1\x80\xD0\xB8";
  const std::string hidden = UniqueName(clock(), "hidden window");
  const std::optional<int> shownWindow = harness().OpenOwnWindow(shown, true);
  if (!shownWindow) {
    GTEST_SKIP() << "no window can be made here (Wine without a display); contract.win32_windows "
                    "runs this test on one";
  }
  // Two windows that must stay out of the list, each for one reason: the first has a title but is
  // hidden, the second is shown but has no title.
  ASSERT_TRUE(harness().OpenOwnWindow(hidden, false));
  ASSERT_TRUE(harness().OpenOwnWindow("", true));

  const std::vector<ProgramWindow> listed = programs().ListProgramWindows();
  const ProgramWindow own{harness().OwnProcessId(), harness().OwnProgram(), shown};
  // Comparing with a list of one entry checks process id, program and title together, and that the
  // window is listed once.
  EXPECT_EQ(Titled(listed, shown), std::vector<ProgramWindow>{own});
  EXPECT_TRUE(Titled(listed, hidden).empty()) << "a hidden window is listed";
  // The untitled window has no title to search for, so every entry is checked instead, those of
  // other programs included.
  for (const ProgramWindow& window : listed) {
    EXPECT_FALSE(window.title.empty()) << "a window without a title, of " << window.program;
    EXPECT_NE(window.processId, 0u) << window.title;
  }

  harness().CloseOwnWindow(*shownWindow);
  EXPECT_TRUE(Titled(programs().ListProgramWindows(), shown).empty())
      << "a closed window is listed";
}

// The harness name becomes the end of the test name, so googletest needs it to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Port, ProgramsContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
