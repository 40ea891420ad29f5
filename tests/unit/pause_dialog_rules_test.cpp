// Which windows "While a program runs…" offers, and in which order; the pause
// a pick asks for.
#include "pause_dialog_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dormil {

// Readable failures.
void PrintTo(const ProgramWindow& window, std::ostream* out) {
  *out << "{" << window.processId << ", \"" << window.program << "\", \"" << window.title << "\"}";
}

namespace {

// The process id handed to WindowsToOffer as the caller's own. No other row uses 40, so entries
// are dropped on its account only in the row about Dormil's own windows.
constexpr std::uint32_t kOwn = 40;

// One call and its result. The vectors are compared whole, so a wrong order fails a row just as a
// missing or extra window does.
struct OfferCase {
  const char* name;
  std::vector<ProgramWindow> listed;  // as ListProgramWindows gives them
  std::vector<ProgramWindow> want;
};

// Program names are compared without regard to case. By plain bytes "Zed.exe" would come before
// "notepad.exe", because 'Z' is 0x5A and 'n' is 0x6E; the row with three programs wants calc,
// notepad, zed. Titles break ties between equal programs, and process ids break ties between equal
// titles, so the result doesn't depend on the order of the listing.
TEST(WindowsToOffer, OthersNamedWindowsOnceSortedByProgramThenTitle) {
  const ProgramWindow notepad{7, "notepad.exe", "notes.txt - Notepad"};
  const ProgramWindow notepadOther{9, "notepad.exe", "a.txt - Notepad"};
  const ProgramWindow zed{3, "Zed.exe", "Zed"};
  const ProgramWindow calc{12, "CALC.EXE", "Calculator"};
  const OfferCase cases[] = {
      {"nothing listed", {}, {}},
      {"Dormil's own windows are not offered",
       {{kOwn, "dormil.exe", "Dormil"}, notepad, {kOwn, "dormil.exe", "Tavren 2"}},
       {notepad}},
      {"no window without a title, none whose program is unnamed",
       {{5, "explorer.exe", ""}, notepad, {6, "", "Task Manager"}},
       {notepad}},
      {"by program name, whatever its case, not in z-order",
       {zed, notepad, calc},
       {calc, notepad, zed}},
      {"a program's windows by title", {notepad, notepadOther}, {notepadOther, notepad}},
      {"one title in two processes of a program: by process id",
       {{8, "cmd.exe", "Command Prompt"}, {2, "cmd.exe", "Command Prompt"}},
       {{2, "cmd.exe", "Command Prompt"}, {8, "cmd.exe", "Command Prompt"}}},
      {"a window listed twice is offered once", {notepad, zed, notepad}, {notepad, zed}},
      {"titles in any script, whole",
       {{21, "μ.exe", "Ωμέγα 漢字"}, {20, "a.exe", "Привет"}},
       {{20, "a.exe", "Привет"}, {21, "μ.exe", "Ωμέγα 漢字"}}},
  };
  for (const OfferCase& c : cases) {
    EXPECT_EQ(WindowsToOffer(c.listed, kOwn), c.want) << c.name;
  }
}

// The minutes and the time of day belong to the other kinds of pause and must stay 0.
TEST(PauseWhile, AsksForThePickedProcessByIdAndProgram) {
  const PauseRequest request = PauseWhile({4242, "game.exe", "The Game"});
  EXPECT_EQ(request.kind, PauseRequest::Kind::While);
  EXPECT_EQ(request.processId, 4242u);
  EXPECT_EQ(request.program, "game.exe");
  EXPECT_EQ(request.minutes, 0u);
  EXPECT_EQ(request.minuteOfDay, 0u);
}

}  // namespace
}  // namespace dormil
