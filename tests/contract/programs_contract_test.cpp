// The contract of the programs: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "contract_fixture.h"

namespace dormil::contract {
namespace {

class ProgramsContract : public PortContract {};

TEST_P(ProgramsContract, FilesWithoutResourcesHaveNoNameAndStartNothing) {
  const std::string dir = harness().NewDirectory();
  harness().WriteFileBytes(dir + "\\text.scr", "just text\r\n");
  for (const std::string name : {"text.scr", "missing.scr"}) {
    const std::string path = dir + "\\" + name;
    std::string text = "unchanged";
    EXPECT_FALSE(programs().GetFileDescriptionA(path, &text)) << name;
    EXPECT_FALSE(programs().LoadStringFromFileA(path, 1, &text)) << name;
    EXPECT_EQ(FriendlyScreenSaverName(programs(), path), "") << name;
  }
  long error = 0;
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
  const std::string name = path.substr(path.rfind('\\') + 1);
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(Lower(name.substr(name.size() - 4)), ".exe");
  const std::uint32_t self = session().GetCurrentProcessId();
  for (const std::string& asked : {name, Lower(name), Upper(name)}) {
    const std::vector<std::uint32_t> found = programs().FindProcessesByExeName(asked);
    EXPECT_NE(std::find(found.begin(), found.end(), self), found.end()) << asked;
  }
  EXPECT_TRUE(programs().FindProcessesByExeName(UniqueName(clock(), "program") + ".exe").empty());
  EXPECT_EQ(Lower(programs().ExeNameOfProcess(self)), Lower(name));
  EXPECT_EQ(programs().ExeNameOfProcess(0xFFFFFFF0u), "");
  // A name is the whole file name, never a part of it.
  EXPECT_TRUE(programs().FindProcessesByExeName(name.substr(1)).empty());
}

INSTANTIATE_TEST_SUITE_P(Port, ProgramsContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
