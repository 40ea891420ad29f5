/*
 * Lets the user choose a program window from a list and turns the choice into a pause request.
 * ShowPauseWhileDialog takes the windows once, before the dialog opens, so programs started later
 * do not appear. Fill puts them into the list view in vector order, and OK or a double click leads
 * to Pick, which uses the item's index to find the window again. The request is stored in result
 * before the dialog ends with IDOK.
 */
#include "pause_while_dialog.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "dialog_template.h"
#include "pause_dialog_rules.h"

namespace dormil::shell {

namespace {

constexpr WORD kPrompt = 100;
constexpr WORD kList = 101;
constexpr WORD kNone = 102;

class PauseWhileDialog final : public DialogHandler {
 public:
  explicit PauseWhileDialog(std::vector<ProgramWindow> windows) : windows_(std::move(windows)) {}

  std::optional<PauseRequest> result;

  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_INITDIALOG:
        Fill(dialog);
        SetForegroundWindow(dialog);
        return FALSE;  // the focus is set
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
          // With nothing selected, Pick gets -1 and does nothing, so the dialog stays open.
          Pick(dialog, Selected(dialog));
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        return FALSE;
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == kList && header->code == NM_DBLCLK) {
          // A double click on the empty part of the list reports item -1, which Pick ignores.
          Pick(dialog, reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
          return TRUE;
        }
        if (header->idFrom == kList && header->code == LVN_ITEMCHANGED) {
          // This arrives for deselection too, so OK turns grey when the selection is lost and
          // comes back with the next one.
          EnableWindow(GetDlgItem(dialog, IDOK), Selected(dialog) >= 0);
          return TRUE;
        }
        return FALSE;
      }
      default:
        return FALSE;
    }
  }

 private:
  // Runs once, from WM_INITDIALOG. It must keep item i of the list equal to windows_[i]; sorting
  // the list view alone would make Pick return the wrong program.
  void Fill(HWND dialog) {
    HWND list = GetDlgItem(dialog, kList);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    // A list view shows no text of its own; screen readers name it by it.
    SetWindowTextW(list, WideFromUtf8(kPauseWhilePrompt).c_str());
    RECT client{};
    GetClientRect(list, &client);
    const int width = client.right - client.left;
    std::wstring program = L"Program";
    std::wstring title = L"Window";
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = program.data();
    // Two fifths for the program, the remainder for the title, so rounding loses no pixel: a width
    // of 429 gives 171 and 258.
    column.cx = width * 2 / 5;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = title.data();
    column.cx = width - width * 2 / 5;
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      std::wstring name = WideFromUtf8(windows_[i].program);
      std::wstring text = WideFromUtf8(windows_[i].title);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(i);
      item.pszText = name.data();
      const auto index =
          static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
      // The insert sets column 0 only; the title needs a second message naming the row the list
      // returned and subitem 1.
      item.iItem = index;
      item.iSubItem = 1;
      item.pszText = text.data();
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item));
    }
    // The window titles take the rest of the list's width, a scroll bar's
    // if one is shown.
    ListView_SetColumnWidth(list, 1, LVSCW_AUTOSIZE_USEHEADER);
    if (windows_.empty()) {
      SetDlgItemTextW(dialog, kNone, WideFromUtf8(kPauseWhileNone).c_str());
      // An empty list has no selection change to grey OK through WM_NOTIFY, so it is done here.
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    } else {
      ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    SetFocus(list);
  }

  static int Selected(HWND dialog) {
    // Starting from -1 includes the first item in the search; the result is -1 when none is
    // selected.
    return ListView_GetNextItem(GetDlgItem(dialog, kList), -1, LVNI_SELECTED);
  }

  void Pick(HWND dialog, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= windows_.size()) return;
    result = PauseWhile(windows_[static_cast<std::size_t>(index)]);
    EndDialog(dialog, IDOK);
  }

  std::vector<ProgramWindow> windows_;  // in the list's order
};

}  // namespace

std::optional<PauseRequest> ShowPauseWhileDialog(HWND owner, Programs& programs) {
  // The own process id is passed along so that WindowsToOffer can leave out this program's
  // windows.
  PauseWhileDialog dialog(WindowsToOffer(programs.ListProgramWindows(), GetCurrentProcessId()));
  DialogTemplate layout(kPauseDialogTitle, 300, 190);
  layout.Add(WC_STATICW, kPauseWhilePrompt, kPrompt, SS_LEFT, 7, 7, 286, 10);
  layout.Add(WC_LISTVIEWW, "", kList,
             LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 20, 286,
             132);
  layout.Add(WC_STATICW, "", kNone, SS_LEFT, 7, 156, 200, 10);
  layout.Add(WC_BUTTONW, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 189, 169, 50, 14);
  layout.Add(WC_BUTTONW, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 243, 169, 50, 14);
  if (RunModalDialog(layout, owner, dialog) != IDOK) return std::nullopt;
  return dialog.result;
}

}  // namespace dormil::shell
