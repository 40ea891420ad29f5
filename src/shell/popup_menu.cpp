/*
 * Builds the tray's popup menu and a submenu of pause lengths, and shows the menu on request. Both
 * menus live as long as the object; what changes is the item at kPausePosition, which either opens
 * the submenu or is a plain command to resume. Track returns the chosen command id to its caller,
 * and PauseMinutes translates the ids of the fixed lengths back into minutes.
 */
#include "popup_menu.h"

#include <stdexcept>

#include "control_ids.h"
#include "utf8_text.h"

namespace dormil::shell {

namespace {

struct MenuItemLayout {
  int id;               // 0 for a separator
  const char* caption;  // null for a separator
};

// Shut1, N2, Close1, N1, Open1, Disablescreensaver1, the pause item,
// RunScreensaver1, Tavren1.
constexpr MenuItemLayout kItems[] = {
    {ids::kMenuShut1, "Shut Down &Windows"},
    {0, nullptr},
    {ids::kMenuClose1, "E&xit"},
    {0, nullptr},
    {ids::kMenuOpen1, "&Open"},
    {ids::kMenuDisablescreensaver1, "&Disable screensaver"},
    {ids::kMenuResume, kMenuPause},
    {ids::kMenuRunScreensaver1, "&Run Screensaver"},
    {ids::kMenuTavren1, "&Lock Screen"},
};

// The pause's two items that open a dialog, after the lengths and a
// separator; UTF-8, since their ellipsis (U+2026) is in no ANSI code page
// but the UTF-8 one.
constexpr MenuItemLayout kPauseDialogItems[] = {
    {ids::kMenuPauseUntil, "&Until\xE2\x80\xA6"},
    {ids::kMenuPauseWhile, "&While a program runs\xE2\x80\xA6"},
};

// Counted from 0 with separators included: Shut1 is 0, Close1 2, Open1 4 and the pause item 6. The
// assertion stops the build if a change to kItems moves it.
constexpr UINT kPausePosition = 6;
static_assert(kItems[kPausePosition].id == ids::kMenuResume);

}  // namespace

PopupMenu::PopupMenu() : lengths_(CreatePopupMenu()), menu_(CreatePopupMenu()) {
  if (!menu_ || !lengths_) throw std::runtime_error("cannot create the tray menu");
  for (std::size_t i = 0; i < std::size(kPauseChoices); ++i) {
    // Ids run on from kMenuPauseFirst in the order of kPauseChoices; PauseMinutes relies on this
    // to get the index back.
    AppendMenuA(lengths_.get(), MF_STRING, static_cast<UINT_PTR>(ids::kMenuPauseFirst + i),
                kPauseChoices[i].caption);
  }
  AppendMenuA(lengths_.get(), MF_SEPARATOR, 0, nullptr);
  for (const MenuItemLayout& item : kPauseDialogItems) {
    AppendMenuW(lengths_.get(), MF_STRING, static_cast<UINT_PTR>(item.id),
                WideFromUtf8(item.caption).c_str());
  }
  for (const MenuItemLayout& item : kItems) {
    if (item.caption == nullptr) {
      AppendMenuA(menu_.get(), MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu_.get(), MF_STRING, static_cast<UINT_PTR>(item.id), item.caption);
    }
  }
  // The loop has added the pause item as a plain string; this attaches the submenu to it.
  SetPauseItem(PauseMenu::Offer);
  SetMenuDefaultItem(menu_.get(), ids::kMenuOpen1, FALSE);  // drawn in bold
}

PopupMenu::~PopupMenu() {
  // The menu would destroy an attached submenu with itself; lengths_ does.
  if (menu_) ShowPauseItem(kMenuResume, ids::kMenuResume, nullptr, MFS_ENABLED);
}

void PopupMenu::SetCaption(int commandId, const std::string& caption) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  // dwTypeData is not const, hence the copy. MIIM_STRING alone leaves the item's id, state and
  // submenu as they are.
  std::string text = caption;
  info.dwTypeData = text.data();
  SetMenuItemInfoA(menu_.get(), static_cast<UINT>(commandId), FALSE, &info);
}

void PopupMenu::Enable(int commandId, bool enabled) {
  EnableMenuItem(menu_.get(), static_cast<UINT>(commandId),
                 MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void PopupMenu::SetPauseItem(PauseMenu state) {
  switch (state) {
    case PauseMenu::Offer:
      ShowPauseItem(kMenuPause, ids::kMenuResume, lengths_.get(), MFS_ENABLED);
      break;
    case PauseMenu::Greyed:
      ShowPauseItem(kMenuPause, ids::kMenuResume, lengths_.get(), MFS_GRAYED);
      break;
    case PauseMenu::Resume:
      ShowPauseItem(kMenuResume, ids::kMenuResume, nullptr, MFS_ENABLED);
      break;
  }
}

// Sets caption, id, submenu and state in one call, so nothing of the previous form remains. A null
// submenu detaches lengths_, which stays valid for the next Offer or Greyed.
void PopupMenu::ShowPauseItem(const char* caption, UINT id, HMENU submenu, UINT state) {
  std::string text = caption;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
  info.dwTypeData = text.data();
  info.wID = id;
  info.hSubMenu = submenu;  // replacing a submenu does not destroy it
  info.fState = state;
  SetMenuItemInfoA(menu_.get(), kPausePosition, TRUE, &info);
}

// Returns 0 for a command that is not a fixed length: kMenuPauseFirst gives index 0 and the first
// choice, the id before it gives -1 and so 0.
std::uint32_t PopupMenu::PauseMinutes(int commandId) {
  const int index = commandId - ids::kMenuPauseFirst;
  if (index < 0 || index >= static_cast<int>(std::size(kPauseChoices))) return 0;
  return kPauseChoices[index].minutes;
}

int PopupMenu::DefaultCommand() const {
  // Without GMDI_USEDISABLED a greyed default item is passed over, so the result is 0 then as well
  // as when no default is set.
  const UINT command = GetMenuDefaultItem(menu_.get(), FALSE, 0);
  return command == static_cast<UINT>(-1) ? 0 : static_cast<int>(command);
}

// TPM_RETURNCMD makes the call wait until the menu closes and return the id, or 0 if nothing was
// chosen. No WM_COMMAND is sent, so the caller must run the command itself.
int PopupMenu::Track(HWND owner, POINT at) const {
  return static_cast<int>(
      TrackPopupMenu(menu_.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                     at.x, at.y, 0, owner, nullptr));
}

}  // namespace dormil::shell
