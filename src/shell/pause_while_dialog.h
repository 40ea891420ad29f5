// "While a program runs…": lists the programs that show a window, by program
// name and window title, and asks which one the pause waits for. A modal
// dialog owned by the tray icon's window.
#pragma once

#include <windows.h>

#include <optional>

#include "programs.h"
#include "screensaver_pause.h"

namespace dormil::shell {

// Shows the windows that `programs` lists (WindowsToOffer: not Dormil's, each
// with its program, sorted by program name) in a report list with the
// columns "Program" and "Window". Enter, OK or a double click on an item picks
// it: the pause while its process runs. Nothing when it is cancelled (Cancel,
// Esc, the close box, the program ending) or nothing is picked. While a
// dialog of the pause is open, a second call brings it to the front and returns nothing.
std::optional<PauseRequest> ShowPauseWhileDialog(HWND owner, Programs& programs);

}  // namespace dormil::shell
