// Stable identifiers of the main window's controls and of the tray menu's
// items, and the window classes and texts by which other programs (the GUI
// tests' probe) find the program's windows. No <windows.h> here.
#pragma once

namespace dormil::ids {

// Controls of Form1, numbered in creation order (= z-order = tab order).
// The layout is made for a window font 13 pixels high ("MS Sans Serif",
// Height -11 at 96 dpi); when the font measures otherwise on the running
// system, every position and size (and the client area, 440 x 300) is
// scaled by measured/13 with MulDiv. Labels size themselves to their text.
// (Debian's Wine 8 has no "MS Sans Serif" and falls back to a font 12
// pixels high; the test build logs the measured height, see test_hooks.h.)
inline constexpr int kLabel1 = 101;
inline constexpr int kLabel2 = 102;
inline constexpr int kLabel3 = 103;
inline constexpr int kLabelEffect1 = 104;
inline constexpr int kLabel4 = 105;
inline constexpr int kLabel6 = 106;
inline constexpr int kLabel7 = 107;
inline constexpr int kLabel8 = 108;
inline constexpr int kStaticText1 = 109;
inline constexpr int kStaticText2 = 110;
inline constexpr int kEdit1 = 111;
inline constexpr int kListView1 = 112;
inline constexpr int kButton1 = 113;
inline constexpr int kButton2 = 114;
inline constexpr int kButton3 = 115;
inline constexpr int kButton4 = 116;
inline constexpr int kRunbtn = 117;
// What an organisation's policy sets: hidden while no policy is set.
inline constexpr int kPolicyNote = 118;
// Below the timeout while it starts no screensaver: hidden while empty.
inline constexpr int kSaverNote = 119;
// What the power plan does to an idle desk, one line at the bottom.
inline constexpr int kPowerLine = 120;

struct ControlName {
  int id;
  const char* name;
};

// Every control, in creation order.
inline constexpr ControlName kControls[] = {
    {kLabel1, "Label1"},
    {kLabel2, "Label2"},
    {kLabel3, "Label3"},
    {kLabelEffect1, "LabelEffect1"},
    {kLabel4, "Label4"},
    {kLabel6, "Label6"},
    {kLabel7, "Label7"},
    {kLabel8, "Label8"},
    {kStaticText1, "StaticText1"},
    {kStaticText2, "StaticText2"},
    {kEdit1, "Edit1"},
    {kListView1, "ListView1"},
    {kButton1, "Button1"},
    {kButton2, "Button2"},
    {kButton3, "Button3"},
    {kButton4, "Button4"},
    {kRunbtn, "runbtn"},
    {kPolicyNote, "PolicyNote"},
    {kSaverNote, "SaverNote"},
    {kPowerLine, "PowerLine"},
};

// Items of PopupMenu1 that carry a command (separators have none).
inline constexpr int kMenuShut1 = 201;
inline constexpr int kMenuClose1 = 202;
inline constexpr int kMenuOpen1 = 203;
inline constexpr int kMenuDisablescreensaver1 = 204;
inline constexpr int kMenuRunScreensaver1 = 205;
inline constexpr int kMenuTavren1 = 206;
// The pause item below Disablescreensaver1: "Res&ume screensaver" while a
// pause runs; otherwise "&Pause screensaver", whose submenu holds the lengths
// of kPauseChoices (screensaver_pause.h) as kMenuPauseFirst + their index.
inline constexpr int kMenuResume = 207;
inline constexpr int kMenuPauseFirst = 210;
// After the lengths and a separator: "&Until…" and "&While a program runs…",
// each opening its dialog.
inline constexpr int kMenuPauseUntil = 220;
inline constexpr int kMenuPauseWhile = 221;

// Window classes and texts.
inline constexpr const char* kAppWindowClass = "DormilApp";  // text: the application title
inline constexpr const char* kFormClass = "TForm1";
inline constexpr const char* kFormCaption = "Dormil";
inline constexpr const char* kTrayWindowClass =
    "DormilTrayIcon";  // hidden, receives the icon's mouse
// The icon's callback message to that window (WM_APP + 1), for icon 1; its
// lParam is the mouse message (WM_LBUTTONDBLCLK: the menu's default, "&Open").
inline constexpr unsigned kTrayCallbackMessage = 0x8000 + 1;
inline constexpr const char* kLabelEffectClass = "DormilLabelEffect";

}  // namespace dormil::ids
