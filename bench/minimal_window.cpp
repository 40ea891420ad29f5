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
//
// With DORMIL_MINIMAL_THREADS=<n>, once its window exists it starts n threads
// that live at the same time, with the stack Dormil's walk threads get, and
// does nothing in them but let them end, then joins them: the floor of what
// n threads that have come and gone leave behind in the process.
//
// With DORMIL_MINIMAL_COMMON_CONTROLS=1 it also loads the common controls
// Dormil's manifest asks for (version 6: the manifest is this program's
// resource 2, activated for that load alone) and puts a report list view in
// its window: the floor of what a window that shows a list view holds. It
// ends with exit code 2 if it did not get the side-by-side version 6.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
// process.h declares _beginthreadex.
#include <process.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

unsigned __stdcall WaitForGo(void* go) {
  WaitForSingleObject(static_cast<HANDLE>(go), INFINITE);
  return 0;
}

// Starts n threads at once (stack as BackgroundWalk::kThreadStackBytes),
// lets them end together and joins them.
void ThreadsComeAndGo(unsigned n) {
  const HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (go == nullptr) return;
  std::vector<HANDLE> threads;
  for (unsigned i = 0; i < n; ++i) {
    const std::uintptr_t thread = _beginthreadex(nullptr, 256 * 1024, WaitForGo, go,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != 0) threads.push_back(reinterpret_cast<HANDLE>(thread));
  }
  SetEvent(go);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(go);
}

// Loads comctl32 version 6 through the manifest in resource 2 and creates a
// report list view in the window. False if any of it failed, or if the
// controls that loaded are not the side-by-side ones (version 6 lives under
// WinSxS; Wine's reports 5.81 from DllGetVersion there too, so the folder is
// what tells them apart).
bool CommonControlsListView(HINSTANCE instance, HWND window) {
  ACTCTXA context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.hModule = instance;
  context.lpResourceName = MAKEINTRESOURCEA(2);
  const HANDLE activation = CreateActCtxA(&context);
  if (activation == INVALID_HANDLE_VALUE) return false;
  bool created = false;
  ULONG_PTR cookie = 0;
  if (ActivateActCtx(activation, &cookie)) {
    // The activation context redirects the name to the side-by-side version 6
    // (under Wine, LOAD_LIBRARY_SEARCH_SYSTEM32 would skip that redirection).
    const HMODULE controls = LoadLibraryExA("comctl32.dll", nullptr, 0);
    char path[MAX_PATH] = {};
    if (controls != nullptr && GetModuleFileNameA(controls, path, MAX_PATH) > 0) {
      CharLowerA(path);
    }
    const auto init =
        controls == nullptr
            ? nullptr
            : reinterpret_cast<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(
                  reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    if (init != nullptr && std::strstr(path, "\\winsxs\\") != nullptr) {
      const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
      created =
          init(&classes) &&
          CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0,
                          0, 300, 200, window, nullptr, instance, nullptr) != nullptr;
    }
    DeactivateActCtx(0, cookie);
  }
  ReleaseActCtx(activation);
  return created;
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
  if (const char* controls = std::getenv("DORMIL_MINIMAL_COMMON_CONTROLS");
      controls != nullptr && controls[0] == '1' && !CommonControlsListView(instance, window)) {
    return 2;
  }
  if (const char* threads = std::getenv("DORMIL_MINIMAL_THREADS")) {
    ThreadsComeAndGo(static_cast<unsigned>(std::strtoul(threads, nullptr, 10)));
  }
  const std::uint64_t created = dormil::shell::testhooks::MicrosecondsSinceProcessStart();

  dormil::shell::testhooks::AppendLine(dormil::shell::testhooks::TimingLine(
      created, dormil::shell::testhooks::MicrosecondsSinceProcessStart()));
  if (dormil::shell::testhooks::BenchExitRequested()) DestroyWindow(window);

  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Timed as the test build times its messages ("slow message" lines).
    DORMIL_HOOK_MESSAGE_TIMER(msg.hwnd, msg.message);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (IsWindow(window)) DestroyWindow(window);
  UnregisterClassA(kClassName, instance);
  return static_cast<int>(msg.wParam);
}
