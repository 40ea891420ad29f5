// CT1, the notification-area icon, on Shell_NotifyIconA. A hidden top-level
// window receives the icon's mouse notifications (and the shell's
// "TaskbarCreated" broadcast, after which the icon is added again); the core's
// TrayClickLogic turns them into the system's actions. An add or modify that
// the shell refuses is not lost: the icon is added again, on a timer while the
// shell keeps refusing.
#pragma once

#include <windows.h>
// after <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "tray_click.h"
#include "win_handles.h"
#include "window_base.h"
#include "window_timers.h"

namespace dormil::shell {

class TrayIcon final : private WindowBase {
 public:
  using ActionHandler = std::function<void(TrayAction)>;

  static void RegisterWindowClass(HINSTANCE instance);
  static void UnregisterWindowClass(HINSTANCE instance);

  TrayIcon(HINSTANCE instance, ActionHandler onAction);
  ~TrayIcon();  // the icon leaves the notification area
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  HWND Handle() const { return window_.get(); }

  // The picture object: a picture written here reaches the notification area
  // only with Refresh.
  void SetIcon(UniqueIcon icon) { icon_ = std::move(icon); }
  // The icon resource `name` (a literal: kept) becomes the icon's picture,
  // taken at the size the notification area shows (SmallIconSize); the
  // previous one is released. A resource that cannot be loaded leaves the
  // picture as it was. At a change of DPI it is taken again at the new size.
  void SetIconFromResource(HINSTANCE instance, const char* name);
  // The small-icon size of the DPI the icon's window runs at: 16 px at 96 DPI,
  // 20 at 120, 24 at 144, 32 at 192.
  int SmallIconSize() const;
  HICON Icon() const { return icon_.get(); }

  // Stores the tip and shows it at once.
  void SetHint(const std::string& hint);
  const std::string& Hint() const { return hint_; }

  // A notification from the icon (NIF_INFO: a balloon, or a toast on
  // Windows 10 and later), with the information icon. Nothing when the icon
  // is not in the notification area.
  void ShowNotice(const std::string& title, const std::string& text);

  // Adds the icon to the notification area (done once loading completes).
  void Show();
  // Shows the current picture and tip again.
  void Refresh();
  // Takes the icon out of the notification area.
  void Hide();

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool Notify(DWORD command);
  // Adds the icon; while the shell refuses, a timer tries again.
  void Add();
  // Shows the current picture and tip, adding the icon when it is missing.
  void Update();
  void SetRetrying(bool retrying);
  void AskForKeyboardNotifications();
  void LoadPicture(HINSTANCE instance, const char* name, int size);

  ActionHandler onAction_;
  UniqueWindow window_;
  UniqueIcon icon_;
  HINSTANCE pictureInstance_ = nullptr;
  const char* pictureName_ = nullptr;  // the resource of the picture, for a change of DPI
  std::string hint_;
  bool showHint_ = true;
  bool visible_ = false;   // IsVisible: the icon should be in the notification area
  bool retrying_ = false;  // it is not there: the retry timer runs
  WindowTimer retryTimer_{TimerId::kTrayRetry};
  TrayClickLogic clicks_;
  UINT taskbarCreated_ = 0;
};

}  // namespace dormil::shell
