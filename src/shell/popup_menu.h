// PopupMenu1, the tray menu: its items in order, their command identifiers
// and the default item.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "screensaver_pause.h"
#include "win_handles.h"

namespace dormil::shell {

class PopupMenu {
 public:
  PopupMenu();  // builds the items, the pause item with its submenu
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;
  HMENU Handle() const { return menu_.get(); }

  void SetCaption(int commandId, const std::string& caption);
  // Greys an item (enabled false) or makes it available again.
  void Enable(int commandId, bool enabled);
  // Shows the pause item as the core says: with its submenu (greyed or not),
  // or as "Res&ume screensaver" without one.
  void SetPauseItem(PauseMenu state);
  // The pause length in minutes that a command of the submenu chooses; 0 for
  // any other command.
  static std::uint32_t PauseMinutes(int commandId);
  // The default item's command, 0 when there is none.
  int DefaultCommand() const;
  // Opens the menu at a screen point and returns the chosen command, 0 when
  // the menu was closed without a choice.
  int Track(HWND owner, POINT at) const;

 private:
  // Attach or detach the lengths' submenu from the pause item.
  void ShowPauseItem(const char* caption, UINT id, HMENU submenu, UINT state);

  UniqueMenu lengths_;  // owned here, whether attached to the pause item or not
  UniqueMenu menu_;
};

}  // namespace dormil::shell
