/*
 * Runs a callable on its own thread and joins it once. The build picks the thread type: pthreads
 * honour the stack size, std::thread is the fallback without one. The destructor and the moves
 * rely only on Join, native_ and started_, so they are the same for every platform.
 */
#include "small_thread.h"

#include <memory>
#include <system_error>
#include <utility>

// On Windows, the constructor and Join come from src/port/small_thread_win32.cpp.
#if defined(_WIN32)
#define DORMIL_SMALL_THREAD_WIN32 1
#elif __has_include(<pthread.h>)
#include <pthread.h>
#define DORMIL_SMALL_THREAD_PTHREAD 1
#else
#include <thread>
#endif

namespace dormil {

#ifdef DORMIL_SMALL_THREAD_PTHREAD

struct SmallThread::Native {
  pthread_t thread{};
};

namespace {

// Takes ownership of the heap copy of the body and destroys it on the new thread once the body
// returns.
void* Start(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

}  // namespace

SmallThread::SmallThread(std::size_t stackBytes, std::function<void()> body) {
  // Both allocations come before the thread exists, so a failed one throws with nothing running,
  // and the unique_ptrs free them if creation fails.
  auto native = std::make_unique<Native>();
  auto argument = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_attr_init");
  // A size below the platform's least is refused; the default stays then.
  if (stackBytes != 0) pthread_attr_setstacksize(&attributes, stackBytes);
  error = pthread_create(&native->thread, &attributes, Start, argument.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  // Released only after success. The thread may have deleted the body by now, so it must not be
  // read here.
  argument.release();  // the thread owns it now
  native_ = native.release();
  started_ = true;
}

void SmallThread::Join() {
  // Makes a second call, or one on a moved-from object, do nothing; joining a pthread twice is
  // undefined.
  if (!started_) return;
  pthread_join(native_->thread, nullptr);
  delete native_;
  native_ = nullptr;
  started_ = false;
}

#elif !defined(DORMIL_SMALL_THREAD_WIN32)

struct SmallThread::Native {
  std::thread thread;
};

// The size is ignored, as std::thread offers no way to set it.
SmallThread::SmallThread(std::size_t, std::function<void()> body) {
  native_ = new Native{std::thread(std::move(body))};
  started_ = true;
}

void SmallThread::Join() {
  if (!started_) return;
  native_->thread.join();
  delete native_;
  native_ = nullptr;
  started_ = false;
}

#endif

SmallThread::~SmallThread() { Join(); }

SmallThread::SmallThread(SmallThread&& other) noexcept
    : native_(std::exchange(other.native_, nullptr)),
      started_(std::exchange(other.started_, false)) {}

SmallThread& SmallThread::operator=(SmallThread&& other) noexcept {
  if (this != &other) {
    // Overwriting native_ first would lose a running thread, so assignment can block until the old
    // body returns.
    Join();
    native_ = std::exchange(other.native_, nullptr);
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

}  // namespace dormil
