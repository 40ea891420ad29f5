#include "tray_presenter.h"

#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "control_ids.h"
#include "form_handler.h"
#include "pause_until_dialog.h"
#include "pause_while_dialog.h"
#include "test_hooks.h"
#include "tray_tip.h"

namespace dormil::shell {

// The pause's tip adds what the hold keeps on only where the whole tip still
// fits what the notification area shows.
static_assert(kTrayTipMaxBytes == kTrayHintMaxBytes);

namespace {

constexpr ClickBinding kMenuClicks[] = {
    {ids::kMenuShut1, "Shut1Click", &TForm1::Shut1Click},
    {ids::kMenuClose1, "Button5Click", &TForm1::Button5Click},
    {ids::kMenuOpen1, "Open1Click", &TForm1::Open1Click},
    {ids::kMenuDisablescreensaver1, "Button2Click", &TForm1::Button2Click},
    {ids::kMenuRunScreensaver1, "runbtnClick", &TForm1::runbtnClick},
    {ids::kMenuTavren1, "Button3Click", &TForm1::Button3Click},
};

// CT1's click.
constexpr ClickBinding kTrayClick = {0, "Button3Click", &TForm1::Button3Click};

// The icon group that shows ImageList1's picture `imageIndex` in the tray.
const char* TrayPictureResource(int imageIndex) {
  switch (imageIndex) {
    case kPictureDisabled:
      return "TRAYOFF";
    case kPicturePaused:
      return "TRAYPAUSED";
    default:
      return "TRAYICON";
  }
}

// Disables a window that is enabled for the life of a modal dialog.
class ModalScope {
 public:
  explicit ModalScope(HWND window)
      : window_(window != nullptr && IsWindowEnabled(window) ? window : nullptr) {
    if (window_ != nullptr) EnableWindow(window_, FALSE);
  }
  ~ModalScope() {
    if (window_ != nullptr) EnableWindow(window_, TRUE);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  HWND window_;
};

}  // namespace

TrayPresenter::TrayPresenter(Application& app, HWND form, TForm1& logic, FormView& view,
                             Programs& programs)
    : app_(app), form_(form), logic_(logic), view_(view), programs_(programs) {
  HINSTANCE instance = app_.Instance();
  ct1_ = std::make_unique<TrayIcon>(instance, [this](TrayAction action) {
    try {
      OnAction(action);
    } catch (...) {
      app_.ShowCurrentException();
    }
  });
  // The configured picture and tip, shown until the activation state first
  // changes them.
  ct1_->SetIconFromResource(instance, "TRAYICON");
  ct1_->SetHint(kHintEnabled);

  popupMenu1_ = std::make_unique<PopupMenu>();

  imageList1_.reset(ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 3, 0));
  if (!imageList1_) throw std::runtime_error("cannot create the picture list");
  UniqueBitmap pictures(static_cast<HBITMAP>(
      LoadImageA(instance, "IMAGELIST1", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (pictures) ImageList_AddMasked(imageList1_.get(), pictures.get(), RGB(255, 0, 255));
}

void TrayPresenter::SetDisableMenuCaption(const std::string& caption) {
  popupMenu1_->SetCaption(ids::kMenuDisablescreensaver1, caption);
}

void TrayPresenter::SetPicture(int imageIndex) {
  // The tray takes the picture of ImageList1's index from the icon group
  // drawn for its size (ImageList1 holds 32 x 32 pictures only): 0 is the
  // crossed-out computer, 1 the plain one, 2 the one behind the pause mark.
  ct1_->SetIconFromResource(app_.Instance(), TrayPictureResource(imageIndex));
}

void TrayPresenter::RunCommand(int id) {
  if (id == ids::kMenuResume) {
    RunFormHandler(view_, "ResumeClick", [this] { logic_.ResumeClick(); });
    return;
  }
  if (id == ids::kMenuPauseUntil || id == ids::kMenuPauseWhile) {
    RunPauseDialog(id);
    return;
  }
  if (const std::uint32_t minutes = PopupMenu::PauseMinutes(id); minutes != 0) {
    const std::uint64_t seconds = DORMIL_HOOK_PAUSE_SECONDS(std::uint64_t{minutes} * 60);
    RunFormHandler(view_, "PauseClick", [this, seconds] { logic_.PauseClick(seconds); });
    return;
  }
  for (const ClickBinding& binding : kMenuClicks) {
    if (binding.id == id) {
      RunFormHandler(view_, binding.name, [this, &binding] { (logic_.*binding.handler)(); });
      return;
    }
  }
}

void TrayPresenter::RunPauseDialog(int id) {
  // Owned by the icon's window; a second opening while one is shown brings
  // that one to the front. The main window takes no input meanwhile: the
  // dialog's loop would pass its keys by its own handling.
  std::optional<PauseRequest> request;
  {
    const ModalScope modal(form_);
    if (id == ids::kMenuPauseUntil) {
      request = ShowPauseUntilDialog(ct1_->Handle());
    } else {
      request = ShowPauseWhileDialog(ct1_->Handle(), programs_);
    }
  }
  if (!request || app_.Terminated()) return;
  RunFormHandler(view_, "StartPause", [this, &request] {
    const PauseRefusal refusal = logic_.StartPause(*request);
    if (refusal != PauseRefusal::None) view_.ShowMessage(PauseRefusalText(refusal));
  });
}

void TrayPresenter::OnAction(TrayAction action) {
  switch (action) {
    case TrayAction::Click:
      RunFormHandler(view_, kTrayClick.name, [this] { (logic_.*kTrayClick.handler)(); });
      break;
    case TrayAction::DefaultItem:
      RunCommand(popupMenu1_->DefaultCommand());
      break;
    case TrayAction::Popup:
      PopupTrayMenu();
      break;
    case TrayAction::None:
      break;
  }
}

void TrayPresenter::PopupTrayMenu() {
  // Pending messages first; then the main window becomes the foreground
  // window (even while hidden) so that the menu closes when the user clicks
  // elsewhere; after the menu has closed, a null message to the main window.
  app_.ProcessMessages();
  // A quit among them (an Exit pending) ends the program: no menu.
  if (app_.Terminated()) return;
  SetForegroundWindow(form_);
  POINT cursor{};
  GetCursorPos(&cursor);
  // The caption, the greyed items and the pause item follow what Windows
  // does now, whoever changed it.
  RunFormHandler(view_, "OnTrayMenuOpening", [this] { logic_.OnTrayMenuOpening(); });
  popupMenu1_->SetPauseItem(logic_.PauseMenuState());
  DORMIL_HOOK_MENU(popupMenu1_->Handle());
  const int command = popupMenu1_->Track(form_, cursor);
  PostMessageA(form_, WM_NULL, 0, 0);
  if (command != 0) RunCommand(command);
}

}  // namespace dormil::shell
