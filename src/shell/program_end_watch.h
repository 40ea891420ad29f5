// The end of the program a pause "while" waits for, seen through its process
// handle: the thread pool waits on the handle (RegisterWaitForSingleObject)
// and posts kMsgProgramEnded to the main window when the process ends. The
// message carries only the watch's number, so that the end of a process
// watched earlier is told apart and ignored.
#pragma once

#include <windows.h>

#include <cstdint>

#include "screensaver_pause.h"
#include "win_handles.h"

namespace dormil::shell {

// Posted to the main window; wParam: the number of the watch that saw its
// process end. Nothing else travels.
inline constexpr UINT kMsgProgramEnded = WM_APP + 30;

class ProgramEndWatch final : public ProcessWatch {
 public:
  explicit ProgramEndWatch(HWND form) : context_{form, 0} {}
  ~ProgramEndWatch() override { StopWatching(); }
  ProgramEndWatch(const ProgramEndWatch&) = delete;
  ProgramEndWatch& operator=(const ProgramEndWatch&) = delete;

  bool WatchProcess(std::uint32_t processId) override;
  // Returns once no callback of the earlier wait runs any more.
  void StopWatching() override;

  // Whether kMsgProgramEnded's wParam comes from the watch that runs now;
  // the watch is over then.
  bool EndedNow(WPARAM number);

 private:
  static void CALLBACK OnProcessEnded(void* context, BOOLEAN timedOut);

  // What the callback reads: written only while no wait is registered.
  struct Context {
    HWND form;
    WPARAM number;
  };

  Context context_;
  bool watching_ = false;
  // The wait goes first (it waits for its callback), then the process.
  UniqueKernelHandle process_;
  UniqueThreadPoolWait wait_;
};

}  // namespace dormil::shell
