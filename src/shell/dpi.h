// The DPI a window runs at. Per-monitor awareness (the manifest's
// PerMonitorV2) gives each top-level window the DPI of its monitor and tells
// it of a change with WM_DPICHANGED (Windows 8.1 has per-monitor awareness
// v1); the functions that know a window's DPI exist from Windows 10 1607 on and are looked up at
// run time (user32 of Windows 7 has none of them). Before that, every window runs at the system
// DPI.
#pragma once

#include <windows.h>

namespace dormil::shell {

// 0x02E0: declared by <windows.h> for Windows 7 and later only.
constexpr UINT kWmDpiChanged = 0x02E0;
constexpr int kDefaultDpi = 96;

// The system DPI (LOGPIXELSY of the screen), 96 when unknown.
int SystemDpi();
// The DPI of the window (GetDpiForWindow), else the system DPI.
int WindowDpi(HWND window);
// A system metric at a DPI (GetSystemMetricsForDpi), else the system DPI's
// scaled to it.
int SystemMetricForDpi(int index, int dpi);
// AdjustWindowRectExForDpi, else AdjustWindowRectEx (at the system DPI).
bool AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace dormil::shell
