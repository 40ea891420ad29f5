#include "pause_until_dialog.h"

#include <commctrl.h>

#include <string>

#include "dialog_template.h"
#include "pause_dialog_rules.h"

namespace dormil::shell {

namespace {

constexpr WORD kPrompt = 100;
constexpr WORD kLength = 101;
constexpr WORD kError = 102;
// The longest text the field takes: a length and blanks around it.
constexpr WPARAM kLongestText = 32;

class PauseUntilDialog final : public DialogHandler {
 public:
  std::optional<PauseRequest> result;

  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    switch (message) {
      case WM_INITDIALOG: {
        HWND edit = GetDlgItem(dialog, kLength);
        SendMessageW(edit, EM_LIMITTEXT, kLongestText, 0);
        SetForegroundWindow(dialog);
        SetFocus(edit);
        return FALSE;  // the focus is set
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
          Take(dialog);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  }

 private:
  void Take(HWND dialog) {
    HWND edit = GetDlgItem(dialog, kLength);
    result = ParsePauseLength(ControlTextUtf8(edit));
    if (result) {
      EndDialog(dialog, IDOK);
      return;
    }
    SetDlgItemTextW(dialog, kError, WideFromUtf8(kPauseUntilInvalid).c_str());
    // WM_NEXTDLGCTL moves the focus as the dialog manager does (the default
    // button stays OK); then the whole text is selected for typing over.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }
};

}  // namespace

std::optional<PauseRequest> ShowPauseUntilDialog(HWND owner) {
  // Dialog units; the prompt is the field's label: the static directly
  // before it.
  DialogTemplate layout(kPauseDialogTitle, 232, 96);
  layout.Add(WC_STATICW, kPauseUntilPrompt, kPrompt, SS_LEFT, 7, 7, 218, 26);
  layout.Add(WC_EDITW, "", kLength, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 36, 218, 14);
  layout.Add(WC_STATICW, "", kError, SS_LEFT, 7, 54, 218, 18);
  layout.Add(WC_BUTTONW, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 121, 75, 50, 14);
  layout.Add(WC_BUTTONW, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 175, 75, 50, 14);
  PauseUntilDialog dialog;
  if (RunModalDialog(layout, owner, dialog) != IDOK) return std::nullopt;
  return dialog.result;
}

}  // namespace dormil::shell
