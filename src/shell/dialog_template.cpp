/*
 * Builds a dialog layout as a run of 16-bit words and runs it modally. The constructor writes the
 * header, each Add appends one control and raises the count in that header, and RunModalDialog
 * hands the words to Windows. DialogProc passes messages to the caller's handler, kept in the
 * dialog's DWLP_USER slot, while g_open stops a nested call from opening a second dialog.
 */
#include "dialog_template.h"

#include <stdexcept>

#include "window_base.h"

namespace dormil::shell {

DialogTemplate::DialogTemplate(std::string_view title, short width, short height) {
  const DWORD style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DoubleWord(style);
  DoubleWord(0);  // extended style
  Word(0);        // the number of controls, counted by Add
  Word(0);        // x, y: centred
  Word(0);
  Word(static_cast<WORD>(width));
  Word(static_cast<WORD>(height));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(title);
  Word(8);  // points
  Text("MS Shell Dlg");
}

void DialogTemplate::DoubleWord(DWORD value) {
  // Low word first, as a DWORD lies in memory: 0x00C80080 becomes 0x0080, then 0x00C8.
  Word(static_cast<WORD>(value & 0xFFFF));
  Word(static_cast<WORD>(value >> 16));
}

void DialogTemplate::Text(std::string_view utf8) {
  for (const wchar_t unit : WideFromUtf8(utf8)) Word(static_cast<WORD>(unit));
  Word(0);
}

void DialogTemplate::AlignToDoubleWord() {
  if (words_.size() % 2 != 0) Word(0);
}

void DialogTemplate::Add(const wchar_t* className, std::string_view text, WORD id, DWORD style,
                         short x, short y, short width, short height, DWORD exStyle) {
  // Each control record must start on a 4-byte boundary: after 27 words one zero word is added,
  // and the record starts at word 28.
  AlignToDoubleWord();
  DoubleWord(style | WS_CHILD | WS_VISIBLE);
  DoubleWord(exStyle);
  Word(static_cast<WORD>(x));
  Word(static_cast<WORD>(y));
  Word(static_cast<WORD>(width));
  Word(static_cast<WORD>(height));
  Word(id);
  for (const wchar_t* c = className; *c != L'\0'; ++c) Word(static_cast<WORD>(*c));
  Word(0);
  Text(text);
  Word(0);      // no creation data
  // The style and the extended style take words 0 to 3, so the count is word 4.
  ++words_[4];  // DLGTEMPLATE::cdit
}

namespace {

// The dialog shown now, if any (the program's windows live on one thread).
HWND g_open = nullptr;

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    g_open = dialog;
  }
  auto* handler = reinterpret_cast<DialogHandler*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // WM_SETFONT, for one, arrives before WM_INITDIALOG has stored the handler.
  if (handler == nullptr) return FALSE;
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    if (g_open == dialog) g_open = nullptr;
    return FALSE;
  }
  return GuardWindowProc(
      [&]() -> LRESULT { return handler->OnMessage(dialog, message, wParam, lParam); }, FALSE);
}

}  // namespace

INT_PTR RunModalDialog(const DialogTemplate& layout, HWND owner, DialogHandler& handler) {
  if (g_open != nullptr) {
    SetForegroundWindow(g_open);
    return 0;
  }
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.Get(), owner,
                                                 &DialogProc, reinterpret_cast<LPARAM>(&handler));
  g_open = nullptr;
  // Windows reports failure as -1, so a handler must not end its dialog with that value.
  if (result == -1) throw std::runtime_error("cannot open the dialog");
  return result;
}

}  // namespace dormil::shell
