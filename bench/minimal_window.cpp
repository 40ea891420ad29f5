// The start-up benchmark's yardstick: the least a Win32 program does to be a
// resident windowed program. It registers a window class, creates one window
// (hidden, as Dormil's main window is at start) and runs a message loop. It is
// built with the same flags as dormil.exe (static runtime, release
// optimisation, stripped) and measured the same way: with DORMIL_TEST_LOG set
// it appends the test build's timing line at the start of its loop, where
// formcreate_end_us is the moment its window exists.
//
// With DORMIL_BENCH_EXIT=1 it ends by itself right after that line, as the
// test build of Dormil does.
#include <windows.h>

#include <cstdint>

#include "test_hooks.h"

namespace {

constexpr const char* kClassName = "DormilMinimalWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExA(&windowClass) == 0) return 1;

  const HWND window = CreateWindowExA(0, kClassName, "Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 320, 240, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  const std::uint64_t created = dormil::shell::testhooks::MicrosecondsSinceProcessStart();

  dormil::shell::testhooks::AppendLine(dormil::shell::testhooks::TimingLine(
      created, dormil::shell::testhooks::MicrosecondsSinceProcessStart()));
  if (dormil::shell::testhooks::BenchExitRequested()) DestroyWindow(window);

  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (IsWindow(window)) DestroyWindow(window);
  UnregisterClassA(kClassName, instance);
  return static_cast<int>(msg.wParam);
}
