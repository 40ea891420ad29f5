// The screensaver list's extras: its context menu (Preview, Settings, Open
// file location; right click on an item, the context-menu key or Shift+F10)
// and its info tips (the friendly name of the file under the pointer, read
// when the tip is asked for). The commands and the names come from the core.
#pragma once

#include <windows.h>

#include <string>

#include "port.h"
#include "tform1.h"

namespace dormil::shell {

class SaverListCommands {
 public:
  // Turns info tips on for the list.
  SaverListCommands(WinPort& port, FormView& view, HWND form, HWND list);
  SaverListCommands(const SaverListCommands&) = delete;
  SaverListCommands& operator=(const SaverListCommands&) = delete;

  // WM_CONTEXTMENU of the form; false when it is not the list's.
  bool OnContextMenu(HWND source, LPARAM position);
  // WM_NOTIFY (its lParam); false when it is not the list's info tip request.
  bool OnNotify(LPARAM notification);

 private:
  int ItemAt(LPARAM position, POINT* menuAt) const;
  std::string ItemCaption(int index) const;

  WinPort& port_;
  FormView& view_;
  HWND form_;
  HWND list_;
};

}  // namespace dormil::shell
