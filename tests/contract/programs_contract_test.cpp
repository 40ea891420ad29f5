// The contract of the programs: what the in-memory port and the real Windows
// must both do for the calls Dormil makes.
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

INSTANTIATE_TEST_SUITE_P(Port, ProgramsContract, ::testing::ValuesIn(Harnesses()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dormil::contract
