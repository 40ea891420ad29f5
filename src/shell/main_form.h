// Form1, the main window (class "TForm1"): its controls, the tray icon CT1,
// the tray menu PopupMenu1 and the picture list ImageList1. It shows what the
// core's TForm1 tells it and forwards every event to it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "control_ids.h"
#include "label_effect.h"
#include "number_edit_control.h"
#include "popup_menu.h"
#include "port.h"
#include "saver_list_commands.h"
#include "test_hooks.h"
#include "tform1.h"
#include "tray_icon.h"
#include "walk_result_poster.h"
#include "win_handles.h"
#include "window_base.h"
#include "window_timers.h"

namespace dormil::shell {

class MainForm final : public FormView,
                       public MessageFilter,
                       public WalkScheduler,
                       public PauseTimer,
                       private WindowBase {
 public:
  // Creates the window hidden, with every component, adds the tray icon and
  // runs FormCreate.
  MainForm(Application& app, Ports ports);
  ~MainForm() override;
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  HWND Handle() const override { return window_; }
  bool PreTranslateMessage(const MSG& msg) override;
  HWND ControlHandle(int id) const;
  // "&Open" on behalf of a later start of the program.
  void RunOpen1Click() { RunMenuCommand(ids::kMenuOpen1); }
  // As "E&xit" from the tray menu: what the instance window's exit request runs.
  void RunClose1Click() { RunMenuCommand(ids::kMenuClose1); }

  // FormView
  std::string GetText(Control control) override;
  void SetText(Control control, const std::string& text) override;
  void ClearList() override;
  void AppendListItem(const std::string& caption) override;
  void InsertListItem(std::size_t index, const std::string& caption) override;
  void DeleteListItem(std::size_t index) override;
  bool IsEditingListItem() override;
  bool SelectedListItem(std::string* caption) override;
  void SetDisableMenuCaption(const std::string& caption) override;
  void SetTrayPicture(int imageIndex) override;
  void RefreshTrayIcon() override;
  void SetTrayHint(const std::string& hint) override;
  void ShowMainWindow() override;
  void HideMainWindow() override;
  void Terminate() override;
  void ShowMessage(const std::string& text) override;
  void ShowErrorBox(const std::string& text) override;

  // WalkScheduler: the walks run in the background; their results come back
  // as kMsgWalkResult messages.
  void StartWalk(const std::string& pattern, std::uint64_t generation) override;
  void CancelWalk() override;

  // PauseTimer: the kPause timer on the main window.
  void ArmPauseTimer(std::uint32_t milliseconds) override;
  void DisarmPauseTimer() override;

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed() noexcept override { window_ = nullptr; }

  void TearDown() noexcept;
  void CreateFonts();
  void CreateControls();
  void CreateTips();
  void CreateTrayComponents();
  int Scale(int value) const;
  void AutoSizeLabel(HWND label);
  bool IsLabel(HWND control) const;
  bool IsButton(HWND control) const;
  HWND TopLevelChild(HWND window) const;

  void RunFormHandler(const char* name, const std::function<void()>& handler);
  void ClickButton(int id);
  void RunMenuCommand(int id);
  void OnTrayAction(TrayAction action);
  void PopupTrayMenu();
  void Close();
  void OnWalkResult(std::unique_ptr<WalkResult> result);
  bool ClickMnemonic(char letter);
  void MoveFocus(bool forward);
  void FocusControl(HWND control, bool selectAll);
  void RememberFocus();
  void RestoreFocus();

  // first: marks the object until its last member goes (keyed as the window procedure sees it)
  testhooks::Lifetime lifetime_{static_cast<const WindowBase*>(this)};
  Application& app_;
  Ports ports_;
  TForm1 logic_;
  UniqueFont font_;
  int textHeight_ = 13;
  HWND window_ = nullptr;
  std::vector<HWND> controls_;  // in creation order
  LabelEffect labelEffect1_;
  NumberEditControl edit1_;
  HWND lastFocus_ = nullptr;
  // While ShowMainWindow shows the window, having run FormShow itself.
  bool opening_ = false;
  std::unique_ptr<TrayIcon> ct1_;
  std::unique_ptr<PopupMenu> popupMenu1_;
  UniqueImageList imageList1_;
  std::unique_ptr<WalkResultPoster> walkPoster_;
  std::unique_ptr<BackgroundWalk> walks_;
  std::unique_ptr<SaverListCommands> listCommands_;
  WindowTimer pauseTimer_{TimerId::kPause};
};

}  // namespace dormil::shell
