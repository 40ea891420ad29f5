// One Dormil per user session: the first start holds a named mutex in the
// session's namespace; a later start finds the first one's instance window
// and asks it, with a registered message, to show its main window as "&Open"
// does. A later start never waits longer than kSecondStartWaitMs in all.
// "dormil.exe /exit" (what the installer runs before it replaces or removes
// the program) asks the running copy, with another registered message, to
// end as "E&xit" does, and waits until it has let go of its mutex.
#pragma once

#include <cstdint>
#include <string>

#include "clock.h"
#include "session.h"

namespace dormil {

// Names of our own, made unique by a fixed GUID: no other program uses them.
inline constexpr const char* kInstanceMutexName =
    "Local\\Dormil.Instance.84f586f8-968e-40ad-b66d-239d2f641ff5";
inline constexpr const char* kInstanceWindowClass =
    "Dormil.Instance.84f586f8-968e-40ad-b66d-239d2f641ff5";
inline constexpr const char* kShowRequestMessageName =
    "Dormil.ShowMainWindow.84f586f8-968e-40ad-b66d-239d2f641ff5";
inline constexpr const char* kExitRequestMessageName =
    "Dormil.Exit.84f586f8-968e-40ad-b66d-239d2f641ff5";
// The command-line switch that sends the exit request (case does not matter).
inline constexpr const char* kExitSwitch = "/exit";
// What the first instance answers to the exit request.
inline constexpr std::uintptr_t kExitRequestAnswer = 0x44524D58u;  // "DRMX"
// How long /exit waits for the answer and then for the copy to end.
inline constexpr std::uint32_t kExitWaitMs = 10000;
// What the first instance answers to the show request.
inline constexpr std::uintptr_t kShowRequestAnswer = 0x44524D4Cu;  // "DRML"
inline constexpr std::uint32_t kSecondStartWaitMs = 2000;
// How often a second start looks again for a window not created yet.
inline constexpr std::uint32_t kInstanceWindowPollMs = 50;

// Holds the session's instance mutex from construction to destruction.
class InstanceLock {
 public:
  explicit InstanceLock(Session& session);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another Dormil of this session holds the mutex. A mutex that
  // cannot be created at all does not keep the program from running.
  bool IsFirstInstance() const { return first_; }

 private:
  Session& session_;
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
ShowRequestResult AskFirstInstanceToShow(Session& session, Clock& clock,
                                         std::uint32_t waitMs = kSecondStartWaitMs);

// True when the command line (without the program's name) is the exit switch.
bool IsExitCommand(const std::string& arguments);

enum class ExitRequestResult {
  kExited,        // the running copy answered and has let go of its mutex
  kNotRunning,    // no instance window and no instance mutex: nothing to end
  kNoAnswer,      // a copy runs but did not answer the request in time
  kStillRunning,  // it answered but still held its mutex when the time was up
};

enum class MutexState { kFree, kHeld, kUnknown };

// Whether a Dormil of this session holds the instance mutex: made and let go
// at once. kUnknown when the mutex cannot be made.
MutexState InstanceMutexState(Session& session);

// Looks for the instance window until it appears or waitMs have passed (by
// the clock, looking again every kInstanceWindowPollMs); 0 when none came.
// With `whileMutexHeld` it also stops (0) as soon as the instance mutex is
// free: the copy that held it (one ending, its window already gone) has let
// go, and no window of it will come.
WindowHandle WaitForInstanceWindow(Session& session, Clock& clock, std::uint32_t waitMs,
                                   bool whileMutexHeld = false);

// Asks the running copy of this session to end and waits, within waitMs in
// all, until its instance mutex is free. A mutex that cannot be looked at
// never counts as free.
ExitRequestResult AskRunningCopyToExit(Session& session, Clock& clock,
                                       std::uint32_t waitMs = kExitWaitMs);

}  // namespace dormil
