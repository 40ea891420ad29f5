// How the window's events run a handler of TForm1: the test build logs its
// name and times it; an exception it throws ends it and shows the error box
// (RunHandler). Shared by the main window and the units that show its parts.
#pragma once

#include <functional>

#include "test_hooks.h"
#include "tform1.h"

namespace dormil::shell {

// Which handler of TForm1 a click runs (a control's or a menu item's), and
// the name the handler is logged under.
struct ClickBinding {
  int id;
  const char* name;
  void (TForm1::*handler)();
};

inline void RunFormHandler(FormView& view, const char* name, const std::function<void()>& handler) {
  DORMIL_HOOK_HANDLER(name);
  DORMIL_HOOK_SPAN_BEGIN(handlerStart);
  RunHandler(view, handler);
  DORMIL_HOOK_SPAN_END(name, handlerStart);
}

}  // namespace dormil::shell
