// Form1, the main window (class "TForm1"): the window, its controls and their
// layout, the focus and the keyboard. It shows what the core's TForm1 tells it
// and forwards every event to it; the parts with work of their own are units
// it wires in: the tray (TrayPresenter), the list (SaverListPresenter), the
// pause's timer (WindowPauseTimer), what keeps the shown state Windows'
// (StateWatch) and what keeps the power line Windows' (PowerSettingWatch).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "control_ids.h"
#include "label_effect.h"
#include "number_edit_control.h"
#include "pause_timer.h"
#include "port.h"
#include "power_setting_watch.h"
#include "saver_list_presenter.h"
#include "state_watch.h"
#include "test_hooks.h"
#include "tform1.h"
#include "tray_presenter.h"
#include "win_handles.h"
#include "window_base.h"
#include "window_timers.h"

namespace dormil::shell {

class MainForm final : public FormView,
                       public MessageFilter,
                       public WalkScheduler,
                       public PauseTimer,
                       public ProcessWatch,
                       public SwitchRetryTimer,
                       public LockWatchTimer,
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
  void RunOpen1Click() { tray_->RunCommand(ids::kMenuOpen1); }
  // As "E&xit" from the tray menu: what the instance window's exit request runs.
  void RunClose1Click() { tray_->RunCommand(ids::kMenuClose1); }
  // The window's logic, for a verb of the command line (verb_dispatch.h).
  TForm1& Logic() { return logic_; }
  // The program ends, however it ends: once the message loop has returned,
  // and when Windows ends the session. A pause switches the screensaver back
  // on.
  void RunProgramEnd();

  // FormView: the controls and the window here; the list and the tray in
  // their units.
  std::string GetText(Control control) override;
  void SetText(Control control, const std::string& text) override;
  void ClearList() override { list_->Clear(); }
  void AppendListItem(const std::string& caption) override { list_->Append(caption); }
  void InsertListItem(std::size_t index, const std::string& caption) override {
    list_->Insert(index, caption);
  }
  void DeleteListItem(std::size_t index) override { list_->Delete(index); }
  bool IsEditingListItem() override { return list_->IsEditing(); }
  bool SelectedListItem(std::string* caption) override { return list_->Selected(caption); }
  void SetDisableMenuCaption(const std::string& caption) override {
    tray_->SetDisableMenuCaption(caption);
  }
  void SetTrayPicture(int imageIndex) override { tray_->SetPicture(imageIndex); }
  void RefreshTrayIcon() override { tray_->Refresh(); }
  void SetTrayHint(const std::string& hint) override { tray_->SetHint(hint); }
  void ShowTrayNotice(const std::string& text) override { tray_->ShowNotice(text); }
  void EnableCommand(Command command, bool enabled) override;
  void ShowMainWindow() override;
  void HideMainWindow() override;
  void Terminate() override;
  void ShowMessage(const std::string& text) override;
  void ShowErrorBox(const std::string& text) override;

  // WalkScheduler: the list's walks, in the background.
  void StartWalk(const std::string& pattern, std::uint64_t generation) override {
    list_->StartWalk(pattern, generation);
  }
  void CancelWalk() override { list_->CancelWalk(); }

  // PauseTimer: the kPause timer on the main window.
  void ArmPauseTimer(std::uint32_t milliseconds) override { pause_->Arm(milliseconds); }
  void DisarmPauseTimer() override { pause_->Disarm(); }
  void ArmTipTimer(std::uint32_t milliseconds) override { pause_->ArmTip(milliseconds); }
  void DisarmTipTimer() override { pause_->DisarmTip(); }

  // ProcessWatch: the process a pause "while" waits for.
  bool WatchProcess(std::uint32_t processId, const std::string& program) override {
    return pause_ && pause_->Programs().WatchProcess(processId, program);
  }
  void StopWatching() override {
    if (pause_) pause_->Programs().StopWatching();
  }

  // SwitchRetryTimer: the kSwitchRetry timer on the main window.
  void ArmSwitchRetry(std::uint32_t milliseconds) override {
    if (watch_) watch_->ArmSwitchRetry(milliseconds);
  }
  void DisarmSwitchRetry() override {
    if (watch_) watch_->DisarmSwitchRetry();
  }

  // LockWatchTimer: the kLockWatch timer on the main window.
  void ArmLockWatch(std::uint32_t milliseconds) override {
    lockWatch_.Start(window_, milliseconds);
  }
  void DisarmLockWatch() override { lockWatch_.Stop(); }

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed() noexcept override { window_ = nullptr; }

  void TearDown() noexcept;
  // The window's font at `dpi` (textHeight_ from it), and the title's.
  void CreateFonts(int dpi);
  UniqueFont CreateTitleFont(HDC dc) const;
  void CreateControls();
  // Every control to its place and size at the current text height, in the
  // current fonts (labels sized to their captions again).
  void LayOutControls();
  // The client area the layout gives, as a window rectangle at `dpi`.
  SIZE FrameSize(int dpi) const;
  // WM_DPICHANGED: the suggested position, the fonts, the layout and the
  // window's icons at the new DPI.
  void OnDpiChanged(int dpi, const RECT& suggested);
  void LoadWindowIcons();
  void CreateTips();
  int Scale(int value) const;
  void AutoSizeLabel(HWND label);
  void EnableControl(int id, bool enabled);
  void OnEndSession(bool closeApp);
  bool IsLabel(HWND control) const;
  bool IsButton(HWND control) const;
  HWND TopLevelChild(HWND window) const;

  void ClickButton(int id);
  void Close();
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
  UniqueFont titleFont_;  // made for LabelEffect1, which takes it
  int dpi_ = 96;
  int textHeight_ = 13;
  UniqueIcon bigIcon_;  // the window's icons at its DPI, once it changed
  UniqueIcon smallIcon_;
  HWND window_ = nullptr;
  std::vector<HWND> controls_;  // in creation order
  LabelEffect labelEffect1_;
  NumberEditControl edit1_;
  HWND lastFocus_ = nullptr;
  // While ShowMainWindow shows the window, having run FormShow itself.
  bool opening_ = false;
  // The units, made once the window and its controls are there.
  std::unique_ptr<TrayPresenter> tray_;
  std::unique_ptr<SaverListPresenter> list_;
  std::unique_ptr<WindowPauseTimer> pause_;
  std::unique_ptr<StateWatch> watch_;
  std::unique_ptr<PowerSettingWatch> power_;
  WindowTimer lockWatch_{TimerId::kLockWatch};
};

}  // namespace dormil::shell
