// The one window procedure of every window class of the program. A window
// made through WindowBase::Create is bound to its object at WM_NCCREATE and
// unbound once, at WM_NCDESTROY (or when the object goes first). Every
// message runs the object's HandleMessage inside a catch: an exception a
// handler throws shows the program's error box and never unwinds into the
// system's code (on 64-bit Windows an exception that crosses user32's frames
// ends the process or is swallowed, depending on the version). Subclassed
// controls run their procedure's body through GuardWindowProc for the same.
#pragma once

#include <windows.h>

#include "test_hooks.h"

namespace dormil::shell {

// Shows the exception being handled; called inside a catch block on the
// window's thread.
class ExceptionReporter {
 public:
  virtual void ReportCurrentException() noexcept = 0;

 protected:
  ~ExceptionReporter() = default;
};

// The reporter of the thread's windows (the application while it lives).
// Without one, the error box has no owner. Returns the previous one.
ExceptionReporter* SetWindowExceptionReporter(ExceptionReporter* reporter) noexcept;
// Shows the exception being handled through the reporter; never throws.
void ReportWindowException() noexcept;

// Runs the body of a window procedure; an exception is reported and the
// message answered with `failed`.
template <typename Body>
LRESULT GuardWindowProc(Body&& body, LRESULT failed = 0) noexcept {
  try {
    return body();
  } catch (...) {
    ReportWindowException();
    return failed;
  }
}

class WindowBase {
 public:
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  // The procedure to register in every window class of the program.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  WindowBase() = default;
  // A window still bound here is unbound: its later messages go to
  // DefWindowProc, never to a destroyed object. Owners destroy their
  // window in their own destructor, while their members still live.
  ~WindowBase();

  // CreateWindowExA with this object as the creation parameter.
  HWND Create(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
              int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance);

  // Every message of the bound window but WM_NCDESTROY, from WM_NCCREATE on
  // (before CreateWindowExA has returned).
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Once, at WM_NCDESTROY, after the window has been unbound.
  virtual void OnWindowDestroyed() noexcept {}

 private:
  testhooks::Lifetime lifetime_{this};  // marks the object until its base goes
  HWND bound_ = nullptr;
};

}  // namespace dormil::shell
