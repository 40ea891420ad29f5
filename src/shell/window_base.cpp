/*
 * Links each window with the object that created it and sends the window's messages there. The
 * link has two halves, the window's user data and the object's bound_, and WindowProc calls
 * HandleMessage only while both agree. Create begins it by passing the object as the creation
 * parameter; WM_NCDESTROY or the destructor cuts both halves. An exception from a handler ends in
 * ReportWindowException, which uses the reporter in g_reporter or, with none set, a message box.
 */
#include "window_base.h"

#include <exception>
#include <string>

#include "error.h"
#include "tform1.h"

namespace dormil::shell {
namespace {

// Windows and their reporter live on the one GUI thread.
ExceptionReporter* g_reporter = nullptr;

}  // namespace

ExceptionReporter* SetWindowExceptionReporter(ExceptionReporter* reporter) noexcept {
  ExceptionReporter* previous = g_reporter;
  g_reporter = reporter;
  return previous;
}

void ReportWindowException() noexcept {
  if (g_reporter != nullptr) {
    g_reporter->ReportCurrentException();
    return;
  }
  // Building the text can itself throw, for instance std::bad_alloc, and an exception leaving this
  // noexcept function would end the program. The inner block rethrows the current exception to
  // learn its type, so one must be in handling here.
  try {
    std::string text;
    try {
      throw;
    } catch (const std::exception& error) {
      text = ErrorBoxText(MessageOf(error));
    } catch (...) {
      text = ErrorBoxText("Unknown error");
    }
    MessageBoxA(nullptr, text.c_str(), kApplicationTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  } catch (...) {
    // Nothing more can be reported.
  }
}

WindowBase::~WindowBase() {
  if (bound_ != nullptr) {
    SetWindowLongPtrA(bound_, GWLP_USERDATA, 0);
    bound_ = nullptr;
  }
}

HWND WindowBase::Create(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                        int x, int y, int width, int height, HWND parent, HMENU menu,
                        HINSTANCE instance) {
  // The base's own address: with more than one base class, `this` of the
  // derived class is another pointer.
  return CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                         instance, static_cast<WindowBase*>(this));
}

LRESULT CALLBACK WindowBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DORMIL_HOOK_MESSAGE_TIMER(window, message);
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* self = static_cast<WindowBase*>(create->lpCreateParams);
    if (self != nullptr && self->bound_ == nullptr) {
      self->bound_ = window;
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  }
  auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self != nullptr) DORMIL_HOOK_CHECK_ALIVE(self, message);
  if (self == nullptr || self->bound_ != window) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    // Both halves of the link go before the callback, and self is not used after it.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    self->bound_ = nullptr;
    self->OnWindowDestroyed();
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return GuardWindowProc([&] { return self->HandleMessage(window, message, wParam, lParam); });
}

}  // namespace dormil::shell
