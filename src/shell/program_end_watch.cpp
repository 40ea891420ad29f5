#include "program_end_watch.h"

#include <vector>

#include "utf8_text.h"

namespace dormil::shell {

namespace {

// Whether the process's image is the program `program` (its file name,
// without case). A name the code page could not hold ("?") is not checked.
bool ImageIs(HANDLE process, const std::string& program) {
  if (program.empty() || program.find('?') != std::string::npos) return true;
  std::vector<wchar_t> path(32768);
  auto length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &length) || length == 0) return false;
  std::size_t start = length;
  while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') --start;
  const std::wstring wanted = WideFromUtf8(program);
  return CompareStringOrdinal(path.data() + start, static_cast<int>(length - start), wanted.c_str(),
                              static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool ProgramEndWatch::WatchProcess(std::uint32_t processId, const std::string& program) {
  auto watch = std::make_unique<Watch>();
  watch->process.reset(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  // Gone already, never there, not ours to wait on, or another program's
  // process under the same id.
  if (!watch->process || WaitForSingleObject(watch->process.get(), 0) != WAIT_TIMEOUT ||
      !ImageIs(watch->process.get(), program)) {
    return false;
  }
  watch->context = std::make_unique<Context>(Context{form_, lastNumber_ + 1});
  HANDLE wait = nullptr;
  if (!RegisterWaitForSingleObject(&wait, watch->process.get(), &ProgramEndWatch::OnProcessEnded,
                                   watch->context.get(), INFINITE, WT_EXECUTEONLYONCE)) {
    return false;
  }
  watch->wait.reset(wait);
  // The earlier watch ends only now; a message it posted meanwhile carries
  // its own number and is ignored.
  lastNumber_ = watch->context->number;
  watch_ = std::move(watch);
  return true;
}

void ProgramEndWatch::StopWatching() {
  watch_.reset();  // returns once its callback, if it started, has returned
}

bool ProgramEndWatch::EndedNow(WPARAM number) {
  if (!watch_ || number != watch_->context->number) return false;
  StopWatching();
  return true;
}

void CALLBACK ProgramEndWatch::OnProcessEnded(void* context, BOOLEAN timedOut) {
  if (timedOut) return;
  const auto* watch = static_cast<const Context*>(context);
  PostMessageA(watch->form, kMsgProgramEnded, watch->number, 0);
}

}  // namespace dormil::shell
