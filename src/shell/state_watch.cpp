#include "state_watch.h"

#include <string>

#include "form_handler.h"
#include "win32_system_library.h"

namespace dormil::shell {

namespace {

// From <wtsapi32.h>: the program does not link wtsapi32.
constexpr DWORD kNotifyForThisSession = 0;  // NOTIFY_FOR_THIS_SESSION
constexpr UINT kMsgSessionChange = 0x02B1;  // WM_WTSSESSION_CHANGE
constexpr WPARAM kSessionLock = 0x7;        // WTS_SESSION_LOCK
constexpr WPARAM kSessionUnlock = 0x8;      // WTS_SESSION_UNLOCK

}  // namespace

SessionNotifications::SessionNotifications(HWND window)
    : library_(LoadSystemLibrary("wtsapi32.dll")), window_(window) {
  if (!library_) return;
  using RegisterFunction = BOOL(WINAPI*)(HWND, DWORD);
  const auto registerWindow =
      FindFunction<RegisterFunction>(library_.get(), "WTSRegisterSessionNotification");
  unregister_ =
      FindFunction<UnregisterFunction>(library_.get(), "WTSUnRegisterSessionNotification");
  if (registerWindow == nullptr || unregister_ == nullptr) return;
  registered_ = registerWindow(window_, kNotifyForThisSession) != FALSE;
}

// The unregister function lives in the library, so it is called before the library is released and
// its pointer is cleared. A second call, as from the destructor after Stop, finds nothing
// registered.
void SessionNotifications::End() noexcept {
  if (registered_) unregister_(window_);
  registered_ = false;
  unregister_ = nullptr;
  library_.reset();
}

StateWatch::StateWatch(HWND form, TForm1& logic, FormView& view)
    : form_(form), logic_(logic), view_(view), session_(form) {}

void StateWatch::Stop() noexcept {
  retryTimer_.Stop();
  settleTimer_.Stop();
  session_.End();
}

bool StateWatch::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  switch (message) {
    case WM_TIMER:
      if (settleTimer_.Fired(wParam)) {
        settleTimer_.Stop();
        // Shown again, and only shown: a request taken since the
        // announcement stands (a replay is no new switch by another program).
        RunFormHandler(view_, "OnSettingChangeReplayed",
                       [this] { logic_.OnSettingChangeReplayed(settleAction_, settleArea_); });
        *answer = 0;
        return true;
      }
      if (!retryTimer_.Fired(wParam)) return false;
      RunFormHandler(view_, "OnSwitchRetryTimer", [this] { logic_.OnSwitchRetryTimer(); });
      *answer = 0;
      return true;
    case WM_SETTINGCHANGE: {
      // wParam: the SPI_SET* action; lParam: the area's name, or null.
      const auto action = static_cast<std::uint32_t>(wParam);
      const auto* area = reinterpret_cast<const char*>(lParam);
      std::string text = area != nullptr ? std::string(area) : std::string();
      RunFormHandler(view_, "OnSettingChange",
                     [this, action, &text] { logic_.OnSettingChange(action, text); });
      settleAction_ = action;
      settleArea_ = text;
      settleTimer_.Start(form_, 500);
      *answer = 0;
      return true;
    }
    case kMsgSessionChange:
      if (wParam == kSessionLock) {
        RunFormHandler(view_, "OnSessionLocked", [this] { logic_.OnSessionLocked(); });
      } else if (wParam == kSessionUnlock) {
        RunFormHandler(view_, "OnSessionUnlocked", [this] { logic_.OnSessionUnlocked(); });
      }
      *answer = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace dormil::shell
