#include "tray_click.h"

namespace dormil {

TrayAction TrayClickLogic::OnMouse(TrayMouse event) {
  switch (event) {
    case TrayMouse::LeftDown:
      clickArmed_ = true;
      return TrayAction::None;
    case TrayMouse::LeftUp:
      if (!clickArmed_) return TrayAction::None;
      clickArmed_ = false;
      return TrayAction::Click;
    case TrayMouse::LeftDoubleClick:
      return TrayAction::DefaultItem;
    case TrayMouse::RightDown:
      return TrayAction::Popup;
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
