// The pause's clock on the main window: the kPause timer the core's
// ScreenSaverPause arms while a pause runs (the time left to its deadline),
// and the window messages that have the pause check its deadline: the timer
// firing, a wake from sleep or hibernation, a change of the clock.
#pragma once

#include <windows.h>

#include <cstdint>

#include "program_end_watch.h"
#include "tform1.h"
#include "window_timers.h"

namespace dormil::shell {

class WindowPauseTimer {
 public:
  // `form` is the main window, which receives the timer's WM_TIMER.
  WindowPauseTimer(HWND form, TForm1& logic, FormView& view)
      : form_(form), logic_(logic), view_(view), programs_(form) {}
  WindowPauseTimer(const WindowPauseTimer&) = delete;
  WindowPauseTimer& operator=(const WindowPauseTimer&) = delete;

  // PauseTimer's work: starts the timer (or gives it a new interval from
  // now); stops it.
  void Arm(std::uint32_t milliseconds);
  void Disarm();
  // The tip's timer: the same for the time left shown.
  void ArmTip(std::uint32_t milliseconds) { tipTimer_.Start(form_, milliseconds); }
  void DisarmTip() { tipTimer_.Stop(); }
  // A pause "while" a program runs: the watch of its process.
  ProcessWatch& Programs() { return programs_; }
  // Stops the timers and the watch at the end, unobserved.
  void Stop() {
    timer_.Stop();
    tipTimer_.Stop();
    programs_.StopWatching();
  }

  // WM_TIMER of the pause's timers, the watched program's end,
  // WM_POWERBROADCAST and WM_TIMECHANGE of the main window. True when
  // handled, with the answer.
  bool OnMessage(UINT message, WPARAM wParam, LRESULT* answer);

 private:
  HWND form_;
  TForm1& logic_;
  FormView& view_;
  WindowTimer timer_{TimerId::kPause};
  WindowTimer tipTimer_{TimerId::kPauseTip};
  ProgramEndWatch programs_;
};

}  // namespace dormil::shell
