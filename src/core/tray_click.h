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
  Move,
  // Sent besides the mouse messages once the icon asks for the newer
  // notifications (NOTIFYICON_VERSION): Select after a left release,
  // KeySelect for Enter or Space on the icon reached by the keyboard, and
  // ContextMenu for the context-menu key or Shift+F10, and after a right
  // release.
  Select,
  KeySelect,
  ContextMenu
};

enum class TrayAction { None, Click, DefaultItem, Popup };

// One icon's click state: a left press arms the click, the next left release
// raises it; a left double click runs the menu's default item and does not arm.
// The keyboard acts as the mouse: KeySelect is a click, ContextMenu opens the
// menu, except the one that directly follows a right release: the right press
// has opened the menu already.
class TrayClickLogic {
 public:
  TrayAction OnMouse(TrayMouse event);

 private:
  bool clickArmed_ = false;
  bool rightReleased_ = false;  // the last notification but moves was a right release
};

}  // namespace dormil
