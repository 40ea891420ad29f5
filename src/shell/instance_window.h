// The first instance's own window for later starts: hidden, top-level, of a
// class no other program uses (kInstanceWindowClass), so that a second start
// finds it with FindWindowA. It answers the registered show request at once
// and then, from its own queue, asks the program to show its main window; the
// registered exit request likewise, to end the program as "E&xit" does.
// Only those requests act: the messages it posts itself do nothing unless the
// request that asked for them came first, and WM_CLOSE (taskkill without /F)
// leaves it in place, so that a later "/exit" still finds it.
// A verb of the command line ("dormil.exe /lock") comes as WM_COPYDATA: its
// bytes (at most kLongestVerbPayload; more are not read) and its sender go to
// onVerb, whose answer is the message's result.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "win_handles.h"
#include "window_base.h"

namespace dormil::shell {

class InstanceWindow final : private WindowBase {
 public:
  // onShowRequest runs on the GUI thread after the request has been answered.
  // onExitRequest too. When the window cannot be made, later starts find no
  // one and end.
  using VerbHandler = std::function<LRESULT(HWND sender, ULONG_PTR tag, std::string_view bytes)>;
  InstanceWindow(HINSTANCE instance, std::function<void()> onShowRequest,
                 std::function<void()> onExitRequest, VerbHandler onVerb);
  ~InstanceWindow();
  InstanceWindow(const InstanceWindow&) = delete;
  InstanceWindow& operator=(const InstanceWindow&) = delete;

  HWND Handle() const { return window_.get(); }

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* data) noexcept;

  HINSTANCE instance_;
  std::function<void()> onShowRequest_;
  std::function<void()> onExitRequest_;
  VerbHandler onVerb_;
  UINT showRequest_ = 0;
  UINT exitRequest_ = 0;
  // Set by a request, cleared when its posted message acts on it.
  bool showAsked_ = false;
  bool exitAsked_ = false;
  UniqueWindow window_;
};

}  // namespace dormil::shell
