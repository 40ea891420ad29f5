// Every timer of the program, in one place. A timer runs only while there is
// something to wait for; none runs otherwise.
//
//   kTrayRetry  on the tray icon's window, every 4 s while the shell refuses
//               the icon (tray_icon.cpp)
//   kPause      on the main window, while a pause of the screensaver runs;
//               the core gives the interval: the time left to its deadline
//               (pause_timer.cpp, ScreenSaverPause)
//   kSwitchRetry on the main window, while a switch of the screensaver that
//               Windows refused waits to be tried again; the core gives the
//               interval (state_watch.cpp, TForm1's SwitchRetryTimer)
//   kSettle     on the main window, once, 500 ms after a settings change was
//               announced: the change is read once more (state_watch.cpp)
//   kPauseTip   on the main window, while a pause with a deadline runs: the
//               tip's time left, at the moment its minutes change
//               (pause_timer.cpp, ScreenSaverPause)
//   kLockWatch  on the main window, for at most 2 s after Lock started the
//               screensaver: is it running yet? the core gives the interval
//               (main_form.cpp, TForm1's LockWatchTimer)
//
// Their WM_TIMER goes to the window each was started on.
#pragma once

#include <windows.h>

namespace dormil::shell {

enum class TimerId : UINT_PTR {
  kTrayRetry = 1,
  kPause = 2,
  kSwitchRetry = 3,
  kSettle = 4,
  kPauseTip = 5,
  kLockWatch = 6,
};

// One timer of one window, stopped when the object goes.
class WindowTimer {
 public:
  explicit WindowTimer(TimerId id) : id_(static_cast<UINT_PTR>(id)) {}
  ~WindowTimer() { Stop(); }
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  // Starts the timer, or gives a running one a new interval from now.
  void Start(HWND window, UINT milliseconds) {
    if (window_ != nullptr && window_ != window) Stop();
    if (SetTimer(window, id_, milliseconds, nullptr) != 0) window_ = window;
  }
  void Stop() {
    if (window_ == nullptr) return;
    KillTimer(window_, id_);
    window_ = nullptr;
  }
  bool Running() const { return window_ != nullptr; }
  // Whether a WM_TIMER's wParam names this timer.
  bool Fired(WPARAM wParam) const { return wParam == id_; }

 private:
  UINT_PTR id_;
  HWND window_ = nullptr;
};

}  // namespace dormil::shell
