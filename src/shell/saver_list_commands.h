// The screensaver list's extras: its context menu (Preview, Settings, Open
// file location; right click on an item, the context-menu key or Shift+F10)
// and the tip over an item with the screensaver's friendly name, read when
// the tip is about to show. The commands and the names come from the core.
//
// The tip is a tooltip of our own over the list rather than the list view's
// info tips (LVS_EX_INFOTIP): Wine's list view never asks for those, and one
// way that works on both keeps Windows and the tests alike.
#pragma once

#include <windows.h>

#include <string>

#include "file_system.h"
#include "programs.h"
#include "tform1.h"

namespace dormil::shell {

class SaverListCommands {
 public:
  SaverListCommands(FileSystem& files, Programs& programs, FormView& view, HWND form, HWND list);
  ~SaverListCommands();
  SaverListCommands(const SaverListCommands&) = delete;
  SaverListCommands& operator=(const SaverListCommands&) = delete;

  // WM_CONTEXTMENU of the form; false when it is not the list's.
  bool OnContextMenu(HWND source, LPARAM position);
  // WM_NOTIFY of the form (its lParam); false when it is not the tip's.
  bool OnNotify(LPARAM notification);

 private:
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR self);
  void OnListMouse(const MSG& msg);
  int ItemAtClientPoint(POINT point) const;
  int ItemAt(LPARAM position, POINT* menuAt) const;
  std::string ItemCaption(int index) const;

  FileSystem& files_;
  Programs& programs_;
  FormView& view_;
  HWND form_;
  HWND list_;
  HWND tips_ = nullptr;  // owned by the form: destroyed with it
  bool subclassed_ = false;
  int tipItem_ = -1;  // the item under the pointer
  std::string tipText_;
  std::wstring tipTextWide_;
};

}  // namespace dormil::shell
