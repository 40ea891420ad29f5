// WindowBase on the real Windows API: every window procedure of the program
// runs its handlers inside one catch, binds its object at WM_NCCREATE and lets
// go of it exactly once.
#include "window_base.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dormil::shell {
namespace {

constexpr const char* kClass = "DormilWindowBaseTest";
constexpr UINT kMsgThrow = WM_APP + 1;        // the handler throws
constexpr UINT kMsgAnswer = WM_APP + 2;       // the handler answers 42
constexpr UINT kMsgThrowInside = WM_APP + 3;  // the handler sends kMsgThrow to itself, then answers
constexpr UINT kMsgThrowUnknown = WM_APP + 4;  // the handler throws no std::exception

// What the error box would have shown, one entry per report.
class RecordingReporter final : public ExceptionReporter {
 public:
  RecordingReporter() : previous_(SetWindowExceptionReporter(this)) {}
  ~RecordingReporter() { SetWindowExceptionReporter(previous_); }
  void ReportCurrentException() noexcept override {
    try {
      throw;
    } catch (const std::exception& error) {
      reports.emplace_back(error.what());
    } catch (...) {
      reports.emplace_back("(unknown)");
    }
  }
  std::vector<std::string> reports;

 private:
  ExceptionReporter* previous_;
};

int g_handled = 0;    // messages that reached any TestWindow's handler
int g_destroyed = 0;  // OnWindowDestroyed calls of any TestWindow

class TestWindow final : public WindowBase {
 public:
  explicit TestWindow(UINT throwAt = 0, bool destroyInDestructor = true)
      : throwAt_(throwAt), destroyInDestructor_(destroyInDestructor) {
    window =
        Create(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr));
  }
  ~TestWindow() {
    if (destroyInDestructor_ && window != nullptr) DestroyWindow(window);
  }
  HWND window = nullptr;

 private:
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    ++g_handled;
    if (message == throwAt_) throw std::runtime_error("failed at " + std::to_string(message));
    switch (message) {
      case kMsgThrow:
        throw std::runtime_error("handler failed");
      case kMsgThrowUnknown:
        throw 7;
      case kMsgAnswer:
        return 42;
      case kMsgThrowInside:
        SendMessageA(hwnd, kMsgThrow, 0, 0);
        return 43;  // reached: the inner failure stayed in its own message
      default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
  }
  void OnWindowDestroyed() noexcept override {
    ++g_destroyed;
    window = nullptr;
  }

  UINT throwAt_;
  bool destroyInDestructor_;
};

class WindowBaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowBase::WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
  }
  static void TearDownTestSuite() { UnregisterClassA(kClass, GetModuleHandleA(nullptr)); }
  void SetUp() override {
    g_handled = 0;
    g_destroyed = 0;
  }
  RecordingReporter reporter;
};

// A handler that throws, however its message arrives: the call returns, the
// error is reported once with its text, and the window goes on answering.
TEST_F(WindowBaseTest, AThrowingHandlerIsReportedAndTheWindowGoesOn) {
  struct Case {
    const char* how;
    UINT message;
    bool posted;
    LRESULT answer;  // what the failing message returns
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"sent", kMsgThrow, false, 0, {"handler failed"}},
      {"posted and dispatched", kMsgThrow, true, 0, {"handler failed"}},
      {"no std::exception", kMsgThrowUnknown, false, 0, {"(unknown)"}},
      {"inside another handler's send", kMsgThrowInside, false, 43, {"handler failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    reporter.reports.clear();
    TestWindow window;
    ASSERT_NE(window.window, nullptr);
    if (c.posted) {
      ASSERT_TRUE(PostMessageA(window.window, c.message, 0, 0));
      MSG msg{};
      while (PeekMessageA(&msg, window.window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    } else {
      EXPECT_EQ(SendMessageA(window.window, c.message, 0, 0), c.answer);
    }
    EXPECT_EQ(reporter.reports, c.reports);
    EXPECT_EQ(SendMessageA(window.window, kMsgAnswer, 0, 0), 42);
  }
}

// A handler that throws while CreateWindowExA runs: at WM_CREATE the window
// is made all the same; at WM_NCCREATE its creation fails. Either way the
// error is reported and nothing is left bound to the object.
TEST_F(WindowBaseTest, AHandlerThatThrowsDuringCreationIsReported) {
  {
    TestWindow window(WM_CREATE);
    EXPECT_NE(window.window, nullptr);
    EXPECT_EQ(reporter.reports, std::vector<std::string>{"failed at 1"});
    EXPECT_EQ(SendMessageA(window.window, kMsgAnswer, 0, 0), 42);
  }
  reporter.reports.clear();
  TestWindow refused(WM_NCCREATE);
  EXPECT_EQ(refused.window, nullptr);
  EXPECT_EQ(reporter.reports, std::vector<std::string>{"failed at 129"});
}

TEST_F(WindowBaseTest, DestructionIsSeenOnceAndEndsTheBinding) {
  TestWindow window;
  HWND hwnd = window.window;
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(window.window, nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

// An object that goes before its window: the window's later messages, its
// destruction included, no longer reach the object.
TEST_F(WindowBaseTest, AWindowOutlivingItsObjectNoLongerReachesIt) {
  auto object = std::make_unique<TestWindow>(0, /*destroyInDestructor=*/false);
  HWND hwnd = object->window;
  ASSERT_EQ(SendMessageA(hwnd, kMsgAnswer, 0, 0), 42);
  object.reset();
  const int handled = g_handled;
  EXPECT_EQ(SendMessageA(hwnd, kMsgAnswer, 0, 0), 0);
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(g_handled, handled);
  EXPECT_EQ(g_destroyed, 0);
}

// A subclassed control's procedure runs through the same catch.
WNDPROC g_editProc = nullptr;
LRESULT CALLBACK ThrowingEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardWindowProc(
      [&]() -> LRESULT {
        if (message == kMsgThrow) throw std::runtime_error("subclass failed");
        return CallWindowProcA(g_editProc, window, message, wParam, lParam);
      },
      -1);
}

TEST_F(WindowBaseTest, ASubclassedControlsFailureIsReported) {
  HWND edit = CreateWindowExA(0, "EDIT", "text", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  g_editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ThrowingEditProc)));
  EXPECT_EQ(SendMessageA(edit, kMsgThrow, 0, 0), -1);
  EXPECT_EQ(reporter.reports, std::vector<std::string>{"subclass failed"});
  EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 4);
  DestroyWindow(edit);
}

}  // namespace
}  // namespace dormil::shell
