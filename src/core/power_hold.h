// What keeps the display and the computer awake while a pause runs: one power
// request named after the pause (display and system required), or, where
// Windows makes none (before Windows 7, or under Wine), the window thread's
// continuous execution state. TForm1 tells this unit when a pause starts,
// changes and ends, when the session is locked and unlocked and when the
// computer wakes; the unit decides what is held. Every call runs on the
// window thread (the execution state is that thread's).
#pragma once

#include <cstdint>
#include <string>

#include "power.h"

namespace dormil {

class PowerHold {
 public:
  explicit PowerHold(Power& power) : power_(power) {}
  // Whatever is still held goes.
  ~PowerHold() { Release(); }
  PowerHold(const PowerHold&) = delete;
  PowerHold& operator=(const PowerHold&) = delete;

  // A pause runs: the display (unless the session is locked) and the system
  // are held for it, the request named `reason` as "powercfg /requests"
  // shows it. A pause that takes another's place, or whose reason changes,
  // gets a request of its own, made before the old one is closed.
  void Hold(const std::string& reason);
  // No pause runs any more: everything held goes.
  void Release();
  // The session is locked: the display is let go so that the lock screen
  // turns it off; the system stays held.
  void OnSessionLocked();
  // The session is unlocked: the display is held again while a pause runs.
  void OnSessionUnlocked();
  // Dormil is about to lock the session: the display goes first, and stays
  // let go until the session says it is unlocked, or for the rest of this
  // pause where it never says (no session notifications).
  void BeforeLock();
  // The lock was refused: the display is held again.
  void LockRefused();
  // The computer woke up: Windows ended the requests when it went to sleep,
  // so a running pause's hold is taken anew.
  void OnResumed();

  // Whether a pause's hold is wanted now.
  bool Holding() const { return wanted_; }
  // Whether the display is really kept on now (a request or the execution
  // state that Windows took).
  bool KeepsDisplay() const;

 private:
  // Brings what is held in line with what is wanted.
  void Apply();
  // Closes the request, with what it holds.
  void CloseRequest();
  // Sets the execution state to `flags` (kEsContinuous alone to let go),
  // when it differs from what is held.
  void SetExecutionState(std::uint32_t flags);

  Power& power_;
  bool wanted_ = false;
  bool locked_ = false;
  // Dormil's own lock, while no session notification has followed it.
  bool lockAsked_ = false;
  std::string reason_;
  KernelHandle request_ = 0;
  bool displaySet_ = false;
  bool systemSet_ = false;
  // Windows made no request for this hold: the execution state holds it.
  bool noRequest_ = false;
  // The continuous execution state held (kEs* flags without kEsContinuous).
  std::uint32_t executionState_ = 0;
};

}  // namespace dormil
