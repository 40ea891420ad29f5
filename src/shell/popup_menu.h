// PopupMenu1, the tray menu: its items in order, their command identifiers
// and the default item.
#pragma once

#include <windows.h>

#include <string>

#include "win_handles.h"

namespace dormil::shell {

class PopupMenu {
 public:
  PopupMenu();  // builds the eight items
  HMENU Handle() const { return menu_.get(); }

  void SetCaption(int commandId, const std::string& caption);
  // The default item's command, 0 when there is none.
  int DefaultCommand() const;
  // Opens the menu at a screen point and returns the chosen command, 0 when
  // the menu was closed without a choice.
  int Track(HWND owner, POINT at) const;

 private:
  UniqueMenu menu_;
};

}  // namespace dormil::shell
