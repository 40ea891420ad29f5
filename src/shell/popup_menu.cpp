#include "popup_menu.h"

#include <stdexcept>

#include "control_ids.h"

namespace dormil::shell {

namespace {

struct MenuItemLayout {
  int id;               // 0 for a separator
  const char* caption;  // null for a separator
};

// Shut1, N2, Close1, N1, Open1, Disablescreensaver1, RunScreensaver1, Tavren1.
constexpr MenuItemLayout kItems[] = {
    {ids::kMenuShut1, "Shut Down &Windows"},
    {0, nullptr},
    {ids::kMenuClose1, "E&xit"},
    {0, nullptr},
    {ids::kMenuOpen1, "&Open"},
    {ids::kMenuDisablescreensaver1, "&Disable screensaver"},
    {ids::kMenuRunScreensaver1, "&Run Screensaver"},
    {ids::kMenuTavren1, "&Lock Screen"},
};

}  // namespace

PopupMenu::PopupMenu() : menu_(CreatePopupMenu()) {
  if (!menu_) throw std::runtime_error("cannot create the tray menu");
  for (const MenuItemLayout& item : kItems) {
    if (item.caption == nullptr) {
      AppendMenuA(menu_.get(), MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu_.get(), MF_STRING, static_cast<UINT_PTR>(item.id), item.caption);
    }
  }
  SetMenuDefaultItem(menu_.get(), ids::kMenuOpen1, FALSE);  // drawn in bold
}

void PopupMenu::SetCaption(int commandId, const std::string& caption) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  std::string text = caption;
  info.dwTypeData = text.data();
  SetMenuItemInfoA(menu_.get(), static_cast<UINT>(commandId), FALSE, &info);
}

int PopupMenu::DefaultCommand() const {
  const UINT command = GetMenuDefaultItem(menu_.get(), FALSE, 0);
  return command == static_cast<UINT>(-1) ? 0 : static_cast<int>(command);
}

int PopupMenu::Track(HWND owner, POINT at) const {
  return static_cast<int>(
      TrackPopupMenu(menu_.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                     at.x, at.y, 0, owner, nullptr));
}

}  // namespace dormil::shell
