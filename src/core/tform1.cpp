#include "tform1.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "convert.h"
#include "screensaver.h"

namespace dormil {
namespace {

constexpr std::uint16_t kVirtualKeyE = 0x45;
constexpr std::uint16_t kVirtualKeyS = 0x53;

// Change with nothing selected in the list: we tell the user what to do
// instead of silently ignoring the click.
constexpr const char* kNothingSelected = "Select a screensaver in the list first.";

struct ActivationLook {
  const char* stateText;
  const char* menuCaption;
  int picture;
  const char* hint;
};

ActivationLook LookFor(bool enabled) {
  if (enabled) return {kStateOn, kMenuDisable, kPictureEnabled, kHintEnabled};
  return {kStateOff, kMenuEnable, kPictureDisabled, kHintDisabled};
}

}  // namespace

std::string ErrorBoxText(const std::string& message) {
  // Characters compare by their code page byte value, as the framework does.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

void RunHandler(FormView& view, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    view.ShowErrorBox(ErrorBoxText(error.what()));
  } catch (...) {
    view.ShowErrorBox(ErrorBoxText("unknown error"));
  }
}

// --- window operations -----------------------------------------------------

void TForm1::RefreshScreenSaverList() {
  view_.ClearList();
  // Without the Windows directory there is nothing to list: "\*.scr" would
  // walk the whole current drive.
  if (winDir_.empty()) return;
  FindScreenSavers(port_, winDir_ + "\\*.scr", true,
                   [this](const std::string& path) { view_.AppendListItem(path); });
}

void TForm1::ShowCurrentScreenSaver() {
  view_.SetText(Control::Label7, FileNamePart(port_, ReadScreenSaverPath(port_)));
}

void TForm1::PresentActivationState(bool enabled, bool traySide) {
  const ActivationLook look = LookFor(enabled);
  view_.SetText(Control::StaticText2, look.stateText);
  if (!traySide) return;
  view_.SetDisableMenuCaption(look.menuCaption);
  view_.SetTrayPicture(look.picture);
  view_.RefreshTrayIcon();
  view_.SetTrayHint(look.hint);
}

// --- life cycle ------------------------------------------------------------

void TForm1::FormCreate() {
  // The query's result is not examined. The buffer starts zeroed so that a
  // failed query leaves an empty WinDir rather than stray bytes.
  char buffer[256] = {};
  port_.GetWindowsDirectoryA(buffer, 255);
  std::size_t length = 0;
  while (length < sizeof buffer && buffer[length] != '\0') ++length;
  winDir_.assign(buffer, length);

  RefreshScreenSaverList();
  view_.SetText(Control::StaticText1, std::to_string(GetScreenSaverTimeout(port_)));
  const bool enabled = IsScreenSaverActive(port_);
  // When enabled, the tray keeps the look it was configured with.
  PresentActivationState(enabled, !enabled);
  ShowCurrentScreenSaver();
}

void TForm1::FormShow() {
  RefreshScreenSaverList();
  ShowCurrentScreenSaver();
}

void TForm1::FormClose(CloseAction& action) {
  action = CloseAction::None;
  view_.HideMainWindow();
}

// --- commands --------------------------------------------------------------

void TForm1::Button1Click() {
  const std::int32_t minutes = StrToInt(view_.GetText(Control::Edit1));
  if (SetScreenSaverTimeout(port_, minutes)) {
    // Shows the text as typed ("05" stays "05"), not the number reformatted.
    view_.SetText(Control::StaticText1, view_.GetText(Control::Edit1));
  } else {
    view_.ShowMessage(kCannotSetTimeout);
  }
}

void TForm1::Button2Click() {
  // The caption is the state of record; Windows is not asked.
  const bool enable = view_.GetText(Control::StaticText2) != kStateOn;
  SetScreenSaverActive(port_, enable);

  const ActivationLook look = LookFor(enable);
  view_.SetDisableMenuCaption(look.menuCaption);
  view_.SetText(Control::StaticText2, look.stateText);
  view_.SetTrayPicture(look.picture);
  view_.RefreshTrayIcon();
  view_.SetTrayHint(look.hint);
}

void TForm1::Button3Click() {
  {
    DesktopKeyAccess access(port_);
    if (ReadScreenSaverSecure(access) == "0") WriteScreenSaverSecure(access, "1");
  }
  // Since Vista the running session keeps its own copy of the flag; make it
  // agree with the registry before the screensaver starts.
  SetSessionScreenSaveSecure(port_, true);
  StartScreenSaver(port_);
}

void TForm1::runbtnClick() {
  {
    DesktopKeyAccess access(port_);
    WriteScreenSaverSecure(access, "0");
  }
  SetSessionScreenSaveSecure(port_, false);
  StartScreenSaver(port_);
}

void TForm1::StaticText6Click() {
  std::string caption;
  if (!view_.SelectedListItem(&caption)) {
    view_.ShowMessage(kNothingSelected);
    return;
  }
  WriteScreenSaverPath(port_, caption);
  ShowCurrentScreenSaver();
}

void TForm1::Open1Click() { view_.ShowMainWindow(); }

void TForm1::Button5Click() { view_.Terminate(); }

void TForm1::Shut1Click() {
  // Windows NT refuses the shutdown without the privilege; results ignored.
  port_.EnableShutdownPrivilege();
  port_.ExitWindowsEx(kEwxShutdown | kEwxForce, 0);
}

void TForm1::FormKeyUp(std::uint16_t& key, ShiftState shift) {
  if (shift.AltAlone() && key == kVirtualKeyE) Button2Click();
  if (shift.AltAlone() && key == kVirtualKeyS) Button3Click();
}

}  // namespace dormil
