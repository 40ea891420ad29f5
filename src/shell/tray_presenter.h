// The tray side of the main window: the notification-area icon CT1, its menu
// PopupMenu1 and the picture list ImageList1. It shows what the core's TForm1
// tells it (the tray half of FormView) and runs TForm1's handlers for the
// icon's clicks and the menu's commands.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "application.h"
#include "popup_menu.h"
#include "programs.h"
#include "tform1.h"
#include "tray_icon.h"
#include "win_handles.h"

namespace dormil::shell {

class TrayPresenter {
 public:
  // Creates the three components with the configured picture and tip; the
  // icon is not in the notification area yet (Show). `form` is the main
  // window: the menu's owner. `programs` lists the windows that "While a
  // program runs…" offers.
  TrayPresenter(Application& app, HWND form, TForm1& logic, FormView& view, Programs& programs);
  TrayPresenter(const TrayPresenter&) = delete;
  TrayPresenter& operator=(const TrayPresenter&) = delete;

  // Adds the icon to the notification area (IconVisible); Hide takes it out.
  void Show() { ct1_->Show(); }
  void Hide() { ct1_->Hide(); }

  // A command of the tray menu (WM_COMMAND of a menu, or on behalf of "&Open"
  // and "E&xit" from elsewhere) runs its handler.
  void RunCommand(int id);

  // FormView, the tray side.
  void SetDisableMenuCaption(const std::string& caption);
  void SetPicture(int imageIndex);
  void Refresh() { ct1_->Refresh(); }
  void SetHint(const std::string& hint) { ct1_->SetHint(hint); }
  void ShowNotice(const std::string& text) { ct1_->ShowNotice(kApplicationTitle, text); }
  // Greys a menu item (enabled false) or makes it available again.
  void EnableCommand(int id, bool enabled) { popupMenu1_->Enable(id, enabled); }

 private:
  void OnAction(TrayAction action);
  void PopupTrayMenu();
  // "&Until…" or "&While a program runs…": its dialog, then the pause it
  // asks for (a refusal shown in the message dialog).
  void RunPauseDialog(int id);

  Application& app_;
  HWND form_;
  TForm1& logic_;
  FormView& view_;
  Programs& programs_;
  // Declared in reverse: the icon goes first, leaving the notification area,
  // then the menu, then the pictures.
  UniqueImageList imageList1_;
  std::unique_ptr<PopupMenu> popupMenu1_;
  std::unique_ptr<TrayIcon> ct1_;
};

}  // namespace dormil::shell
