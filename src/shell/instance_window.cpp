#include "instance_window.h"

#include <string>
#include <utility>

#include "command_verbs.h"
#include "single_instance.h"

namespace dormil::shell {
namespace {

// Posted to itself: the show runs after the sender has its answer.
constexpr UINT kMsgShowNow = WM_APP + 20;
constexpr UINT kMsgExitNow = WM_APP + 21;

}  // namespace

InstanceWindow::InstanceWindow(HINSTANCE instance, std::function<void()> onShowRequest,
                               std::function<void()> onExitRequest, VerbHandler onVerb)
    : instance_(instance),
      onShowRequest_(std::move(onShowRequest)),
      onExitRequest_(std::move(onExitRequest)),
      onVerb_(std::move(onVerb)),
      showRequest_(RegisterWindowMessageA(kShowRequestMessageName)),
      exitRequest_(RegisterWindowMessageA(kExitRequestMessageName)) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WindowBase::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.lpszClassName = kInstanceWindowClass;
  // Without it a later start finds no one to ask and ends after its wait;
  // this program runs on all the same.
  if (RegisterClassExA(&windowClass) == 0) return;
  // A plain hidden popup: a message-only window would not be found by
  // FindWindowA.
  window_.reset(Create(WS_EX_TOOLWINDOW, kInstanceWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                       nullptr, instance_));
}

InstanceWindow::~InstanceWindow() {
  window_.reset();
  UnregisterClassA(kInstanceWindowClass, instance_);
}

LRESULT InstanceWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != 0) {
    if (message == showRequest_) {
      showAsked_ = true;
      PostMessageA(window, kMsgShowNow, 0, 0);
      return static_cast<LRESULT>(kShowRequestAnswer);
    }
    if (message == kMsgShowNow) {
      // Any program can post it: it acts only on a request that came first.
      if (std::exchange(showAsked_, false) && onShowRequest_) onShowRequest_();
      return 0;
    }
    if (message == exitRequest_) {
      exitAsked_ = true;
      PostMessageA(window, kMsgExitNow, 0, 0);
      return static_cast<LRESULT>(kExitRequestAnswer);
    }
    if (message == kMsgExitNow) {
      if (std::exchange(exitAsked_, false) && onExitRequest_) onExitRequest_();
      return 0;
    }
  }
  if (message == WM_COPYDATA) {
    return OnCopyData(reinterpret_cast<HWND>(wParam),
                      reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  }
  // A close from outside (taskkill without /F) would leave later starts no
  // one to ask: the window stays, as the tray icon's does.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Windows has copied the sender's bytes into this process for the time of the
// message; they are read here, within cbData, and never trusted further.
LRESULT InstanceWindow::OnCopyData(HWND sender, const COPYDATASTRUCT* data) noexcept {
  const auto refused = static_cast<LRESULT>(VerbAnswer(VerbOutcome::NotAccepted));
  // No verb is empty (it ends in a zero byte) or longer.
  if (data == nullptr || !onVerb_ || data->cbData == 0 || data->cbData > kLongestVerbPayload ||
      data->lpData == nullptr) {
    return refused;
  }
  try {
    const std::string bytes(static_cast<const char*>(data->lpData), data->cbData);
    return onVerb_(sender, data->dwData, bytes);
  } catch (...) {
    // Nothing of a command from outside is shown here: the sender says it.
    return refused;
  }
}

}  // namespace dormil::shell
