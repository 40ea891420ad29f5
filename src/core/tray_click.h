// How the tray icon turns mouse notifications into the system's actions.
#pragma once

namespace dormil {

enum class TrayMouse {
  LeftDown,
  LeftUp,
  LeftDoubleClick,
  RightDown,
  RightUp,
  RightDoubleClick,
  MiddleDown,
  MiddleUp,
  MiddleDoubleClick,
  Move
};

enum class TrayAction { None, Click, DefaultItem, Popup };

// One icon's click state: a left press arms the click, the next left release
// raises it; a left double click runs the menu's default item and does not arm.
class TrayClickLogic {
 public:
  TrayAction OnMouse(TrayMouse event);

 private:
  bool clickArmed_ = false;
};

}  // namespace dormil
