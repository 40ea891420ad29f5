// A joinable thread with a stack of the size asked for. std::thread takes the
// platform's default (on Windows the exe's stack reserve, committed whole
// under Wine), too much for the walk's threads, which need little.
#pragma once

#include <cstddef>
#include <functional>

namespace dormil {

class SmallThread {
 public:
  SmallThread() = default;
  // Starts body on a new thread with a stack of about stackBytes (0: the
  // platform's default). Throws std::system_error when no thread starts. The
  // body must not throw.
  SmallThread(std::size_t stackBytes, std::function<void()> body);
  // Joins a thread still joinable.
  ~SmallThread();
  SmallThread(SmallThread&& other) noexcept;
  SmallThread& operator=(SmallThread&& other) noexcept;  // joins its own first
  SmallThread(const SmallThread&) = delete;
  SmallThread& operator=(const SmallThread&) = delete;

  bool Joinable() const { return started_; }
  // Waits until the thread has ended; nothing when it was joined already.
  void Join();

 private:
  struct Native;
  Native* native_ = nullptr;
  bool started_ = false;
};

}  // namespace dormil
