/*
 * Turns one tray notification into at most one action, carrying two flags from call to call.
 */
#include "tray_click.h"

namespace dormil {

TrayAction TrayClickLogic::OnMouse(TrayMouse event) {
  // Read before the next line overwrites it: RightUp then ContextMenu gives None, while a second
  // ContextMenu opens the menu.
  const bool afterRightRelease = rightReleased_;
  if (event != TrayMouse::Move) rightReleased_ = event == TrayMouse::RightUp;
  switch (event) {
    case TrayMouse::LeftDown:
      clickArmed_ = true;
      return TrayAction::None;
    case TrayMouse::LeftUp:
      if (!clickArmed_) return TrayAction::None;
      clickArmed_ = false;
      return TrayAction::Click;
    case TrayMouse::LeftDoubleClick:
      // The release after a double click finds the click unarmed and so raises nothing.
      return TrayAction::DefaultItem;
    case TrayMouse::RightDown:
      return TrayAction::Popup;
    case TrayMouse::KeySelect:
      return TrayAction::Click;
    case TrayMouse::ContextMenu:
      return afterRightRelease ? TrayAction::None : TrayAction::Popup;
    case TrayMouse::Select:
    case TrayMouse::RightUp:
    case TrayMouse::RightDoubleClick:
    case TrayMouse::MiddleDown:
    case TrayMouse::MiddleUp:
    case TrayMouse::MiddleDoubleClick:
    case TrayMouse::Move:
      break;
  }
  return TrayAction::None;
}

}  // namespace dormil
