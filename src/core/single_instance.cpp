#include "single_instance.h"

#include <algorithm>

namespace dormil {

InstanceLock::InstanceLock(WinPort& port) : port_(port) {
  bool existed = false;
  mutex_ = port_.CreateMutexA(kInstanceMutexName, &existed);
  first_ = mutex_ == 0 || !existed;
}

InstanceLock::~InstanceLock() {
  if (mutex_ != 0) port_.CloseHandle(mutex_);
}

ShowRequestResult AskFirstInstanceToShow(WinPort& port, std::uint32_t waitMs) {
  const std::uint64_t start = port.GetTickCount64();
  const std::uint32_t message = port.RegisterWindowMessageA(kShowRequestMessageName);
  if (message == 0) return ShowRequestResult::kNotFound;
  for (;;) {
    const std::uint64_t elapsed = port.GetTickCount64() - start;
    const std::uint32_t left =
        elapsed >= waitMs ? 0u : static_cast<std::uint32_t>(waitMs - elapsed);
    const WindowHandle window = port.FindWindowA(kInstanceWindowClass);
    if (window != 0) {
      if (left == 0) return ShowRequestResult::kNoAnswer;
      // The first instance may bring its window to the front: this start
      // came from the user and may pass that right on.
      port.AllowSetForegroundWindow(kAsfwAny);
      std::uintptr_t answer = 0;
      const bool answered =
          port.SendMessageTimeoutA(window, message, 0, 0, kSmtoAbortIfHung | kSmtoBlock, left,
                                   &answer) != 0;
      return answered && answer == kShowRequestAnswer ? ShowRequestResult::kShown
                                                      : ShowRequestResult::kNoAnswer;
    }
    if (left == 0) return ShowRequestResult::kNotFound;
    port.Sleep(std::min(left, kInstanceWindowPollMs));
  }
}

}  // namespace dormil
