/*
 * Answers DPI questions through newer user32 functions where they exist and falls back to
 * system-wide values where they don't. Each lookup is kept in a function-local static, so it runs
 * once and a missing function stays null for the life of the process.
 */
#include "dpi.h"

#include "win_handles.h"

namespace dormil::shell {

namespace {

// A function of user32 that may be missing, as the type F.
template <typename F>
F User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

}  // namespace

int SystemDpi() {
  WindowDc screen(nullptr);
  const int dpi = screen.get() != nullptr ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
  // Callers divide by this value, so it must never be zero.
  return dpi > 0 ? dpi : kDefaultDpi;
}

int WindowDpi(HWND window) {
  using DpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto dpiForWindow = User32Function<DpiForWindowFn>("GetDpiForWindow");
  if (dpiForWindow != nullptr && window != nullptr) {
    const UINT dpi = dpiForWindow(window);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

int SystemMetricForDpi(int index, int dpi) {
  using MetricForDpiFn = int(WINAPI*)(int, UINT);
  static const auto metricForDpi = User32Function<MetricForDpiFn>("GetSystemMetricsForDpi");
  if (metricForDpi != nullptr && dpi > 0) {
    const int value = metricForDpi(index, static_cast<UINT>(dpi));
    // Zero means failure here, but a metric that is really 0 also goes on to the fallback below.
    if (value > 0) return value;
  }
  // Windows 8.1 tells a per-monitor aware window of a new DPI but has no
  // metric for it: the system DPI's, scaled.
  const int value = GetSystemMetrics(index);
  const int systemDpi = SystemDpi();
  // MulDiv rounds to the nearest: 17 pixels at a system DPI of 96 become 26 at 144 (25.5 before
  // rounding).
  return dpi > 0 && dpi != systemDpi ? MulDiv(value, dpi, systemDpi) : value;
}

bool AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (adjustForDpi != nullptr && dpi > 0) {
    // FALSE means the window has no menu bar; a failure is returned as it is, without trying the
    // older function.
    return adjustForDpi(rect, style, FALSE, exStyle, static_cast<UINT>(dpi)) != FALSE;
  }
  return AdjustWindowRectEx(rect, style, FALSE, exStyle) != FALSE;
}

}  // namespace dormil::shell
