// A modal dialog built in memory (DLGTEMPLATE) and run by the dialog manager
// (DialogBoxIndirectParamW): its own modal loop with Tab, Enter (the default
// button), Esc (IDCANCEL) and the focus, and per-monitor DPI scaling of its
// layout and font by Windows itself (the layout is in dialog units of
// "MS Shell Dlg" 8 pt). Texts are UTF-8 here and UTF-16 in the dialog. The
// dialog procedure runs inside GuardWindowProc: no exception reaches the
// dialog manager's frames.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "utf8_text.h"

namespace dormil::shell {

class DialogTemplate {
 public:
  // The dialog's frame: a caption with a close box, centred, modal, in
  // "MS Shell Dlg" 8 pt; the size in dialog units.
  DialogTemplate(std::string_view title, short width, short height);
  // One control, in creation order (= tab order = z-order): a label goes
  // directly before the control it names. `className` a system class name.
  void Add(const wchar_t* className, std::string_view text, WORD id, DWORD style, short x, short y,
           short width, short height, DWORD exStyle = 0);
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD value) { words_.push_back(value); }
  void DoubleWord(DWORD value);
  void Text(std::string_view utf8);
  void AlignToDoubleWord();

  std::vector<WORD> words_;
};

// The dialog's procedure: what a dialog of the program answers. Messages it
// does not handle return FALSE.
class DialogHandler {
 public:
  virtual INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~DialogHandler() = default;
};

// Runs the dialog modally, owned by `owner`; returns EndDialog's value (0 when
// the dialog ended without one: a WM_QUIT reached its loop, which posts it
// again for the program's own loop); a dialog that cannot be made is raised as
// an error. One such dialog at a time: while one is shown (this is called from
// within its loop, by the tray menu), it is brought to the front and 0 is
// returned at once.
INT_PTR RunModalDialog(const DialogTemplate& layout, HWND owner, DialogHandler& handler);

}  // namespace dormil::shell
