/*
 * Registers a window class and runs a child window that paints its own caption. The class must be
 * registered before Create; messages then come through WindowBase::WindowProc to HandleMessage,
 * which hands WM_PAINT to Paint. The caption lives in the window's text, not in a member, so Paint
 * reads it back each time.
 */
#include "label_effect.h"

#include <vector>

#include "control_ids.h"

namespace dormil::shell {

void LabelEffect::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // The caption is centred, so a change of size moves it and the whole client area must be painted
  // again.
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &WindowBase::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = ids::kLabelEffectClass;
  RegisterClassExA(&windowClass);
}

void LabelEffect::UnregisterWindowClass(HINSTANCE instance) {
  UnregisterClassA(ids::kLabelEffectClass, instance);
}

HWND LabelEffect::Create(HWND parent, int id, const RECT& bounds, const std::string& caption,
                         UniqueFont font, COLORREF color) {
  // Font and colour are set first, so that the first paint finds them.
  font_ = std::move(font);
  color_ = color;
  window_ = WindowBase::Create(
      0, ids::kLabelEffectClass, caption.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
      bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)));
  return window_;
}

void LabelEffect::SetFont(UniqueFont font) {
  font_ = std::move(font);
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

LRESULT LabelEffect::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_PAINT:
      window_ = window;
      Paint();
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the new text; Paint reads it from there.
      const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return result;
    }
    // The font is held here, not by the default window procedure, so the label must answer for it.
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_.get());
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void LabelEffect::Paint() {
  PaintDc paint(window_);
  HDC dc = paint.get();
  RECT client{};
  GetClientRect(window_, &client);

  // The parent's background, as it would give it to a static control.
  HWND parent = GetParent(window_);
  auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
      parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window_)));
  FillRect(dc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));

  const int length = GetWindowTextLengthA(window_);
  // One extra byte for the terminator: an empty caption still gets a valid one-byte string, and
  // DrawTextA with length -1 stops there.
  std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(window_, text.data(), length + 1);

  SelectObjectGuard font(dc, font_.get());
  SetBkMode(dc, TRANSPARENT);
  const auto draw = [&](int dx, int dy, COLORREF color) {
    // A fresh copy for each call, so offsets don't add up: a 169 by 32 client shifted by -1 runs
    // from (-1, -1) to (168, 31).
    RECT box = client;
    OffsetRect(&box, dx, dy);
    SetTextColor(dc, color);
    DrawTextA(dc, text.data(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  };
  draw(-1, -1, RGB(0, 0, 0));      // shadow, up-left
  draw(1, 1, RGB(255, 255, 255));  // highlight, down-right
  draw(0, 0, color_);              // the caption itself
}

}  // namespace dormil::shell
