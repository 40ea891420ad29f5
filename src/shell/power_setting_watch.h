// What keeps the window's power line Windows' (TForm1::OnPowerSettingChange):
// the main window's registrations for the power settings the line shows
// (RegisterPowerSettingNotification: the power source, the active plan, its
// display and sleep timeouts and the sign-in on wake), and the
// WM_POWERBROADCAST they and a change of the power source bring
// (PBT_POWERSETTINGCHANGE, PBT_APMPOWERSTATUSCHANGE).
#pragma once

#include <windows.h>

#include <vector>

#include "tform1.h"

namespace dormil::shell {

class PowerSettingWatch {
 public:
  // `form` is the main window. The registration is looked up in user32 at
  // run time (Windows Vista and later); without it the window hears of a
  // change of the power source only (PBT_APMPOWERSTATUSCHANGE).
  PowerSettingWatch(HWND form, TForm1& logic, FormView& view);
  ~PowerSettingWatch() { End(); }
  PowerSettingWatch(const PowerSettingWatch&) = delete;
  PowerSettingWatch& operator=(const PowerSettingWatch&) = delete;

  // The registrations made (some may fail where a setting does not exist).
  std::size_t Registrations() const { return registrations_.size(); }
  // Ends every registration (before the window goes).
  void End() noexcept;

  // WM_POWERBROADCAST with PBT_POWERSETTINGCHANGE or
  // PBT_APMPOWERSTATUSCHANGE: the line is read again. True when handled,
  // with the answer; every other message (and the other power events, the
  // resume among them) is left to the others.
  bool OnMessage(UINT message, WPARAM wParam, LRESULT* answer);

 private:
  using UnregisterFunction = BOOL(WINAPI*)(HPOWERNOTIFY);

  TForm1& logic_;
  FormView& view_;
  UnregisterFunction unregister_ = nullptr;
  std::vector<HPOWERNOTIFY> registrations_;
};

}  // namespace dormil::shell
