// The end of the program a pause "while" waits for, seen through its process
// handle: the thread pool waits on the handle (RegisterWaitForSingleObject)
// and posts kMsgProgramEnded to the main window when the process ends. The
// message carries only the watch's number, so that the end of a process
// watched earlier is told apart and ignored.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "screensaver_pause.h"
#include "win_handles.h"

namespace dormil::shell {

// Posted to the main window; wParam: the number of the watch that saw its
// process end. Nothing else travels.
inline constexpr UINT kMsgProgramEnded = WM_APP + 30;

class ProgramEndWatch final : public ProcessWatch {
 public:
  explicit ProgramEndWatch(HWND form) : form_(form) {}
  ~ProgramEndWatch() override { StopWatching(); }
  ProgramEndWatch(const ProgramEndWatch&) = delete;
  ProgramEndWatch& operator=(const ProgramEndWatch&) = delete;

  // The new process is opened, checked and waited on before the earlier
  // watch ends: a refusal leaves the earlier one as it was.
  bool WatchProcess(std::uint32_t processId, const std::string& program) override;
  // Returns once no callback of the earlier wait runs any more.
  void StopWatching() override;

  // Whether kMsgProgramEnded's wParam comes from the watch that runs now;
  // the watch is over then.
  bool EndedNow(WPARAM number);

 private:
  static void CALLBACK OnProcessEnded(void* context, BOOLEAN timedOut);

  // What a wait's callback reads: one for each wait, written before the wait
  // is registered and kept until it has ended.
  struct Context {
    HWND form;
    WPARAM number;
  };

  // One watch, its members ended in reverse order: the wait first (it waits
  // for its callback), then the process, then what the callback read.
  struct Watch {
    std::unique_ptr<Context> context;
    UniqueKernelHandle process;
    UniqueThreadPoolWait wait;
  };

  HWND form_;
  WPARAM lastNumber_ = 0;
  std::unique_ptr<Watch> watch_;
};

}  // namespace dormil::shell
