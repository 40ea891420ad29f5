// What keeps the window and the tray saying what Windows does: the settings
// changes Windows broadcasts (WM_SETTINGCHANGE), the session's lock and unlock
// (the session notifications of wtsapi32: a pause lets the display go while
// the session is locked), and the timer that tries again a switch of the
// screensaver that Windows refused.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tform1.h"
#include "win_handles.h"
#include "window_timers.h"

namespace dormil::shell {

// The main window's registration for the session's notifications
// (WM_WTSSESSION_CHANGE), ended when the object goes. wtsapi32.dll is no
// known DLL of Windows: it is loaded at run time from the system directory
// only, never from the program's folder. Without it (or when the
// registration fails) the window misses the lock and the unlock.
class SessionNotifications {
 public:
  explicit SessionNotifications(HWND window);
  ~SessionNotifications() { End(); }
  SessionNotifications(const SessionNotifications&) = delete;
  SessionNotifications& operator=(const SessionNotifications&) = delete;

  bool Registered() const { return registered_; }
  // Ends the registration and gives the library back (before the window goes).
  void End() noexcept;

 private:
  using UnregisterFunction = BOOL(WINAPI*)(HWND);

  UniqueModule library_;
  HWND window_;
  UnregisterFunction unregister_ = nullptr;
  bool registered_ = false;
};

class StateWatch {
 public:
  // `form` is the main window: a top-level window, so Windows' broadcasts of
  // settings changes reach it, and the window the timer and the session's
  // notifications are for.
  StateWatch(HWND form, TForm1& logic, FormView& view);
  StateWatch(const StateWatch&) = delete;
  StateWatch& operator=(const StateWatch&) = delete;

  // SwitchRetryTimer's work: starts the timer (or gives it a new interval
  // from now); stops it.
  void ArmSwitchRetry(std::uint32_t milliseconds) { retryTimer_.Start(form_, milliseconds); }
  void DisarmSwitchRetry() { retryTimer_.Stop(); }
  // At the end, before the window goes: the timer stops and the session's
  // notifications end.
  void Stop() noexcept;

  // WM_TIMER of the retry timer, WM_SETTINGCHANGE and WM_WTSSESSION_CHANGE of
  // the main window. True when handled, with the answer.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer);

 private:
  HWND form_;
  TForm1& logic_;
  FormView& view_;
  WindowTimer retryTimer_{TimerId::kSwitchRetry};
  // A change can be announced before every process can read it (under Wine
  // the screensaver's state lives in the X server, reached through each
  // process's own connection): the last announced change is read once more,
  // a moment later.
  WindowTimer settleTimer_{TimerId::kSettle};
  std::uint32_t settleAction_ = 0;
  std::string settleArea_;
  SessionNotifications session_;
};

}  // namespace dormil::shell
