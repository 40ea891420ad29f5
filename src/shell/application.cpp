/*
 * Runs the program's message loop around an unseen window that carries the taskbar button. The
 * constructor registers the class, creates that window and installs the object as exception
 * reporter; the destructor undoes this in reverse. Run and ProcessMessages both pass messages to
 * ProcessMessage, which offers them to the main form before dispatching, and both stop once
 * terminated_ is set. HandleMessage serves the unseen window, handing minimising and session end
 * to callbacks, and activation and closing to the main form.
 */
#include "application.h"

#include <commctrl.h>

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "control_ids.h"
#include "error.h"
#include "test_hooks.h"
#include "tform1.h"

namespace dormil::shell {

Application::Application(HINSTANCE instance) : instance_(instance) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC =
      ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);

  // LR_SHARED leaves both icons to the system, so the destructor must not destroy them.
  mainIcon_ = static_cast<HICON>(
      LoadImageA(instance, "MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  smallIcon_ =
      static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_SHARED));

  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WindowBase::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = mainIcon_;
  windowClass.hIconSm = smallIcon_;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = ids::kAppWindowClass;
  if (RegisterClassExA(&windowClass) == 0) throw std::runtime_error("cannot register window class");

  // A zero-size popup with a caption: it carries the taskbar button (with the
  // title and the minimise command) and is never seen itself.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  window_.reset(Create(0, ids::kAppWindowClass, "",
                       WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                       0, 0, nullptr, nullptr, instance));
  if (!window_) throw std::runtime_error("cannot create the application window");
  // Comes last, after everything that can throw: a failed constructor runs no destructor, and the
  // reporter would be left pointing at a dead object.
  previousReporter_ = SetWindowExceptionReporter(this);
}

Application::~Application() {
  SetWindowExceptionReporter(previousReporter_);
  // The window must go first, as a class with a living window cannot be unregistered.
  window_.reset();
  UnregisterClassA(ids::kAppWindowClass, instance_);
}

void Application::SetTitle(const std::string& title) {
  title_ = title;
  SetWindowTextA(window_.get(), title_.c_str());
}

void Application::Run() {
  DORMIL_HOOK_LOOP_START();
  if (showMainForm_ && mainForm_ != nullptr) {
    ShowWindow(window_.get(), SW_SHOW);
    ShowWindow(mainForm_->Handle(), SW_SHOW);
  }
  while (!terminated_) {
    MSG msg{};
    const BOOL result = GetMessageA(&msg, nullptr, 0, 0);
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; either ends the loop.
    if (result == 0 || result == -1) {
      terminated_ = true;
      break;
    }
    ProcessMessage(msg);
  }
}

void Application::ProcessMessages() {
  MSG msg{};
  while (!terminated_ && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Unlike GetMessageA, PeekMessageA returns WM_QUIT as an ordinary message. It is now off the
    // queue, so terminated_ must record it, or an outer Run would go on waiting.
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    ProcessMessage(msg);
  }
}

void Application::ProcessMessage(MSG& msg) {
  DORMIL_HOOK_MESSAGE_TIMER(msg.hwnd, msg.message);
  try {
    if (mainForm_ != nullptr && mainForm_->PreTranslateMessage(msg)) return;
  } catch (...) {
    ShowCurrentException();
    return;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

// Only posts WM_QUIT; terminated_ is set when a loop takes it.
void Application::Terminate() { PostQuitMessage(0); }

HWND Application::DialogOwner() const {
  if (mainForm_ != nullptr && IsWindowVisible(mainForm_->Handle()) &&
      IsWindowEnabled(mainForm_->Handle())) {
    return mainForm_->Handle();
  }
  return window_.get();
}

void Application::ShowMessage(const std::string& text) {
  MessageBoxA(DialogOwner(), text.c_str(), title_.c_str(), MB_OK | MB_SETFOREGROUND);
}

void Application::ShowErrorBox(const std::string& text) {
  MessageBoxA(DialogOwner(), text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Call only from inside a catch block: the bare throw below ends the program when no exception is
// being handled. The outer try keeps a failure while building the text from escaping this noexcept
// method.
void Application::ShowCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      ShowErrorBox(ErrorBoxText(MessageOf(error)));
    } catch (...) {
      ShowErrorBox(ErrorBoxText("Unknown error"));
    }
  } catch (...) {
    // Nothing more can be reported.
  }
}

LRESULT Application::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Before CreateWindowExA has returned, the window is not ours yet.
  if (window != window_.get()) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_SYSCOMMAND:
      // Windows uses the low four bits itself: 0xF023 & 0xFFF0 gives 0xF020, SC_MINIMIZE.
      // Returning 0 keeps the window itself from being minimised.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        if (onMinimize) onMinimize();
        return 0;
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED && onMinimize) onMinimize();
      return 0;
    case WM_ACTIVATE:
      // Posted, so that the current activation finishes before the main form is activated; the
      // handler checks again because things may have changed by then.
      if (LOWORD(wParam) != WA_INACTIVE) PostMessageA(window, kMsgActivateMainForm, 0, 0);
      return 0;
    case kMsgActivateMainForm:
      if (mainForm_ != nullptr && IsWindowVisible(mainForm_->Handle()) &&
          IsWindowEnabled(mainForm_->Handle()) && GetActiveWindow() == window) {
        SetActiveWindow(mainForm_->Handle());
      }
      return 0;
    case WM_CLOSE:
      // "Close window" on the taskbar button closes the main window.
      if (mainForm_ != nullptr) PostMessageA(mainForm_->Handle(), WM_CLOSE, 0, 0);
      return 0;
    case WM_QUERYENDSESSION:
      // Nothing to save: the session may end, and an installer may close the
      // program (ENDSESSION_CLOSEAPP).
      return TRUE;
    case WM_ENDSESSION:
      // A wParam of 0 means the session is not ending after all.
      if (wParam != 0 && onEndSession) {
        onEndSession((static_cast<std::uintptr_t>(lParam) & ENDSESSION_CLOSEAPP) != 0);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace dormil::shell
