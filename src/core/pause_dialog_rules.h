// What the pause's two dialogs decide, away from their windows: the texts of
// "Until…", and which programs' windows "While a program runs…" offers, in
// which order.
#pragma once

#include <cstdint>
#include <vector>

#include "programs.h"
#include "screensaver_pause.h"

namespace dormil {

// Both dialogs are titled with the program's name.
inline constexpr const char* kPauseDialogTitle = "Dormil";
inline constexpr const char* kPauseUntilPrompt =
    "Pause the screensaver for how many minutes (1 to 1440), or until what time (for example "
    "17:30)?";
// Shown in the dialog under the field when OK finds no length in it.
inline constexpr const char* kPauseUntilInvalid =
    "Type a number of minutes from 1 to 1440, or a time of day such as 17:30.";
inline constexpr const char* kPauseWhilePrompt = "Pause the screensaver while this program runs:";
inline constexpr const char* kPauseWhileNone = "No other program shows a window.";

// The windows "While a program runs…" lists, from ListProgramWindows: not
// those of `ownProcessId` (Dormil's), none without a title or whose program
// could not be named, each window once; sorted by program name (ASCII letters
// without regard to case), then by title, then by process id.
std::vector<ProgramWindow> WindowsToOffer(std::vector<ProgramWindow> windows,
                                          std::uint32_t ownProcessId);

// The pause that picking `window` asks for: while its process runs.
PauseRequest PauseWhile(const ProgramWindow& window);

}  // namespace dormil
