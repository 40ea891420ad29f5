// The application object: the program's own top-level window (it carries the
// taskbar button and owns the main window), the message loop, termination,
// the simple message dialog and the default exception handler's box.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "win_handles.h"
#include "window_base.h"

namespace dormil::shell {

// A window that wants to see messages before they are translated and
// dispatched (key preview, accelerators, Tab).
class MessageFilter {
 public:
  virtual ~MessageFilter() = default;
  // True when the message has been handled and must not be dispatched.
  virtual bool PreTranslateMessage(const MSG& msg) = 0;
  virtual HWND Handle() const = 0;
};

class Application final : private WindowBase, public ExceptionReporter {
 public:
  explicit Application(HINSTANCE instance);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  HINSTANCE Instance() const { return instance_; }
  HWND Handle() const { return window_.get(); }
  HICON MainIcon() const { return mainIcon_; }
  HICON SmallIcon() const { return smallIcon_; }

  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

  // The first window created becomes the main window once its creation has
  // returned; until then the application has none.
  void SetMainForm(MessageFilter* form) { mainForm_ = form; }
  MessageFilter* MainForm() const { return mainForm_; }
  // Whether Run shows the main window when the loop starts.
  void SetShowMainForm(bool show) { showMainForm_ = show; }

  // Called when the application is minimised (taskbar button, Windows
  // minimising all windows, or the main window's minimise command).
  std::function<void()> onMinimize;
  // Called when Windows ends the session (closeApp false: the process is
  // about to be ended with it), or when an installer's Restart Manager closes
  // the program (closeApp true: ENDSESSION_CLOSEAPP).
  std::function<void(bool closeApp)> onEndSession;

  void Run();
  // Handles every message already waiting, then returns.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The simple message dialog: modal, centred on the screen, titled with the
  // application title, no icon, one "OK" button.
  void ShowMessage(const std::string& text);
  // The default exception handler's box: the application title, the error
  // icon, one OK button, the text as given.
  void ShowErrorBox(const std::string& text);
  // Shows the exception being handled (call inside a catch block).
  void ShowCurrentException() noexcept;
  // ExceptionReporter: the box of every window of the program while the
  // application lives.
  void ReportCurrentException() noexcept override { ShowCurrentException(); }

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void ProcessMessage(MSG& msg);
  HWND DialogOwner() const;

  HINSTANCE instance_;
  HICON mainIcon_ = nullptr;   // shared resource icon: not destroyed
  HICON smallIcon_ = nullptr;  // shared resource icon: not destroyed
  std::string title_;
  UniqueWindow window_;
  MessageFilter* mainForm_ = nullptr;
  bool showMainForm_ = true;
  bool terminated_ = false;
  ExceptionReporter* previousReporter_ = nullptr;
};

// Message posted to the application window to hand the activation on to the
// main window.
inline constexpr UINT kMsgActivateMainForm = WM_APP + 10;

}  // namespace dormil::shell
