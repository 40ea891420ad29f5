#include "tray_icon.h"

#include <shellapi.h>

#include <cstring>
#include <stdexcept>

#include "control_ids.h"
#include "tray_tip.h"

namespace dormil::shell {

namespace {

constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr UINT kIconId = 1;

bool ToTrayMouse(LPARAM notification, TrayMouse* event) {
  switch (static_cast<UINT>(notification)) {
    case WM_LBUTTONDOWN:
      *event = TrayMouse::LeftDown;
      return true;
    case WM_LBUTTONUP:
      *event = TrayMouse::LeftUp;
      return true;
    case WM_LBUTTONDBLCLK:
      *event = TrayMouse::LeftDoubleClick;
      return true;
    case WM_RBUTTONDOWN:
      *event = TrayMouse::RightDown;
      return true;
    case WM_RBUTTONUP:
      *event = TrayMouse::RightUp;
      return true;
    case WM_RBUTTONDBLCLK:
      *event = TrayMouse::RightDoubleClick;
      return true;
    case WM_MBUTTONDOWN:
      *event = TrayMouse::MiddleDown;
      return true;
    case WM_MBUTTONUP:
      *event = TrayMouse::MiddleUp;
      return true;
    case WM_MBUTTONDBLCLK:
      *event = TrayMouse::MiddleDoubleClick;
      return true;
    case WM_MOUSEMOVE:
      *event = TrayMouse::Move;
      return true;
    default:
      return false;
  }
}

}  // namespace

void TrayIcon::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;  // the shell then reports double clicks
  windowClass.lpfnWndProc = &TrayIcon::WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = ids::kTrayWindowClass;
  RegisterClassExA(&windowClass);
}

void TrayIcon::UnregisterWindowClass(HINSTANCE instance) {
  UnregisterClassA(ids::kTrayWindowClass, instance);
}

TrayIcon::TrayIcon(HINSTANCE instance, ActionHandler onAction) : onAction_(std::move(onAction)) {
  taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");
  // A hidden top-level window, not a message-only one: those miss broadcasts.
  window_.reset(CreateWindowExA(WS_EX_TOOLWINDOW, ids::kTrayWindowClass, "", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, instance, this));
  if (!window_) throw std::runtime_error("cannot create the tray icon's window");
}

TrayIcon::~TrayIcon() { Hide(); }

bool TrayIcon::Notify(DWORD command) {
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = window_.get();
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_.get();
  if (showHint_) {
    const std::string tip =
        TruncateTrayTip(hint_, [](unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; });
    std::memcpy(data.szTip, tip.data(), tip.size());  // at most 63 bytes: fits
  }
  return Shell_NotifyIconA(command, &data) != FALSE;
}

void TrayIcon::SetIconFromImageList(HIMAGELIST list, int index) {
  HICON picture = ImageList_GetIcon(list, index, ILD_NORMAL);
  if (picture != nullptr) icon_.reset(picture);
}

void TrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  if (visible_) Notify(NIM_MODIFY);
}

void TrayIcon::Show() {
  visible_ = true;
  Notify(NIM_ADD);
}

void TrayIcon::Refresh() {
  if (visible_) Notify(NIM_MODIFY);
}

void TrayIcon::Hide() {
  if (!visible_ || !window_) return;
  visible_ = false;
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = window_.get();
  data.uID = kIconId;
  Shell_NotifyIconA(NIM_DELETE, &data);
}

LRESULT CALLBACK TrayIcon::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr || message == WM_NCCREATE || message == WM_NCCALCSIZE ||
      message == WM_CREATE || self->window_.get() != window) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT TrayIcon::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCallbackMessage) {
    TrayMouse event{};
    if (wParam == kIconId && ToTrayMouse(lParam, &event)) {
      const TrayAction action = clicks_.OnMouse(event);
      if (action != TrayAction::None && onAction_) onAction_(action);
    }
    return 0;
  }
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    // The notification area was recreated: the icon comes back as it is now.
    if (visible_) Notify(NIM_ADD);
    return 0;
  }
  return DefWindowProcA(window_.get(), message, wParam, lParam);
}

}  // namespace dormil::shell
