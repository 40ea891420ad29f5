// Edit1, the numeric timeout field: an EDIT control, subclassed so that the
// keyboard can type only digits and Backspace and every change of its text
// that leaves a text the field may not hold is undone at once.
#pragma once

#include <windows.h>

#include <string>

namespace dormil::shell {

class NumberEditControl {
 public:
  NumberEditControl() = default;
  ~NumberEditControl();
  NumberEditControl(const NumberEditControl&) = delete;
  NumberEditControl& operator=(const NumberEditControl&) = delete;

  // Takes over an existing EDIT control; its current text is the first
  // accepted one.
  void Attach(HWND edit);

 private:
  // An ANSI subclass (SetWindowLongPtrA), so that every message keeps the
  // ANSI form the rest of the program uses.
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT CallOriginal(UINT message, WPARAM wParam, LPARAM lParam) const;
  std::string CurrentText() const;
  DWORD SelectionStart() const;
  void CheckChange();
  void Detach();

  HWND edit_ = nullptr;
  WNDPROC original_ = nullptr;
  std::string accepted_;   // the text the field last held legitimately
  DWORD caretBefore_ = 0;  // where the caret stood before the message in hand
  int depth_ = 0;          // nesting of messages being handled
  bool busy_ = false;      // our own reads and restores pass straight through
};

}  // namespace dormil::shell
