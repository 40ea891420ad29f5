/*
 * Registers the main window for a fixed list of power settings and has the logic read its line
 * again when a change is reported. The constructor collects the registration handles and End gives
 * them back. OnMessage needs none of them, so it works even when nothing could be registered.
 */
#include "power_setting_watch.h"

#include <cstring>

#include "form_handler.h"
#include "power_plan_line.h"
#include "win32_system_library.h"

namespace dormil::shell {

namespace {

// GUID_ACDC_POWER_SOURCE {5d3e9a59-e9d5-4b00-a6bd-ff34ff516548} and
// GUID_ACTIVE_POWERSCHEME {31f9f286-5084-42fe-b720-2b0264993763}, in memory
// order.
constexpr PowerGuid kAcDcPowerSourceGuid = {0x59, 0x9a, 0x3e, 0x5d, 0xd5, 0xe9, 0x00, 0x4b,
                                            0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48};
constexpr PowerGuid kActivePowerSchemeGuid = {0x86, 0xf2, 0xf9, 0x31, 0x84, 0x50, 0xfe, 0x42,
                                              0xb7, 0x20, 0x2b, 0x02, 0x64, 0x99, 0x37, 0x63};

constexpr const PowerGuid* kWatchedSettings[] = {
    &kAcDcPowerSourceGuid, &kActivePowerSchemeGuid, &kVideoPowerdownTimeoutGuid,
    &kStandbyTimeoutGuid,  &kConsoleLockGuid,
};

}  // namespace

PowerSettingWatch::PowerSettingWatch(HWND form, TForm1& logic, FormView& view)
    : logic_(logic), view_(view) {
  // user32 is loaded: the program imports it.
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return;
  using RegisterFunction = HPOWERNOTIFY(WINAPI*)(HANDLE, LPCGUID, DWORD);
  const auto registerSetting =
      FindFunction<RegisterFunction>(user32, "RegisterPowerSettingNotification");
  unregister_ = FindFunction<UnregisterFunction>(user32, "UnregisterPowerSettingNotification");
  // Both functions are needed: End calls unregister_ unchecked, which holds because registrations_
  // stays empty when it is null.
  if (registerSetting == nullptr || unregister_ == nullptr) return;
  // With the room reserved, push_back cannot throw while a new handle is unstored; a throwing
  // constructor would run no destructor to release it.
  registrations_.reserve(std::size(kWatchedSettings));
  for (const PowerGuid* setting : kWatchedSettings) {
    GUID guid{};
    // The table is in memory order, so a plain copy gives the GUID: 31f9f286 is stored as 86 f2 f9
    // 31.
    std::memcpy(&guid, setting->data(), sizeof guid);
    if (HPOWERNOTIFY registration = registerSetting(form, &guid, DEVICE_NOTIFY_WINDOW_HANDLE)) {
      registrations_.push_back(registration);
    }
  }
}

void PowerSettingWatch::End() noexcept {
  for (HPOWERNOTIFY registration : registrations_) unregister_(registration);
  // Emptying the list makes a second End, such as the destructor's, do nothing.
  registrations_.clear();
}

bool PowerSettingWatch::OnMessage(UINT message, WPARAM wParam, LRESULT* answer) {
  if (message != WM_POWERBROADCAST ||
      (wParam != PBT_POWERSETTINGCHANGE && wParam != PBT_APMPOWERSTATUSCHANGE)) {
    return false;
  }
  // Which setting changed (lParam's POWERBROADCAST_SETTING) does not matter:
  // the whole line is read again.
  RunFormHandler(view_, "OnPowerSettingChange", [this] { logic_.OnPowerSettingChange(); });
  *answer = TRUE;
  return true;
}

}  // namespace dormil::shell
