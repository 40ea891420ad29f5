// "Until…": asks how long to pause the screensaver, as minutes or a time of
// day (ParsePauseLength). A modal dialog owned by the tray icon's window.
#pragma once

#include <windows.h>

#include <optional>

#include "screensaver_pause.h"

namespace dormil::shell {

// Shows the dialog and returns the length typed once OK takes it; nothing
// when it is cancelled (Cancel, Esc, the close box, the program ending).
// Input that is no length is refused in place: a line in the dialog says so
// and the field's text is selected, with the focus in it. While a dialog of
// the pause is open, a second call brings it to the front and returns nothing.
std::optional<PauseRequest> ShowPauseUntilDialog(HWND owner);

}  // namespace dormil::shell
