// SmallThread on Windows. The size asked for is the stack's reservation:
// without STACK_SIZE_PARAM_IS_A_RESERVATION it is only what is committed at
// first, and Windows reserves the exe's default stack (2 MiB) for every
// thread, which Wine commits whole.
#include <windows.h>
// process.h declares _beginthreadex.
#include <process.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "small_thread.h"

namespace dormil {

struct SmallThread::Native {
  HANDLE thread = nullptr;
};

namespace {

unsigned __stdcall Start(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return 0;
}

}  // namespace

SmallThread::SmallThread(std::size_t stackBytes, std::function<void()> body) {
  auto native = std::make_unique<Native>();
  auto argument = std::make_unique<std::function<void()>>(std::move(body));
  const std::uintptr_t thread =
      _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), Start, argument.get(),
                     stackBytes != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
  if (thread == 0) throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  argument.release();  // the thread owns it now
  native->thread = reinterpret_cast<HANDLE>(thread);
  native_ = native.release();
  started_ = true;
}

void SmallThread::Join() {
  if (!started_) return;
  WaitForSingleObject(native_->thread, INFINITE);
  CloseHandle(native_->thread);
  delete native_;
  native_ = nullptr;
  started_ = false;
}

}  // namespace dormil
