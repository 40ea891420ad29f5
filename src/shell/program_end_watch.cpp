/*
 * Watches one process at a time through the thread pool. WatchProcess drops the earlier wait and
 * registers a new one, OnProcessEnded posts the watch's number from a pool thread, and EndedNow
 * matches that number and ends the watch.
 */
#include "program_end_watch.h"

namespace dormil::shell {

bool ProgramEndWatch::WatchProcess(std::uint32_t processId) {
  StopWatching();
  UniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  // Gone already, never there, or not ours to wait on.
  if (!process || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return false;
  ++context_.number;
  HANDLE wait = nullptr;
  if (!RegisterWaitForSingleObject(&wait, process.get(), &ProgramEndWatch::OnProcessEnded,
                                   &context_, INFINITE, WT_EXECUTEONLYONCE)) {
    return false;
  }
  process_ = std::move(process);
  wait_.reset(wait);
  watching_ = true;
  return true;
}

void ProgramEndWatch::StopWatching() {
  wait_.reset();  // returns once its callback, if it started, has returned
  process_.reset();
  watching_ = false;
}

bool ProgramEndWatch::EndedNow(WPARAM number) {
  // A message still queued from watch 1 arrives while number is 2 and is refused; after
  // StopWatching, watching_ refuses even the current number.
  if (!watching_ || number != context_.number) return false;
  StopWatching();
  return true;
}

void CALLBACK ProgramEndWatch::OnProcessEnded(void* context, BOOLEAN timedOut) {
  if (timedOut) return;
  const auto* watch = static_cast<const Context*>(context);
  PostMessageA(watch->form, kMsgProgramEnded, watch->number, 0);
}

}  // namespace dormil::shell
