/*
 * Gives the list a context menu and tooltips for its items. Mouse messages reach the tooltip
 * control through a subclass of the list, which also keeps tipItem_ at the item under the pointer;
 * when the control then asks for text, OnNotify looks up the name for that item's caption.
 * OnContextMenu finds the item from the pointer or the selection, shows the menu and runs the
 * chosen command on the caption it read beforehand. Both paths identify a file by the item's
 * caption, not by its index.
 */
#include "saver_list_commands.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "saver_file_commands.h"
#include "saver_file_info.h"
#include "test_hooks.h"
#include "win_handles.h"
#include "window_base.h"

namespace dormil::shell {
namespace {

constexpr UINT_PTR kListSubclassId = 0x5356;  // "SV"
// In pixels. Setting a maximum width also lets the tooltip control break its text into several
// lines.
constexpr int kTipMaxWidth = 400;

bool IsMouseMessage(UINT message) {
  return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
         message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_MBUTTONDOWN ||
         message == WM_MBUTTONUP;
}

}  // namespace

SaverListCommands::SaverListCommands(FileSystem& files, Programs& programs, FormView& view,
                                     HWND form, HWND list)
    : files_(files), programs_(programs), view_(view), form_(form), list_(list) {
  // The form is the owner of this popup window, so Windows destroys it together with the form.
  tips_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, form_, nullptr, nullptr, nullptr);
  if (tips_ == nullptr) return;  // no tips; the menu works all the same
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.uFlags = TTF_IDISHWND;  // the whole list; mouse messages relayed below
  tool.hwnd = form_;
  tool.uId = reinterpret_cast<UINT_PTR>(list_);
  tool.lpszText = LPSTR_TEXTCALLBACKA;  // asked for each time the tip shows
  SendMessageA(tips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageA(tips_, TTM_SETMAXTIPWIDTH, 0, kTipMaxWidth);
  subclassed_ = SetWindowSubclass(list_, &SaverListCommands::ListProc, kListSubclassId,
                                  reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

SaverListCommands::~SaverListCommands() {
  // The subclass holds a raw pointer to this object, so it has to come off while the list still
  // exists. If the list went first, ListProc has already removed it and cleared subclassed_.
  if (subclassed_ && IsWindow(list_)) {
    RemoveWindowSubclass(list_, &SaverListCommands::ListProc, kListSubclassId);
  }
}

LRESULT CALLBACK SaverListCommands::ListProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR id, DWORD_PTR self) {
  auto* commands = reinterpret_cast<SaverListCommands*>(self);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, &SaverListCommands::ListProc, id);
    commands->subclassed_ = false;
  } else if (IsMouseMessage(message)) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The lambda's 0 is discarded: relaying only observes the message, and the list still handles
    // it through DefSubclassProc below.
    GuardWindowProc([&] {
      commands->OnListMouse(msg);
      return LRESULT{0};
    });
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// The tooltip control knows the whole list as one tool, so it cannot notice a move from item 2 to
// item 3 by itself. The change of tipItem_ triggers the pop, which has to come before the relay;
// moves within one item leave the tip alone.
void SaverListCommands::OnListMouse(const MSG& msg) {
  if (msg.message == WM_MOUSEMOVE) {
    const POINT point{static_cast<short>(LOWORD(msg.lParam)),
                      static_cast<short>(HIWORD(msg.lParam))};
    const int item = ItemAtClientPoint(point);
    if (item != tipItem_) {
      // Another item (or none): the shown tip goes; the next one asks again.
      tipItem_ = item;
      SendMessageA(tips_, TTM_POP, 0, 0);
    }
  }
  SendMessageA(tips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

int SaverListCommands::ItemAtClientPoint(POINT point) const {
  LVHITTESTINFO hit{};
  hit.pt = point;
  const auto index =
      static_cast<int>(SendMessageA(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  return index >= 0 && (hit.flags & LVHT_ONITEM) != 0 ? index : -1;
}

// The message returns the characters copied without the terminator, so a full buffer may mean a
// cut caption. With 260 bytes, a result of 259 doubles the buffer to 520 and reads again, while
// 258 or less is complete.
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

// Returns -1 when there is no item to act on; menuAt, in screen coordinates, is meant for use only
// with an index of 0 or more.
int SaverListCommands::ItemAt(LPARAM position, POINT* menuAt) const {
  if (position == -1) {
    // From the keyboard: the selected item, the menu under its label.
    const auto index = static_cast<int>(
        SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (index < 0) return -1;
    SendMessageA(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    RECT label{};
    // LVM_GETITEMRECT takes the wanted part of the item from left on input, then overwrites the
    // whole rectangle with client coordinates.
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
  // The casts keep the sign: on a monitor left of or above the primary one, a word of 0xFF9C means
  // -100, not 65436.
  menuAt->y = static_cast<short>(HIWORD(position));
  POINT point = *menuAt;
  ScreenToClient(list_, &point);
  const int index = ItemAtClientPoint(point);
  if (index < 0) return -1;
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&state));
  return index;
}

// False means only that the message came from another window. A click beside the items or a menu
// that cannot be created still counts as handled.
bool SaverListCommands::OnContextMenu(HWND source, LPARAM position) {
  if (source != list_) return false;
  POINT at{};
  const int index = ItemAt(position, &at);
  if (index < 0) return true;  // not on an item: no menu

  // The caption as it reads now, in-place edits included; read before the
  // menu opens, so that a list filled again meanwhile cannot swap the file.
  const std::string caption = ItemCaption(index);

  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return true;
  for (const SaverFileMenuItem& item : kSaverFileMenu) {
    AppendMenuA(menu.get(), MF_STRING, static_cast<UINT_PTR>(item.commandId), item.caption);
  }
  DORMIL_HOOK_MENU(menu.get());
  // TPM_RETURNCMD hands back the choice here instead of sending WM_COMMAND. A menu closed without
  // a choice gives 0, so no entry of kSaverFileMenu may use 0 as its identifier.
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                     at.x, at.y, 0, form_, nullptr));
  PostMessageA(form_, WM_NULL, 0, 0);
  for (const SaverFileMenuItem& item : kSaverFileMenu) {
    if (item.commandId != chosen) continue;
    DORMIL_HOOK_HANDLER(item.handlerName);
    // The lambda refers to the local caption, so it must not be kept beyond this call.
    RunHandler(view_, [this, &item, &caption] {
      RunSaverFileCommand(files_, programs_, item.command, caption,
                          reinterpret_cast<WindowHandle>(form_));
    });
  }
  return true;
}

bool SaverListCommands::OnNotify(LPARAM notification) {
  const auto* header = reinterpret_cast<const NMHDR*>(notification);
  if (tips_ == nullptr || header == nullptr || header->hwndFrom != tips_) return false;
  // The control asks in the ANSI or the Unicode form depending on the window's answer to
  // WM_NOTIFYFORMAT, so both are served.
  if (header->code != TTN_GETDISPINFOA && header->code != TTN_GETDISPINFOW) return false;
  // Read now, for the item under the pointer: nothing is read at fill time.
  tipText_ = tipItem_ >= 0 ? FriendlyScreenSaverName(programs_, ItemCaption(tipItem_)) : "";
  DORMIL_HOOK_INFOTIP(tipItem_, tipText_);
  if (header->code == TTN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(notification);
    info->hinst = nullptr;
    // The control gets a pointer, not a copy, and reads it after this method returns; that is why
    // the text lives in a member.
    info->lpszText = tipText_.data();
  } else {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(notification);
    const int length = MultiByteToWideChar(CP_ACP, 0, tipText_.c_str(), -1, nullptr, 0);
    // The length includes the terminator, so "abc" gives 4. If the conversion fails it is 0: the
    // buffer holds one zero character, the second call writes nothing, and the text stays empty.
    tipTextWide_.assign(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, tipText_.c_str(), -1, tipTextWide_.data(), length);
    info->hinst = nullptr;
    info->lpszText = tipTextWide_.data();
  }
  return true;
}

}  // namespace dormil::shell
