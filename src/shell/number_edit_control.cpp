/*
 * Keeps an EDIT control's text acceptable by undoing a change after it has happened. Attach stores
 * the object in a window property and swaps the window procedure; SubclassProc finds the object
 * through that property and passes messages to Handle. Handle refuses unwanted characters, lets
 * the original procedure do the work, then has CheckChange compare the text with accepted_. That
 * copy either moves forward to the new text or is written back over it.
 */
#include "number_edit_control.h"

#include <algorithm>
#include <vector>

#include "number_edit.h"
#include "window_base.h"

namespace dormil::shell {

namespace {
constexpr const char* kInstanceProperty = "DormilNumberEdit";

// Sets a flag for one scope.
class Flag {
 public:
  // The destructor clears the flag instead of restoring its old value, so two Flags on one bool
  // must not nest. Handle returns early while busy_ is set, which keeps them apart.
  explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
  ~Flag() { flag_ = false; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& flag_;
};

// Counts one level of message nesting for one scope.
class Nesting {
 public:
  explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
  ~Nesting() { --depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  int& depth_;
};
}  // namespace

NumberEditControl::~NumberEditControl() { Detach(); }

void NumberEditControl::Attach(HWND edit) {
  Detach();
  const int length = GetWindowTextLengthA(edit);
  std::vector<char> text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  GetWindowTextA(edit, text.data(), length + 1);
  accepted_ = text.data();
  edit_ = edit;
  // The property must be set before the procedure is swapped: SubclassProc sends messages of a
  // window without it to DefWindowProcA, not to the EDIT procedure. Detach undoes the two in
  // reverse order.
  SetPropA(edit_, kInstanceProperty, this);
  original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NumberEditControl::SubclassProc)));
}

void NumberEditControl::Detach() {
  if (edit_ == nullptr) return;
  if (original_ != nullptr) {
    SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  }
  RemovePropA(edit_, kInstanceProperty);
  edit_ = nullptr;
  original_ = nullptr;
}

LRESULT CALLBACK NumberEditControl::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  auto* self = static_cast<NumberEditControl*>(GetPropA(window, kInstanceProperty));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Detach clears original_, so it is copied first for this last message.
    const WNDPROC original = self->original_;
    self->Detach();
    return CallWindowProcA(original, window, message, wParam, lParam);
  }
  return GuardWindowProc([&] { return self->Handle(message, wParam, lParam); });
}

// Skips SubclassProc, but messages the original procedure sends to its own window still arrive
// there; busy_ lets those through.
LRESULT NumberEditControl::CallOriginal(UINT message, WPARAM wParam, LPARAM lParam) const {
  return CallWindowProcA(original_, edit_, message, wParam, lParam);
}

std::string NumberEditControl::CurrentText() const {
  const auto length = CallOriginal(WM_GETTEXTLENGTH, 0, 0);
  std::vector<char> buffer(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
  const auto copied =
      CallOriginal(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  return std::string(buffer.data(), static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
}

DWORD NumberEditControl::SelectionStart() const {
  DWORD start = 0;
  DWORD end = 0;
  CallOriginal(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start;
}

LRESULT NumberEditControl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (busy_) return CallOriginal(message, wParam, lParam);

  // The window is an ANSI one: a character arrives as one code-page byte.
  if (message == WM_CHAR && !NumberEditAcceptsChar(static_cast<char>(wParam & 0xFF))) return 0;

  // A message can cause others to the same control. Caret and text are handled at the outermost
  // level only, so half-finished states inside one edit are not judged. The control may also be
  // destroyed meanwhile, which leaves edit_ null.
  const bool outermost = depth_ == 0;
  if (outermost) {
    Flag busy(busy_);
    caretBefore_ = SelectionStart();
  }
  LRESULT result = 0;
  {
    Nesting nesting(depth_);
    result = CallOriginal(message, wParam, lParam);
  }
  // Every change, however made, is checked once the message that made it has
  // been handled.
  if (outermost && edit_ != nullptr) CheckChange();
  return result;
}

void NumberEditControl::CheckChange() {
  Flag busy(busy_);
  std::string text = CurrentText();
  if (text != accepted_) {
    if (NumberEditAcceptsText(text)) {
      accepted_ = std::move(text);
    } else {
      // Put back the previous text and the caret where it stood, nothing
      // selected.
      CallOriginal(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(accepted_.c_str()));
      // The caret is limited to the restored text: with accepted_ "15", a remembered 1 stays 1 and
      // a 5 would become 2.
      const auto caret = static_cast<WPARAM>(std::min<std::size_t>(caretBefore_, accepted_.size()));
      CallOriginal(EM_SETSEL, caret, static_cast<LPARAM>(caret));
      CallOriginal(EM_SCROLLCARET, 0, 0);
    }
  }
}

}  // namespace dormil::shell
