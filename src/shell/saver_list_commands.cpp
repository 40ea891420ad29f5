#include "saver_list_commands.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "saver_file_commands.h"
#include "saver_file_info.h"
#include "test_hooks.h"
#include "win_handles.h"

namespace dormil::shell {
namespace {

// Copies text into a notification's buffer of `size` characters, cut to fit.
void CopyTip(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::copy_n(text.data(), length, buffer);
  buffer[length] = '\0';
}

void CopyTip(const std::string& text, wchar_t* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const int written = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, size);
  if (written == 0) buffer[size - 1] = L'\0';  // cut: still terminated
}

}  // namespace

SaverListCommands::SaverListCommands(WinPort& port, FormView& view, HWND form, HWND list)
    : port_(port), view_(view), form_(form), list_(list) {
  SendMessageA(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
}

std::string SaverListCommands::ItemCaption(int index) const {
  std::vector<char> buffer(260);
  for (;;) {
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const auto copied = SendMessageA(list_, LVM_GETITEMTEXTA, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(&item));
    if (copied < static_cast<LRESULT>(buffer.size()) - 1) {
      return std::string(buffer.data(), static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

int SaverListCommands::ItemAt(LPARAM position, POINT* menuAt) const {
  if (position == -1) {
    // From the keyboard: the selected item, the menu under its label.
    const auto index = static_cast<int>(
        SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (index < 0) return -1;
    SendMessageA(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    RECT label{};
    label.left = LVIR_LABEL;
    SendMessageA(list_, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&label));
    menuAt->x = label.left;
    menuAt->y = label.bottom;
    ClientToScreen(list_, menuAt);
    return index;
  }
  // From the mouse: the item under the pointer, which becomes the selection.
  menuAt->x = static_cast<short>(LOWORD(position));
  menuAt->y = static_cast<short>(HIWORD(position));
  LVHITTESTINFO hit{};
  hit.pt = *menuAt;
  ScreenToClient(list_, &hit.pt);
  const auto index =
      static_cast<int>(SendMessageA(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (index < 0 || (hit.flags & LVHT_ONITEM) == 0) return -1;
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&state));
  return index;
}

bool SaverListCommands::OnContextMenu(HWND source, LPARAM position) {
  if (source != list_) return false;
  POINT at{};
  const int index = ItemAt(position, &at);
  if (index < 0) return true;  // not on an item: no menu

  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return true;
  for (const SaverFileMenuItem& item : kSaverFileMenu) {
    AppendMenuA(menu.get(), MF_STRING, static_cast<UINT_PTR>(item.commandId), item.caption);
  }
  DORMIL_HOOK_MENU(menu.get());
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                     at.x, at.y, 0, form_, nullptr));
  PostMessageA(form_, WM_NULL, 0, 0);
  for (const SaverFileMenuItem& item : kSaverFileMenu) {
    if (item.commandId != chosen) continue;
    DORMIL_HOOK_HANDLER(item.handlerName);
    RunHandler(view_, [this, &item, index] {
      // The caption as it reads now, in-place edits included.
      RunSaverFileCommand(port_, item.command, ItemCaption(index),
                          reinterpret_cast<WindowHandle>(form_));
    });
  }
  return true;
}

bool SaverListCommands::OnNotify(LPARAM notification) {
  const auto* header = reinterpret_cast<const NMHDR*>(notification);
  if (header == nullptr || header->hwndFrom != list_) return false;
  if (header->code == LVN_GETINFOTIPA) {
    auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(notification);
    const std::string name = FriendlyScreenSaverName(port_, ItemCaption(tip->iItem));
    DORMIL_HOOK_INFOTIP(tip->iItem, name);
    if (!name.empty()) CopyTip(name, tip->pszText, tip->cchTextMax);
    return true;
  }
  if (header->code == LVN_GETINFOTIPW) {
    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(notification);
    const std::string name = FriendlyScreenSaverName(port_, ItemCaption(tip->iItem));
    DORMIL_HOOK_INFOTIP(tip->iItem, name);
    if (!name.empty()) CopyTip(name, tip->pszText, tip->cchTextMax);
    return true;
  }
  return false;
}

}  // namespace dormil::shell
