// One Dormil per user session: the first start holds a named mutex in the
// session's namespace; a later start finds the first one's instance window
// and asks it, with a registered message, to show its main window as "&Open"
// does. A later start never waits longer than kSecondStartWaitMs in all.
#pragma once

#include <cstdint>
#include <string>

#include "port.h"

namespace dormil {

// Names of our own, made unique by a fixed GUID: no other program uses them.
inline constexpr const char* kInstanceMutexName =
    "Local\\Dormil.Instance.84f586f8-968e-40ad-b66d-239d2f641ff5";
inline constexpr const char* kInstanceWindowClass =
    "Dormil.Instance.84f586f8-968e-40ad-b66d-239d2f641ff5";
inline constexpr const char* kShowRequestMessageName =
    "Dormil.ShowMainWindow.84f586f8-968e-40ad-b66d-239d2f641ff5";
// What the first instance answers to the show request.
inline constexpr std::uintptr_t kShowRequestAnswer = 0x44524D4Cu;  // "DRML"
inline constexpr std::uint32_t kSecondStartWaitMs = 2000;
// How often a second start looks again for a window not created yet.
inline constexpr std::uint32_t kInstanceWindowPollMs = 50;

// Holds the session's instance mutex from construction to destruction.
class InstanceLock {
 public:
  explicit InstanceLock(WinPort& port);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another Dormil of this session holds the mutex. A mutex that
  // cannot be created at all does not keep the program from running.
  bool IsFirstInstance() const { return first_; }

 private:
  WinPort& port_;
  KernelHandle mutex_ = 0;
  bool first_ = true;
};

enum class ShowRequestResult {
  kShown,     // the first instance answered: it shows its window
  kNoAnswer,  // its window was found but did not answer in time
  kNotFound,  // no instance window appeared in time
};

// A second start: looks for the first instance's window until it appears or
// the time is up, then sends it the show request with what is left of the
// time. Returns within kSecondStartWaitMs (plus one poll step at most).
ShowRequestResult AskFirstInstanceToShow(WinPort& port, std::uint32_t waitMs = kSecondStartWaitMs);

}  // namespace dormil
