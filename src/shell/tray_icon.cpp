#include "tray_icon.h"

#include <shellapi.h>

#include <cstring>
#include <stdexcept>

#include "control_ids.h"
#include "dpi.h"
#include "test_hooks.h"
#include "tray_tip.h"

namespace dormil::shell {

namespace {

constexpr UINT kCallbackMessage = ids::kTrayCallbackMessage;
static_assert(kCallbackMessage == WM_APP + 1);
constexpr UINT kIconId = 1;
constexpr UINT kRetryIntervalMs = 4000;

// Lets a message from a process of lower integrity through to the window
// (an elevated copy then still hears the shell's "TaskbarCreated"). Looked
// up at run time: Windows 7 and later have it; before Vista there is no
// filter to pass.
void AllowMessage(HWND window, UINT message) {
  using FilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return;
  const auto filter = reinterpret_cast<FilterFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
  constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW
  if (filter != nullptr) filter(window, message, kAllow, nullptr);
}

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
    case NIN_SELECT:
      *event = TrayMouse::Select;
      return true;
    case NIN_KEYSELECT:
      *event = TrayMouse::KeySelect;
      return true;
    case WM_CONTEXTMENU:
      *event = TrayMouse::ContextMenu;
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
  windowClass.lpfnWndProc = &WindowBase::WindowProc;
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
  window_.reset(Create(WS_EX_TOOLWINDOW, ids::kTrayWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                       nullptr, instance));
  if (!window_) throw std::runtime_error("cannot create the tray icon's window");
  if (taskbarCreated_ != 0) AllowMessage(window_.get(), taskbarCreated_);
}

TrayIcon::~TrayIcon() {
  Hide();
  window_.reset();  // while the members its messages use are still there
}

bool TrayIcon::Notify(DWORD command) {
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = window_.get();
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_.get();
  static_assert(sizeof data.szTip > kTrayTipMaxBytes);
  if (showHint_) {
    const std::string tip =
        TruncateTrayTip(hint_, [](unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; });
    std::memcpy(data.szTip, tip.data(), tip.size());  // at most 127 bytes: fits
  }
  if (command == NIM_ADD && DORMIL_HOOK_TRAY_ADD_FAILS()) return false;
  return Shell_NotifyIconA(command, &data) != FALSE;
}

void TrayIcon::Add() {
  // An add is refused while the shell is busy (at logon) and when the icon
  // is there already; a modify tells the two apart.
  const bool present = Notify(NIM_ADD) || Notify(NIM_MODIFY);
  if (present) AskForKeyboardNotifications();
  SetRetrying(!present);
}

void TrayIcon::AskForKeyboardNotifications() {
  // NOTIFYICON_VERSION (3): the shell reports Enter or Space on the icon as
  // NIN_KEYSELECT and the context-menu key as WM_CONTEXTMENU (before it,
  // both came as a right click), and keeps the callback's layout: wParam the
  // icon's id, lParam the notification. Version 4 would move both and adds
  // nothing this icon uses. Asked again at each add: the shell forgets it
  // with the icon.
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = window_.get();
  data.uID = kIconId;
  data.uVersion = NOTIFYICON_VERSION;
  Shell_NotifyIconA(NIM_SETVERSION, &data);
}

void TrayIcon::Update() {
  if (!visible_) return;
  if (retrying_ || !Notify(NIM_MODIFY)) Add();  // the icon went missing: add it again
}

void TrayIcon::SetRetrying(bool retrying) {
  if (retrying == retrying_) return;
  retrying_ = retrying;
  // The timer runs only while the icon is missing: no wake-ups otherwise.
  if (retrying) {
    retryTimer_.Start(window_.get(), kRetryIntervalMs);
  } else {
    retryTimer_.Stop();
  }
  DORMIL_HOOK_TRAY_RETRY(retrying);
}

int TrayIcon::SmallIconSize() const {
  // Windows 10 1607 and later know the DPI of each window; before that the
  // system metric is the system DPI's size.
  const int size = SystemMetricForDpi(SM_CXSMICON, WindowDpi(window_.get()));
  return size > 0 ? size : 16;
}

void TrayIcon::SetIconFromResource(HINSTANCE instance, const char* name) {
  LoadPicture(instance, name, SmallIconSize());
}

void TrayIcon::LoadPicture(HINSTANCE instance, const char* name, int size) {
  pictureInstance_ = instance;
  pictureName_ = name;
  // The group holds a picture drawn for each usual size: LoadImage takes the
  // one of this size (and scales the nearest only for an unusual one).
  auto* picture =
      static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  DORMIL_HOOK_TRAY_PICTURE(name, size, picture != nullptr);
  if (picture != nullptr) icon_.reset(picture);
}

void TrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  Update();
}

void TrayIcon::ShowNotice(const std::string& title, const std::string& text) {
  if (!visible_ || retrying_) return;
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = window_.get();
  data.uID = kIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  const auto isLead = [](unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; };
  const std::string shownTitle = TruncateTrayText(title, sizeof data.szInfoTitle - 1, isLead);
  const std::string shownText = TruncateTrayText(text, sizeof data.szInfo - 1, isLead);
  std::memcpy(data.szInfoTitle, shownTitle.data(), shownTitle.size());
  std::memcpy(data.szInfo, shownText.data(), shownText.size());
  const bool shown = Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
  DORMIL_HOOK_TRAY_NOTICE(text, shown);
}

void TrayIcon::Show() {
  visible_ = true;
  Add();
}

void TrayIcon::Refresh() { Update(); }

void TrayIcon::Hide() {
  if (!visible_ || !window_) return;
  visible_ = false;
  SetRetrying(false);
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = window_.get();
  data.uID = kIconId;
  Shell_NotifyIconA(NIM_DELETE, &data);
}

LRESULT TrayIcon::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Before CreateWindowExA has returned, the window is not ours yet.
  if (window != window_.get()) return DefWindowProcA(window, message, wParam, lParam);
  if (message == kCallbackMessage) {
    TrayMouse event{};
    if (wParam == kIconId && ToTrayMouse(lParam, &event)) {
      DORMIL_HOOK_TRAY_MOUSE(lParam);
      const TrayAction action = clicks_.OnMouse(event);
      if (action != TrayAction::None && onAction_) onAction_(action);
    }
    return 0;
  }
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    // The notification area was recreated: the icon comes back as it is now.
    if (visible_) Add();
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (retryTimer_.Fired(wParam)) {
        if (visible_) {
          Add();
        } else {
          SetRetrying(false);
        }
        return 0;
      }
      break;
    case kWmDpiChanged:
      // The monitor of the icon's window (the primary one, which shows the
      // taskbar) changed its scale: the picture is taken again at the
      // small-icon size of the new DPI (wParam: the DPI, x and y the same).
      if (pictureName_ != nullptr && LOWORD(wParam) != 0) {
        LoadPicture(pictureInstance_, pictureName_,
                    SystemMetricForDpi(SM_CXSMICON, LOWORD(wParam)));
        Update();
      }
      return 0;
    case WM_CLOSE:
      // taskkill without /F: closing the main window only hides it, and the
      // icon's window is not closed either. The program ends through Exit.
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window_.get(), message, wParam, lParam);
}

}  // namespace dormil::shell
