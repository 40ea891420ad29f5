// LabelEffect1, the title label with the sunken 3-D look: its caption drawn
// three times, centred: a black copy one pixel up-left, a white copy one
// pixel down-right, and the caption itself on top in its own colour and font.
// The label has no background of its own: it shows its parent's.
#pragma once

#include <windows.h>

#include <string>

#include "win_handles.h"
#include "window_base.h"

namespace dormil::shell {

class LabelEffect final : private WindowBase {
 public:
  static void RegisterWindowClass(HINSTANCE instance);
  static void UnregisterWindowClass(HINSTANCE instance);

  LabelEffect() = default;
  LabelEffect(const LabelEffect&) = delete;
  LabelEffect& operator=(const LabelEffect&) = delete;

  // Creates the child window; the label keeps the font it is given.
  HWND Create(HWND parent, int id, const RECT& bounds, const std::string& caption, UniqueFont font,
              COLORREF color);
  HWND Handle() const { return window_; }
  // Takes a new font (at a change of DPI) and paints again with it.
  void SetFont(UniqueFont font);

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed() noexcept override { window_ = nullptr; }
  void Paint();

  HWND window_ = nullptr;  // a child: destroyed with its parent
  UniqueFont font_;
  COLORREF color_ = RGB(255, 0, 0);
};

}  // namespace dormil::shell
