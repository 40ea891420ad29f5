#include "main_form.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "control_ids.h"
#include "dpi.h"
#include "form_handler.h"
#include "test_hooks.h"

namespace dormil::shell {

namespace {

// Note: a label of fixed size whose text wraps, hidden while it is empty.
// Line: a label of fixed size, one line, cut with an ellipsis where too long.
enum class Kind { Label, LabelEffect, StaticText, NumberEdit, ListView, Button, Note, Line };

struct ControlLayout {
  int id;
  Kind kind;
  int left, top, width, height;  // at a text height of 13 pixels
  const char* text;
};

constexpr int kDesignTextHeight = 13;
constexpr int kClientWidth = 440;
constexpr int kClientHeight = 300;
constexpr int kFormLeft = 384;
constexpr int kFormTop = 185;

// Every control, in creation order (= z-order = tab order). A label comes
// directly before the control it names: a screen reader takes the name of an
// edit or a list from the static text before it in z-order (Label1 names
// Edit1, Label8 ListView1).
constexpr ControlLayout kLayout[] = {
    {ids::kLabel2, Kind::Label, 8, 16, 135, 13, "Current screensaver timeout:"},
    {ids::kStaticText1, Kind::StaticText, 152, 16, 57, 17, "N/A"},
    {ids::kLabel3, Kind::Label, 56, 60, 20, 13, "Min."},
    {ids::kLabelEffect1, Kind::LabelEffect, 240, 8, 169, 32, "dormil 1.0.3"},
    {ids::kLabel4, Kind::Label, 240, 40, 188, 13, "by the Dormil developers"},
    {ids::kStaticText2, Kind::StaticText, 8, 96, 201, 17, "Screensaver is: ON"},
    {ids::kLabel6, Kind::Label, 16, 160, 98, 13, "Current screensaver:"},
    {ids::kLabel7, Kind::Label, 120, 160, 17, 13, "n/a"},
    {ids::kLabel1, Kind::Label, 8, 40, 120, 13, "New screensaver timeout"},
    {ids::kEdit1, Kind::NumberEdit, 8, 56, 41, 21, "1"},
    {ids::kLabel8, Kind::Label, 16, 192, 94, 13, "Select screensaver:"},
    // The list's own text is its label's (a list view shows none): its name
    // also where the name is not taken from the label (Wine).
    {ids::kListView1, Kind::ListView, 120, 192, 305, 81, "Select screensaver:"},
    {ids::kButton1, Kind::Button, 88, 56, 41, 21, "S&et"},
    {ids::kButton2, Kind::Button, 8, 128, 201, 21, "&Enable/Disable Screensaver"},
    {ids::kButton3, Kind::Button, 240, 96, 185, 21, "&Lock Screen"},
    {ids::kButton4, Kind::Button, 16, 248, 89, 21, "&Change!"},
    {ids::kRunbtn, Kind::Button, 240, 128, 185, 21, "&Run Screensaver"},
    // Below Label4 and above Button3: two lines of text.
    {ids::kPolicyNote, Kind::Note, 240, 58, 188, 26, ""},
    // Below the timeout's field, above the state.
    {ids::kSaverNote, Kind::Note, 8, 80, 230, 13, ""},
    // Below the list, the window's whole width.
    {ids::kPowerLine, Kind::Line, 8, 280, 424, 13, ""},
};

struct TipText {
  int id;
  const char* tip;
};

constexpr TipText kTips[] = {
    {ids::kButton3, "Run screensaver and lock with password"},
    {ids::kRunbtn, "Run screensaver without locking the screen"},
};
constexpr int kTipInitialDelayMs = 500;
constexpr int kTipAutoPopMs = 2500;

// Which handler each button runs.
constexpr ClickBinding kButtonClicks[] = {
    {ids::kButton1, "Button1Click", &TForm1::Button1Click},
    {ids::kButton2, "Button2Click", &TForm1::Button2Click},
    {ids::kButton3, "Button3Click", &TForm1::Button3Click},
    {ids::kButton4, "StaticText6Click", &TForm1::StaticText6Click},
    {ids::kRunbtn, "runbtnClick", &TForm1::runbtnClick},
};

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_WINDOWEDGE;

const ControlLayout* FindLayout(int id) {
  for (const ControlLayout& entry : kLayout) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

int ControlId(Control control) {
  switch (control) {
    case Control::StaticText1:
      return ids::kStaticText1;
    case Control::StaticText2:
      return ids::kStaticText2;
    case Control::Edit1:
      return ids::kEdit1;
    case Control::Label7:
      return ids::kLabel7;
    case Control::PolicyNote:
      return ids::kPolicyNote;
    case Control::PowerLine:
      return ids::kPowerLine;
    case Control::SaverNote:
      return ids::kSaverNote;
  }
  return 0;
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  const int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

// The accelerator letter of a caption ("&x"; "&&" is a plain "&"), upper
// case, or 0.
char Mnemonic(const char* caption) {
  for (const char* p = caption; *p != '\0'; ++p) {
    if (*p != '&') continue;
    ++p;
    if (*p == '\0') break;
    if (*p == '&') continue;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  return 0;
}

HFONT CreatePixelFont(int height, int weight, DWORD charset, const char* face) {
  return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

void RegisterFormClass(HINSTANCE instance, HICON icon, HICON smallIcon, WNDPROC procedure) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon;  // the application's icon: the window has none of its own
  windowClass.hIconSm = smallIcon;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = ids::kFormClass;
  if (RegisterClassExA(&windowClass) == 0) throw std::runtime_error("cannot register TForm1");
}

}  // namespace

MainForm::MainForm(Application& app, Ports ports)
    : app_(app), ports_(ports), logic_(ports, *this, this, this, this, this) {
  HINSTANCE instance = app_.Instance();
  RegisterFormClass(instance, app_.MainIcon(), app_.SmallIcon(), &WindowBase::WindowProc);
  LabelEffect::RegisterWindowClass(instance);
  TrayIcon::RegisterWindowClass(instance);

  // At the system DPI: the window's own is known once it is there (on the
  // primary monitor, where it opens, the two are the same).
  dpi_ = SystemDpi();
  CreateFonts(dpi_);
  DORMIL_HOOK_LAYOUT(textHeight_);
  const SIZE frame = FrameSize(dpi_);
  // Owned by the application window, so the form has no taskbar button of
  // its own. Created hidden.
  window_ = Create(kFormExStyle, ids::kFormClass, ids::kFormCaption, kFormStyle, kFormLeft,
                   kFormTop, frame.cx, frame.cy, app_.Handle(), nullptr, instance);
  if (window_ == nullptr) {
    TearDown();
    throw std::runtime_error("cannot create the main window");
  }
  DORMIL_HOOK_START_STEP("window");

  try {
    pause_ = std::make_unique<WindowPauseTimer>(window_, logic_, *this);
    watch_ = std::make_unique<StateWatch>(window_, logic_, *this);
    DORMIL_HOOK_START_STEP("watches");
    if (const int windowDpi = WindowDpi(window_); windowDpi != dpi_) {
      dpi_ = windowDpi;
      CreateFonts(dpi_);
      const SIZE size = FrameSize(dpi_);
      SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CreateControls();
    DORMIL_HOOK_START_STEP("controls");
    // With its control there: Windows tells each registration's value at once.
    power_ = std::make_unique<PowerSettingWatch>(window_, logic_, *this);
    CreateTips();
    DORMIL_HOOK_START_STEP("tips");
    tray_ = std::make_unique<TrayPresenter>(app_, window_, logic_, *this, ports_.programs);
    DORMIL_HOOK_START_STEP("tray");
    list_ = std::make_unique<SaverListPresenter>(ports_.files, ports_.programs, logic_, *this,
                                                 window_, ControlHandle(ids::kListView1));
    DORMIL_HOOK_START_STEP("list");
    DORMIL_HOOK_FAIL_POINT("MainForm.loaded");

    // Loading is complete. The tray icon keeps the application from showing
    // its main window (StartMinimized) and hides the taskbar button, then
    // adds its icon (IconVisible) before FormCreate may change it.
    app_.SetShowMainForm(false);
    ShowWindow(app_.Handle(), SW_HIDE);
    tray_->Show();
    DORMIL_HOOK_START_STEP("tray_icon_added");
    app_.onMinimize = [this] { HideMainWindow(); };  // MinimizeToTray
    app_.onEndSession = [this](bool closeApp) { OnEndSession(closeApp); };
  } catch (...) {
    // No destructor runs for an object whose constructor throws: the window
    // must not outlive it with a pointer to it.
    TearDown();
    throw;
  }

  logic_.SetLockWatchTimer(this);
  RunFormHandler(*this, "FormCreate", [this] { logic_.FormCreate(); });
  DORMIL_HOOK_FORMCREATE_END();
}

MainForm::~MainForm() { TearDown(); }

void MainForm::TearDown() noexcept {
  app_.onMinimize = nullptr;
  app_.onEndSession = nullptr;
  // The walks are asked to stop and get a short while to end; one blocked in
  // a read does not keep the program: it ends below without waiting for it.
  const bool walksEnded = list_ == nullptr || list_->EndWalks();
  if (pause_) pause_->Stop();
  if (watch_) watch_->Stop();
  if (power_) power_->End();
  lockWatch_.Stop();
  if (window_ != nullptr && list_) list_->DiscardQueuedResults();
  if (window_ != nullptr) DestroyWindow(window_);  // the controls and the tips go with it
  tray_.reset();                                   // the icon leaves the notification area
  HINSTANCE instance = app_.Instance();
  TrayIcon::UnregisterWindowClass(instance);
  LabelEffect::UnregisterWindowClass(instance);
  UnregisterClassA(ids::kFormClass, instance);
  // A walk still running uses the port, the poster and the walk owner: the
  // process ends here, before any of them goes (the icon and the windows
  // have gone already).
  if (!walksEnded) ExitProcess(0);
}

void MainForm::CreateFonts(int dpi) {
  // "MS Sans Serif", 8 points: Height -11 at 96 pixels per inch.
  UniqueFont font(
      CreatePixelFont(MulDiv(-11, dpi, kDefaultDpi), FW_NORMAL, DEFAULT_CHARSET, "MS Sans Serif"));
  if (!font) throw std::runtime_error("cannot create the window's font");
  WindowDc screen(nullptr);
  {
    SelectObjectGuard select(screen.get(), font.get());
    TEXTMETRICA metrics{};
    if (GetTextMetricsA(screen.get(), &metrics) && metrics.tmHeight > 0) {
      textHeight_ = metrics.tmHeight;
    }
  }
  font_ = std::move(font);
  titleFont_ = CreateTitleFont(screen.get());
}

UniqueFont MainForm::CreateTitleFont(HDC dc) const {
  // The title: "Courier New", bold, 18 points (Height -24 at a text height
  // of 13), scaled with the layout, not with the DPI: the window's font does
  // not grow exactly as the DPI does (a bitmap font has a few sizes), and the
  // title must stay within its label. Where a size's glyphs come out wider
  // than the label, the next smaller size is taken.
  const ControlLayout* title = FindLayout(ids::kLabelEffect1);
  const int width = Scale(title->left + title->width) - Scale(title->left);
  const auto length = static_cast<int>(std::char_traits<char>::length(title->text));
  for (int height = Scale(24);; --height) {
    UniqueFont font(CreatePixelFont(-height, FW_BOLD, ANSI_CHARSET, "Courier New"));
    if (!font) return font;
    SelectObjectGuard select(dc, font.get());
    SIZE extent{};
    if (height <= 8 || !GetTextExtentPoint32A(dc, title->text, length, &extent) ||
        extent.cx <= width) {
      return font;
    }
  }
}

SIZE MainForm::FrameSize(int dpi) const {
  RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectForDpi(&frame, kFormStyle, kFormExStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int MainForm::Scale(int value) const {
  return textHeight_ == kDesignTextHeight ? value : MulDiv(value, textHeight_, kDesignTextHeight);
}

void MainForm::CreateControls() {
  HINSTANCE instance = app_.Instance();
  for (const ControlLayout& entry : kLayout) {
    const RECT bounds{Scale(entry.left), Scale(entry.top), Scale(entry.left + entry.width),
                      Scale(entry.top + entry.height)};
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const auto menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id));
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    HWND control = nullptr;
    switch (entry.kind) {
      case Kind::Label:
        control =
            CreateWindowExA(0, "STATIC", entry.text, kChild | SS_LEFT | SS_NOPREFIX, bounds.left,
                            bounds.top, width, height, window_, menuId, instance, nullptr);
        break;
      case Kind::LabelEffect:
        control = labelEffect1_.Create(window_, entry.id, bounds, entry.text, std::move(titleFont_),
                                       RGB(255, 0, 0));
        break;
      case Kind::StaticText:
        control = CreateWindowExA(0, "STATIC", entry.text,
                                  kChild | SS_CENTER | SS_SUNKEN | SS_NOPREFIX, bounds.left,
                                  bounds.top, width, height, window_, menuId, instance, nullptr);
        break;
      case Kind::NumberEdit:
        control = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", entry.text,
                                  kChild | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, bounds.left,
                                  bounds.top, width, height, window_, menuId, instance, nullptr);
        break;
      case Kind::ListView:
        control = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, entry.text,
                                  kChild | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_EDITLABELS,
                                  bounds.left, bounds.top, width, height, window_, menuId, instance,
                                  nullptr);
        break;
      case Kind::Button:
        control = CreateWindowExA(0, "BUTTON", entry.text, kChild | WS_TABSTOP | BS_PUSHBUTTON,
                                  bounds.left, bounds.top, width, height, window_, menuId, instance,
                                  nullptr);
        break;
      case Kind::Note:
        control = CreateWindowExA(0, "STATIC", entry.text,
                                  (kChild & ~WS_VISIBLE) | SS_LEFT | SS_NOPREFIX, bounds.left,
                                  bounds.top, width, height, window_, menuId, instance, nullptr);
        break;
      case Kind::Line:
        control = CreateWindowExA(0, "STATIC", entry.text,
                                  kChild | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, bounds.left,
                                  bounds.top, width, height, window_, menuId, instance, nullptr);
        break;
    }
    if (control == nullptr) throw std::runtime_error("cannot create a control of the main window");
    if (entry.kind != Kind::LabelEffect) {
      SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    }
    controls_.push_back(control);
    switch (entry.kind) {
      case Kind::Label:
        AutoSizeLabel(control);
        break;
      case Kind::NumberEdit:
        edit1_.Attach(control);
        break;
      case Kind::ListView:
        SaverListPresenter::ApplyTextColor(control);
        break;
      default:
        break;
    }
  }
}

void MainForm::LayOutControls() {
  for (std::size_t i = 0; i < std::size(kLayout) && i < controls_.size(); ++i) {
    const ControlLayout& entry = kLayout[i];
    HWND control = controls_[i];
    const int left = Scale(entry.left);
    const int top = Scale(entry.top);
    SetWindowPos(control, nullptr, left, top, Scale(entry.left + entry.width) - left,
                 Scale(entry.top + entry.height) - top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (entry.kind == Kind::LabelEffect) {
      if (titleFont_) labelEffect1_.SetFont(std::move(titleFont_));
    } else {
      SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    }
    if (entry.kind == Kind::Label) AutoSizeLabel(control);
  }
}

void MainForm::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0) return;
  dpi_ = dpi;
  // The old font stays alive until every control has the new one, and stays
  // the window's where no new one can be made.
  UniqueFont oldFont = std::move(font_);
  try {
    CreateFonts(dpi_);
  } catch (...) {
    font_ = std::move(oldFont);
    throw;
  }
  LayOutControls();
  oldFont.reset();
  // The suggested position keeps the window on the monitor whose DPI it
  // now has; the size is the layout's own (the text height does not grow
  // exactly as the DPI does), so the client area is what the rule gives.
  const SIZE size = FrameSize(dpi_);
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame as it came out: where its borders and caption are not those
  // of the new DPI yet, the difference goes to the frame, not the client.
  RECT client{};
  GetClientRect(window_, &client);
  const int dx = Scale(kClientWidth) - client.right;
  const int dy = Scale(kClientHeight) - client.bottom;
  if (dx != 0 || dy != 0) {
    SetWindowPos(window_, nullptr, 0, 0, size.cx + dx, size.cy + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LoadWindowIcons();
  InvalidateRect(window_, nullptr, TRUE);
}

void MainForm::LoadWindowIcons() {
  // The class holds the icons at the system DPI; the window takes its own
  // at its DPI.
  HINSTANCE instance = app_.Instance();
  const int bigSize = SystemMetricForDpi(SM_CXICON, dpi_);
  const int smallSize = SystemMetricForDpi(SM_CXSMICON, dpi_);
  UniqueIcon bigIcon(static_cast<HICON>(
      LoadImageA(instance, "MAINICON", IMAGE_ICON, bigSize, bigSize, LR_DEFAULTCOLOR)));
  UniqueIcon smallIcon(static_cast<HICON>(
      LoadImageA(instance, "MAINICON", IMAGE_ICON, smallSize, smallSize, LR_DEFAULTCOLOR)));
  if (!bigIcon || !smallIcon) return;
  SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
  SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));
  bigIcon_ = std::move(bigIcon);  // the previous ones go once the window no longer holds them
  smallIcon_ = std::move(smallIcon);
}

void MainForm::CreateTips() {
  HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, app_.Instance(),
                              nullptr);  // owned: destroyed with the form
  if (tips == nullptr) return;
  for (const TipText& entry : kTips) {
    std::string text = entry.tip;
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(ControlHandle(entry.id));
    tool.lpszText = text.data();
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  }
  SendMessageA(tips, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(kTipInitialDelayMs, 0));
  SendMessageA(tips, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(kTipAutoPopMs, 0));
}

HWND MainForm::ControlHandle(int id) const {
  for (std::size_t i = 0; i < std::size(kLayout); ++i) {
    if (kLayout[i].id == id && i < controls_.size()) return controls_[i];
  }
  return nullptr;
}

bool MainForm::IsLabel(HWND control) const {
  const ControlLayout* entry = FindLayout(GetDlgCtrlID(control));
  return entry != nullptr && GetParent(control) == window_ && entry->kind == Kind::Label;
}

bool MainForm::IsButton(HWND control) const {
  const ControlLayout* entry = FindLayout(GetDlgCtrlID(control));
  return entry != nullptr && GetParent(control) == window_ && entry->kind == Kind::Button;
}

void MainForm::AutoSizeLabel(HWND label) {
  std::string text = WindowText(label);
  if (text.empty()) text.push_back(' ');  // an empty label keeps the height of a line
  WindowDc dc(label);
  SelectObjectGuard select(dc.get(), font_.get());
  RECT extent{0, 0, 0, 0};
  DrawTextA(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
  SetWindowPos(label, nullptr, 0, 0, extent.right - extent.left, extent.bottom - extent.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(label, nullptr, TRUE);
}

// FormView ---------------------------------------------------------------

std::string MainForm::GetText(Control control) {
  return WindowText(ControlHandle(ControlId(control)));
}

void MainForm::SetText(Control control, const std::string& text) {
  HWND window = ControlHandle(ControlId(control));
  SetWindowTextA(window, text.c_str());
  if (IsLabel(window)) AutoSizeLabel(window);
  const ControlLayout* entry = FindLayout(ControlId(control));
  if (entry != nullptr && entry->kind == Kind::Note) {
    ShowWindow(window, text.empty() ? SW_HIDE : SW_SHOWNA);
  }
}

void MainForm::EnableControl(int id, bool enabled) {
  HWND control = ControlHandle(id);
  if (control == nullptr || (IsWindowEnabled(control) != FALSE) == enabled) return;
  // A control that loses the focus by being greyed hands it on.
  if (!enabled && GetFocus() == control) MoveFocus(true);
  EnableWindow(control, enabled ? TRUE : FALSE);
}

void MainForm::EnableCommand(Command command, bool enabled) {
  switch (command) {
    case Command::SetTimeout:
      EnableControl(ids::kEdit1, enabled);
      EnableControl(ids::kButton1, enabled);
      break;
    case Command::Toggle:
      EnableControl(ids::kButton2, enabled);
      if (tray_) tray_->EnableCommand(ids::kMenuDisablescreensaver1, enabled);
      break;
    case Command::Run:
      EnableControl(ids::kRunbtn, enabled);
      if (tray_) tray_->EnableCommand(ids::kMenuRunScreensaver1, enabled);
      break;
    case Command::Change:
      EnableControl(ids::kButton4, enabled);
      break;
  }
}

void MainForm::RunProgramEnd() {
  RunFormHandler(*this, "OnProgramEnd", [this] { logic_.OnProgramEnd(); });
}

void MainForm::OnEndSession(bool closeApp) {
  if (closeApp) {
    // An installer's Restart Manager closes the program: it ends as "E&xit"
    // ends it, and may be started again afterwards (RegisterApplicationRestart).
    RunClose1Click();
  } else {
    // The session ends, and the process with it, whatever it does now.
    tray_->Hide();
  }
  RunProgramEnd();
}

void MainForm::ShowMainWindow() {
  DORMIL_HOOK_SPAN_BEGIN(showStart);
  // The taskbar button comes back. The window below is the one activated: an
  // activation of the application window first would be a second one.
  ShowWindow(app_.Handle(), IsIconic(app_.Handle()) ? SW_RESTORE : SW_SHOWNA);
  DORMIL_HOOK_SPAN_END("ShowWindow(application)", showStart);
  if (!IsWindowVisible(window_)) {
    DORMIL_HOOK_SPAN_BEGIN(formShowStart);
    // FormShow runs before the window appears. The window is then shown and
    // activated without erasing it and its controls at once: they paint from
    // WM_PAINT, one window at a time, so that the opening does not hold the
    // window thread for the whole repaint.
    RunFormHandler(*this, "FormShow", [this] { logic_.FormShow(); });
    opening_ = true;
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_DEFERERASE);
    opening_ = false;
    DORMIL_HOOK_SPAN_END("ShowWindow(form)", formShowStart);
    SetForegroundWindow(window_);
    // Already active while hidden (after the tray menu), the window gets no
    // new activation: the control gets its focus back here.
    if (GetActiveWindow() == window_ && TopLevelChild(GetFocus()) == nullptr) RestoreFocus();
  }
}

void MainForm::HideMainWindow() {
  RememberFocus();
  ShowWindow(app_.Handle(), SW_HIDE);
  ShowWindow(window_, SW_HIDE);
  // A hidden window that stays active keeps the focus itself.
  if (GetFocus() != nullptr && TopLevelChild(GetFocus()) != nullptr) SetFocus(window_);
}

void MainForm::RememberFocus() {
  HWND focus = TopLevelChild(GetFocus());
  if (focus != nullptr) lastFocus_ = focus;
}

void MainForm::RestoreFocus() {
  if (lastFocus_ != nullptr && IsWindow(lastFocus_)) {
    SetFocus(lastFocus_);
  } else {
    // First activation: the first control that can take the focus.
    lastFocus_ = nullptr;
    MoveFocus(true);
  }
}

void MainForm::Terminate() { app_.Terminate(); }

void MainForm::ShowMessage(const std::string& text) { app_.ShowMessage(text); }

void MainForm::ShowErrorBox(const std::string& text) { app_.ShowErrorBox(text); }

// Events -----------------------------------------------------------------

void MainForm::ClickButton(int id) {
  for (const ClickBinding& binding : kButtonClicks) {
    if (binding.id == id) {
      RunFormHandler(*this, binding.name, [this, &binding] { (logic_.*binding.handler)(); });
      return;
    }
  }
}

void MainForm::Close() {
  CloseAction action = CloseAction::Hide;
  RunFormHandler(*this, "FormClose", [this, &action] { logic_.FormClose(action); });
  // Closing the main window with any action but none ends the application.
  if (action != CloseAction::None) app_.Terminate();
}

// Keyboard ---------------------------------------------------------------

bool MainForm::PreTranslateMessage(const MSG& msg) {
  if (window_ == nullptr || (msg.hwnd != window_ && !IsChild(window_, msg.hwnd))) return false;
  // Keys for the hidden window reach neither a handler nor a control.
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && !IsWindowVisible(window_)) {
    return true;
  }
  switch (msg.message) {
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      // Key preview: the form's key-up hook sees every release first.
      auto key = static_cast<std::uint16_t>(msg.wParam);
      ShiftState shift;
      shift.shift = GetKeyState(VK_SHIFT) < 0;
      shift.ctrl = GetKeyState(VK_CONTROL) < 0;
      shift.alt = (static_cast<std::uintptr_t>(msg.lParam) & (1u << 29)) != 0;
      RunFormHandler(*this, "FormKeyUp", [this, &key, shift] { logic_.FormKeyUp(key, shift); });
      return key == 0;
    }
    case WM_KEYDOWN:
      if (msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
        MoveFocus(GetKeyState(VK_SHIFT) >= 0);
        return true;
      }
      if (list_ && list_->OnKeyDown(msg)) return true;
      if (msg.wParam == VK_RETURN && IsButton(msg.hwnd)) {
        ClickButton(GetDlgCtrlID(msg.hwnd));
        return true;
      }
      return false;
    case WM_CHAR:
      // A focused button takes no characters: its letter alone acts as the
      // accelerator.
      return IsButton(msg.hwnd) && std::isalnum(static_cast<unsigned char>(msg.wParam)) &&
             ClickMnemonic(static_cast<char>(msg.wParam));
    case WM_SYSCHAR: {
      const auto letter = static_cast<char>(msg.wParam);
      // The key-up hook alone answers these: no click, no beep, no menu.
      if (KeyUpHookOwnsAltLetter(letter)) return true;
      return ClickMnemonic(letter);
    }
    default:
      return false;
  }
}

bool MainForm::ClickMnemonic(char letter) {
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (wanted == 0) return false;
  for (std::size_t i = 0; i < std::size(kLayout) && i < controls_.size(); ++i) {
    const ControlLayout& entry = kLayout[i];
    if (entry.kind != Kind::Button || Mnemonic(entry.text) != wanted) continue;
    HWND control = controls_[i];
    if (!IsWindowVisible(control) || !IsWindowEnabled(control)) continue;  // cannot take focus
    ClickButton(entry.id);
    return true;
  }
  return false;
}

HWND MainForm::TopLevelChild(HWND window) const {
  while (window != nullptr && GetParent(window) != window_) window = GetParent(window);
  return window;
}

void MainForm::FocusControl(HWND control, bool selectAll) {
  SetFocus(control);
  if (selectAll && control == ControlHandle(ids::kEdit1)) SendMessageA(control, EM_SETSEL, 0, -1);
}

void MainForm::MoveFocus(bool forward) {
  std::vector<HWND> stops;
  for (HWND control : controls_) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
    if ((style & WS_TABSTOP) && IsWindowVisible(control) && IsWindowEnabled(control)) {
      stops.push_back(control);
    }
  }
  if (stops.empty()) return;
  const HWND current = TopLevelChild(GetFocus());
  const auto found = std::find(stops.begin(), stops.end(), current);
  std::size_t next = 0;
  if (found == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    const auto index = static_cast<std::size_t>(found - stops.begin());
    next = forward ? (index + 1) % stops.size() : (index + stops.size() - 1) % stops.size();
  }
  FocusControl(stops[next], true);
}

// Window procedure -------------------------------------------------------

// Messages reach HandleMessage through WindowBase::WindowProc, which binds the
// window, checks the object is alive (DORMIL_HOOK_ALIVE,
// DORMIL_HOOK_DEAD_FORM_MESSAGE), and shows the error box for a handler that
// throws.
LRESULT MainForm::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Before CreateWindowExA has returned, the window is not ours yet.
  if (window != window_) return DefWindowProcA(window, message, wParam, lParam);
  if (LRESULT answer = 0; DORMIL_HOOK_REPORT(
          message, wParam, [this] { return list_ ? list_->WalkThreads() : std::size_t{0}; },
          answer)) {
    return answer;
  }
  if (DORMIL_HOOK_SET_SYS_COLOR(message, wParam, lParam)) return 0;
  // The list's messages (its menu, tips, in-place edit and walks' results)
  // and the pause's (its timer, wake-ups and clock changes) go to their units.
  if (LRESULT answer = 0; list_ && list_->OnMessage(message, wParam, lParam, &answer)) {
    return answer;
  }
  // The power line's events before the pause's, which answers every other
  // WM_POWERBROADCAST.
  if (LRESULT answer = 0; power_ && power_->OnMessage(message, wParam, &answer)) return answer;
  if (LRESULT answer = 0; pause_ && pause_->OnMessage(message, wParam, &answer)) return answer;
  if (LRESULT answer = 0; watch_ && watch_->OnMessage(message, wParam, lParam, &answer)) {
    return answer;
  }
  switch (message) {
    case WM_COMMAND:
      if (lParam != 0 && HIWORD(wParam) == BN_CLICKED && IsButton(reinterpret_cast<HWND>(lParam))) {
        ClickButton(LOWORD(wParam));
        return 0;
      }
      // The tray menus return their choice (TPM_RETURNCMD) and run it
      // themselves: a menu's WM_COMMAND here comes from another program, and
      // runs nothing.
      break;
    case WM_TIMER:
      if (lockWatch_.Fired(wParam)) {
        RunFormHandler(*this, "OnLockWatchTimer", [this] { logic_.OnLockWatchTimer(); });
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SHOWWINDOW:
      // Hidden to shown: FormShow runs before the window appears (when
      // ShowMainWindow shows it, it has run FormShow itself).
      if (wParam != 0 && lParam == 0 && !opening_) {
        RunFormHandler(*this, "FormShow", [this] { logic_.FormShow(); });
      }
      break;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        if (app_.onMinimize) app_.onMinimize();  // the application is minimised
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        RememberFocus();
      } else if (HIWORD(wParam) == 0) {
        // The tray menu makes the hidden window the foreground window: while
        // hidden it keeps the focus itself, so that no control takes keys.
        if (IsWindowVisible(window_)) {
          RestoreFocus();
        } else {
          SetFocus(window_);
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (IsWindowVisible(window_) && lastFocus_ != nullptr && IsWindow(lastFocus_)) {
        SetFocus(lastFocus_);
      }
      return 0;
    case kWmDpiChanged:
      // wParam: the new DPI (x and y the same); lParam: the suggested window
      // rectangle.
      if (lParam != 0) OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SYSCOLORCHANGE:
      // High contrast or another theme: the list's text colour is read
      // again, and the controls learn of the change too.
      SaverListPresenter::ApplyTextColor(ControlHandle(ids::kListView1));
      for (HWND control : controls_) SendMessageA(control, WM_SYSCOLORCHANGE, wParam, lParam);
      InvalidateRect(window_, nullptr, TRUE);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window_, message, wParam, lParam);
}

}  // namespace dormil::shell
