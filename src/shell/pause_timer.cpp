/*
 * Starts and stops the pause's timer and turns messages of the main window into calls of the
 * pause's logic, made through RunFormHandler. OnMessage writes the answer only when it returns
 * true.
 */
#include "pause_timer.h"

#include "form_handler.h"
#include "test_hooks.h"

namespace dormil::shell {

void WindowPauseTimer::Arm(std::uint32_t milliseconds) {
  timer_.Start(form_, milliseconds);
  DORMIL_HOOK_PAUSE_TIMER(milliseconds);
}

void WindowPauseTimer::Disarm() {
  timer_.Stop();
  DORMIL_HOOK_PAUSE_TIMER(0u);
}

bool WindowPauseTimer::OnMessage(UINT message, WPARAM wParam, LRESULT* answer) {
  switch (message) {
    case WM_TIMER:
      // Both timers arrive as WM_TIMER, so each compares wParam in turn; a timer that is neither
      // stays unhandled.
      if (tipTimer_.Fired(wParam)) {
        RunFormHandler(view_, "OnPauseTipTimer", [this] { logic_.OnPauseTipTimer(); });
        *answer = 0;
        return true;
      }
      if (!timer_.Fired(wParam)) return false;
      RunFormHandler(view_, "OnPauseTimer", [this] { logic_.OnPauseTimer(); });
      *answer = 0;
      return true;
    case kMsgProgramEnded:
      // EndedNow also ends the watch, so a message with an old number runs nothing but still
      // counts as handled.
      if (programs_.EndedNow(wParam)) {
        RunFormHandler(view_, "OnPausedProgramEnded", [this] { logic_.OnPausedProgramEnded(); });
      }
      *answer = 0;
      return true;
    case WM_POWERBROADCAST:
      // Back from sleep or hibernation: a deadline passed meanwhile ends the
      // pause at once; a pause still running takes its power hold anew.
      if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) {
        RunFormHandler(view_, "OnPowerResumed", [this] { logic_.OnPowerResumed(); });
      }
      *answer = TRUE;
      // Other power events are claimed too, so a caller that stops at the first true must ask
      // PowerSettingWatch earlier.
      return true;
    case WM_TIMECHANGE:
      RunFormHandler(view_, "OnClockChanged", [this] { logic_.OnClockChanged(); });
      *answer = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace dormil::shell
