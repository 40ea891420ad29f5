// dormil_probe: looks at and drives another program's windows from outside, for the GUI
// scenarios run under Wine. Every command prints plain lines for shell scripts and ends with a
// status that says what it saw:
//   0  found / done (the lines printed are its value)
//   1  absent: the thing asked for is not there (or a wait for it timed out), for certain
//   2  bad usage
//   3  could not tell: a read the answer depends on failed (a window that did not answer
//      WM_GETTEXT in time, a list that could not be read); never counted as absent
//
//   serve                          stays running and answers requests from stdin, one a line:
//                                  "ID<TAB>COMMAND<TAB>ARG<TAB>...". The answer is the
//                                  command's lines, then "<<end>> ID STATUS REASON" (REASON:
//                                  what could not be read, for status 3)
//   windows [filters]              top-level windows: hwnd class text rect visible style exstyle
//                                  owner pid (tab-separated; rect is left,top,right,bottom)
//   find [filters] [--timeout MS]  the first matching top-level window's hwnd, waiting up to MS
//   gone HWND [--timeout MS]       waits until the window no longer exists or is hidden
//   info HWND                      key=value lines: class, text, rect, client, visible, minbox ...
//   children HWND                  direct children: hwnd class id text x,y,w,h style exstyle
//                                  tabstop visible (position relative to the parent's client area)
//   child HWND ID                  the hwnd of the direct child with that control id
//   text HWND                      the window text
//   gui HWND                       key=value lines of GetGUIThreadInfo for the window's thread
//                                  (could not tell when the thread does not answer WM_NULL)
//   lv HWND                        list-view items: index, selected (0/1), caption
//   lvrect HWND INDEX              screen rect (left,top,right,bottom) of an item's label
//   tooltools HWND                 a tooltip control's tools: a window's handle, or "rect HWND
//                                  L,T,R,B" (screen) for a rectangle of a window, a tool a line
//   msgbox [--pid P] [--timeout MS] the first visible message box: hwnd, caption, rect, screen
//                                  size, text, icon, buttons (key=value lines)
//   press HWND TEXT                clicks the dialog's button whose text (without "&") is TEXT
//   show HWND CMD                  ShowWindow(HWND, CMD)
//   post HWND MSG WPARAM LPARAM    PostMessageA
//   post-named HWND NAME WPARAM LPARAM   PostMessageA of the registered message NAME
//   copydata HWND TAG HEX SENDER   sends WM_COPYDATA: dwData TAG, the bytes HEX (two hex digits
//                                  a byte, "-" for none), wParam a message-only window of the
//                                  probe (SENDER "self") or 0 ("none"); prints the answer in
//                                  hex; 3 (could not tell) and "no answer" when none came in 10 s
//   spi get-active|get-timeout     prints the value
//   spi set-active N|set-timeout N sets it (fWinIni 0)
//   reg get NAME                   HKCU\Control Panel\Desktop value: "REG_SZ<TAB>data",
//                                  "REG_DWORD<TAB>n", "type N", or "missing" with status 1
//   reg get-wide NAME              the same value read with RegQueryValueExW, a string's data
//                                  printed in UTF-8: "REG_SZ<TAB>data", "type N", or "missing"
//                                  with status 1
//   reg set-sz NAME DATA | set-dword NAME N | del NAME
//   font FACE HEIGHT WEIGHT TEXT   height=tmHeight and width=extent of TEXT in that font
//   tray-delete HWND ID            takes the icon (HWND, ID) out of the notification area
//   broadcast NAME                 sends the registered message NAME to every top-level window
//   clip TEXT                      puts TEXT on the clipboard
//   paste HWND START END TEXT      puts TEXT on the clipboard, selects START..END in the edit
//                                  HWND (END -1: to the end) and sends it WM_PASTE
//   walk PATTERN                   the screensaver list of the reference walk (two searches per
//                                  directory) over PATTERN, one path a line, in its order
//   ping HWND MS                   sends WM_NULL and prints how many ms the answer took; 3
//                                  (could not tell) and "no answer" when none came within MS
//   roundtrip EDIT MS              a posted round trip through the queue of an edit control's
//                                  thread: EM_SETMODIFY posted and read back (EM_GETMODIFY),
//                                  twice, the flag back as it was; 3 when not done within MS
//   syscolor get INDEX | set INDEX RRGGBB   GetSysColor / SetSysColors (which tells every
//                                  top-level window WM_SYSCOLORCHANGE); colours as RRGGBB hex
//   lvcolors HWND                  text=RRGGBB and bk=RRGGBB of a list view (LVM_GET*COLOR)
//   exists HWND                    exit status 0 when the window exists
//   clipfile FILE                  puts the text of FILE on the clipboard (texts longer than a
//                                  command line)
//   pastefile HWND START END FILE  as paste, with the text of FILE
//   settextfile HWND FILE          WM_SETTEXT of the text of FILE
//   window SECONDS                 shows a plain window at 100,100 (300 x 200) that takes clicks
//                                  and keys for SECONDS: what any program with a window does
//   box TEXT                       shows an error message box (MessageBoxA, MB_ICONERROR) with
//                                  TEXT until its OK is pressed: what any program's box does
//   soak FORM TRAY CYCLES EVERY [SECONDS]
//                                  drives CYCLES cycles of the program's commands by the messages
//                                  Windows delivers for them (see CmdSoak) and asks the test
//                                  build for its resource figures ("DormilTestReport", as
//                                  report-idle does) before the first cycle and after every
//                                  EVERY cycles; prints one line
//                                  per cycle and "done"; exit 1 when the program stops answering
//                                  or shows a message box, or when SECONDS have passed (after a
//                                  last report)
//   report-idle FORM SECONDS       asks the test build for its resource figures once no walk
//                                  thread exists ("DormilTestReport" with wParam 1), again every
//                                  20 ms until it wrote them; exit 1 when a walk thread still
//                                  existed after SECONDS, 2 when the program did not answer
//   procs NAME                     running processes whose executable file is NAME (case
//                                  ignored): one pid a line; 1 when none runs
//   hung SECONDS                   the self-test's windows (a window with a text and a list, a
//                                  tooltip control, a dialog), whose thread then stops answering
//                                  for SECONDS; prints their handles, then "ready"
//
// Per-monitor DPI and accessibility (these read and send as a per-monitor aware program, so
// that no coordinate is scaled for the probe):
//   layout HWND                    dpi=N (GetDpiForWindow) and client=WxH, then the direct
//                                  children: id class x,y,w,h text (client coordinates)
//   dpichanged HWND DPI L T R B    sends WM_DPICHANGED (wParam DPI in both words, lParam a RECT
//                                  in the window's process holding L,T,R,B)
//   accname HWND                   name=, role= and value= of the window's client object as a
//                                  screen reader reads it (AccessibleObjectFromWindow); exit 3
//                                  when no object could be had
//
// Filters: --class C, --text T, --pid P, --visible.  Numbers accept 0x prefixes.
#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery.h"
#include "win32_file_system.h"

// probe_lock_checks.cpp: -1 when the command is none of its own.
int RunLockChecks(int argc, char** argv);

namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";

// Owns a kernel HANDLE.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Owns an opened registry key.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Memory allocated inside another process.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, SIZE_T size)
      : process_(process),
        p_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  ~RemoteMemory() {
    if (p_ != nullptr) VirtualFreeEx(process_, p_, 0, MEM_RELEASE);
  }
  void* get() const { return p_; }
  char* bytes() const { return static_cast<char*>(p_); }

 private:
  HANDLE process_;
  void* p_;
};

unsigned long long ParseNumber(const char* s) { return std::strtoull(s, nullptr, 0); }

HWND ParseHwnd(const char* s) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(ParseNumber(s)));
}

std::string Hex(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(p)));
  return buf;
}

std::string Hex(unsigned long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", v);
  return buf;
}

std::string ClassOf(HWND h) {
  char buf[256] = {};
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

constexpr int kFound = 0;
constexpr int kAbsent = 1;
constexpr int kUsage = 2;
constexpr int kCannotTell = 3;

// What the current command could not read (empty: everything it needed was read).
std::string g_unread;

void Unread(const std::string& what) {
  if (g_unread.empty()) g_unread = what;
}

// DORMIL_PROBE_FAIL_READS=gui,procs,reg,spi (any of them, comma-separated): the probe's own
// self-test makes those reads of the system fail, to show that each verb then says "could not
// tell". Never set in a scenario.
bool ReadFails(const char* what) {
  const char* list = std::getenv("DORMIL_PROBE_FAIL_READS");
  if (list == nullptr) return false;
  const std::string all = std::string(",") + list + ",";
  return all.find(std::string(",") + what + ",") != std::string::npos;
}

// A message sent with a deadline; a window that does not answer in time is noted as unread.
bool Ask(HWND h, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result, const char* what,
         UINT timeoutMs = 2000) {
  // The wide-character call: Wine 8's ANSI SendMessageTimeoutA of WM_GETTEXTLENGTH waits for a
  // window that does not answer until it answers again, past the deadline. No message asked here
  // carries a text that the call would convert.
  SetLastError(0);
  if (SendMessageTimeoutW(h, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, result) != 0) {
    return true;
  }
  // Wine 8 returns 0 with no error for an answer of 0 to some messages (WM_GETICON): a failed call
  // sets an error (ERROR_TIMEOUT, or an invalid window).
  const DWORD error = GetLastError();
  if (error == 0) return true;
  Unread(std::string(what) + " of " + Hex(h) + " got no answer (error " + std::to_string(error) +
         ")");
  return false;
}

// WM_GETTEXT works across processes for every window kind. A window that does not answer gives
// no text, and the command's answer becomes "could not tell".
std::optional<std::string> TryTextOf(HWND h) {
  DWORD_PTR len = 0;
  if (!Ask(h, WM_GETTEXTLENGTH, 0, 0, &len, "WM_GETTEXTLENGTH")) return std::nullopt;
  std::wstring wide(len + 1, L'\0');
  DWORD_PTR got = 0;
  if (!Ask(h, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(wide.data()), &got, "WM_GETTEXT")) {
    return std::nullopt;
  }
  wide.resize(got);
  if (wide.empty()) return std::string();
  // In the ANSI code page, as the scripts compare it (WM_GETTEXT with the A call gave the same).
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

std::string TextOf(HWND h) { return TryTextOf(h).value_or("?"); }

DWORD PidOf(HWND h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  return pid;
}

struct Filter {
  std::optional<std::string> cls;
  std::optional<std::string> text;
  std::optional<DWORD> pid;
  bool visible_only = false;
  long timeout_ms = 0;

  bool Matches(HWND h) const {
    if (visible_only && !IsWindowVisible(h)) return false;
    if (pid && PidOf(h) != *pid) return false;
    if (cls && ClassOf(h) != *cls) return false;
    if (text) {
      auto t = TryTextOf(h);
      if (!t || *t != *text) return false;
    }
    return true;
  }
};

// Parses the filter options from argv[first..]; returns false on an unknown option.
bool ParseFilter(int argc, char** argv, int first, Filter& f) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--visible") {
      f.visible_only = true;
    } else if (a == "--class" && has_value) {
      f.cls = argv[++i];
    } else if (a == "--text" && has_value) {
      f.text = argv[++i];
    } else if (a == "--pid" && has_value) {
      f.pid = static_cast<DWORD>(ParseNumber(argv[++i]));
    } else if (a == "--timeout" && has_value) {
      f.timeout_ms = static_cast<long>(ParseNumber(argv[++i]));
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> all;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::vector<HWND> DirectChildren(HWND parent) {
  std::vector<HWND> kids;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    kids.push_back(c);
  }
  return kids;
}

// Polls `probe` every 50 ms until it gives a value or `timeout_ms` has passed.
template <typename F>
auto Poll(long timeout_ms, F probe) -> decltype(probe()) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    g_unread.clear();
    auto r = probe();
    if (r || std::chrono::steady_clock::now() >= deadline) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string RectText(const RECT& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return buf;
}

int CmdWindows(int argc, char** argv) {
  Filter f;
  if (!ParseFilter(argc, argv, 2, f)) return 2;
  for (HWND h : TopLevelWindows()) {
    if (!f.Matches(h)) continue;
    RECT r{};
    GetWindowRect(h, &r);
    std::printf("%s\t%s\t%s\t%s\t%d\t%s\t%s\t%s\t%lu\n", Hex(h).c_str(), ClassOf(h).c_str(),
                TextOf(h).c_str(), RectText(r).c_str(), IsWindowVisible(h) ? 1 : 0,
                Hex(static_cast<unsigned long long>(GetWindowLongPtrA(h, GWL_STYLE))).c_str(),
                Hex(static_cast<unsigned long long>(GetWindowLongPtrA(h, GWL_EXSTYLE))).c_str(),
                Hex(GetWindow(h, GW_OWNER)).c_str(), PidOf(h));
  }
  return 0;
}

int CmdFind(int argc, char** argv) {
  Filter f;
  if (!ParseFilter(argc, argv, 2, f)) return 2;
  HWND found = Poll(f.timeout_ms, [&]() -> HWND {
    for (HWND h : TopLevelWindows()) {
      if (f.Matches(h)) return h;
    }
    return nullptr;
  });
  if (found == nullptr) return 1;
  std::printf("%s\n", Hex(found).c_str());
  return 0;
}

int CmdGone(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND h = ParseHwnd(argv[2]);
  Filter f;
  if (!ParseFilter(argc, argv, 3, f)) return 2;
  bool gone = Poll(f.timeout_ms, [&] { return !IsWindow(h) || !IsWindowVisible(h); });
  return gone ? 0 : 1;
}

int CmdInfo(HWND h) {
  if (!IsWindow(h)) return 1;
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  LONG_PTR ex = GetWindowLongPtrA(h, GWL_EXSTYLE);
  RECT r{};
  RECT c{};
  GetWindowRect(h, &r);
  GetClientRect(h, &c);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  auto flag = [&](LONG_PTR bits) { return (style & bits) == bits ? 1 : 0; };
  std::printf("class=%s\n", ClassOf(h).c_str());
  std::printf("text=%s\n", TextOf(h).c_str());
  std::printf("rect=%s\n", RectText(r).c_str());
  std::printf("client=%ldx%ld\n", c.right - c.left, c.bottom - c.top);
  std::printf("client_origin=%ld,%ld\n", origin.x, origin.y);
  std::printf("visible=%d\n", IsWindowVisible(h) ? 1 : 0);
  std::printf("enabled=%d\n", IsWindowEnabled(h) ? 1 : 0);
  std::printf("iconic=%d\n", IsIconic(h) ? 1 : 0);
  std::printf("caption=%d\n", flag(WS_CAPTION));
  std::printf("sysmenu=%d\n", flag(WS_SYSMENU));
  std::printf("minbox=%d\n", flag(WS_MINIMIZEBOX));
  std::printf("maxbox=%d\n", flag(WS_MAXIMIZEBOX));
  std::printf("sizing=%d\n", flag(WS_THICKFRAME));
  std::printf("border=%d\n", flag(WS_BORDER));
  std::printf("style=%s\n", Hex(static_cast<unsigned long long>(style)).c_str());
  std::printf("exstyle=%s\n", Hex(static_cast<unsigned long long>(ex)).c_str());
  std::printf("owner=%s\n", Hex(GetWindow(h, GW_OWNER)).c_str());
  std::printf("parent=%s\n", Hex(GetAncestor(h, GA_PARENT)).c_str());
  std::printf("pid=%lu\n", PidOf(h));
  return 0;
}

int CmdChildren(HWND parent) {
  if (!IsWindow(parent)) return 1;
  for (HWND c : DirectChildren(parent)) {
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    LONG_PTR style = GetWindowLongPtrA(c, GWL_STYLE);
    LONG_PTR ex = GetWindowLongPtrA(c, GWL_EXSTYLE);
    std::printf("%s\t%s\t%d\t%s\t%ld,%ld,%ld,%ld\t%s\t%s\t%d\t%d\n", Hex(c).c_str(),
                ClassOf(c).c_str(), GetDlgCtrlID(c), TextOf(c).c_str(), r.left, r.top,
                r.right - r.left, r.bottom - r.top,
                Hex(static_cast<unsigned long long>(style)).c_str(),
                Hex(static_cast<unsigned long long>(ex)).c_str(), (style & WS_TABSTOP) ? 1 : 0,
                IsWindowVisible(c) ? 1 : 0);
  }
  return 0;
}

int CmdChild(HWND parent, int id) {
  for (HWND c : DirectChildren(parent)) {
    if (GetDlgCtrlID(c) == id) {
      std::printf("%s\n", Hex(c).c_str());
      return 0;
    }
  }
  return 1;
}

// The focus and the active window of the window's thread. A thread that does not answer a sent
// message may have input it has not handled yet, which could still move its focus: its state is
// "could not tell", as is a failed GetGUIThreadInfo.
int CmdGui(HWND h) {
  if (!IsWindow(h)) return kAbsent;
  DWORD_PTR answer = 0;
  if (!Ask(h, WM_NULL, 0, 0, &answer, "WM_NULL (is the thread pumping?)")) return kCannotTell;
  GUITHREADINFO gi{};
  gi.cbSize = sizeof gi;
  if (ReadFails("gui") || !GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &gi)) {
    Unread("GetGUIThreadInfo failed");
    return kCannotTell;
  }
  std::printf("active=%s\n", Hex(gi.hwndActive).c_str());
  std::printf("focus=%s\n", Hex(gi.hwndFocus).c_str());
  std::printf("capture=%s\n", Hex(gi.hwndCapture).c_str());
  std::printf("menuowner=%s\n", Hex(gi.hwndMenuOwner).c_str());
  std::printf("inmenumode=%d\n", (gi.flags & GUI_INMENUMODE) ? 1 : 0);
  std::printf("popupmenumode=%d\n", (gi.flags & GUI_POPUPMENUMODE) ? 1 : 0);
  std::printf("foreground=%s\n", Hex(GetForegroundWindow()).c_str());
  return 0;
}

std::optional<Handle> OpenOwner(HWND h) {
  HANDLE p =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, PidOf(h));
  if (p == nullptr) return std::nullopt;
  return std::optional<Handle>(std::in_place, p);
}

// Reads the list view's items through a buffer inside the list's own process.
int CmdListView(HWND lv) {
  if (!IsWindow(lv)) return kAbsent;
  auto process = OpenOwner(lv);
  if (!process) return Unread("the list's process cannot be opened"), kCannotTell;
  constexpr SIZE_T kTextSize = 65536;  // captions of thousands of characters too
  RemoteMemory remote(process->get(), sizeof(LVITEMA) + kTextSize);
  if (remote.get() == nullptr) return Unread("no memory in the list's process"), kCannotTell;
  char* remote_text = remote.bytes() + sizeof(LVITEMA);
  DWORD_PTR count = 0;
  if (!Ask(lv, LVM_GETITEMCOUNT, 0, 0, &count, "LVM_GETITEMCOUNT")) return kCannotTell;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = remote_text;
    item.cchTextMax = static_cast<int>(kTextSize);
    SIZE_T done = 0;
    if (!WriteProcessMemory(process->get(), remote.get(), &item, sizeof item, &done)) {
      return Unread("cannot write into the list's process"), kCannotTell;
    }
    DWORD_PTR got = 0;
    if (!Ask(lv, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.get()),
             &got, "LVM_GETITEMTEXTA")) {
      return kCannotTell;
    }
    std::vector<char> text(kTextSize, '\0');
    if (!ReadProcessMemory(process->get(), remote_text, text.data(), kTextSize - 1, &done)) {
      return Unread("cannot read the list's process"), kCannotTell;
    }
    DWORD_PTR state = 0;
    if (!Ask(lv, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED | LVIS_FOCUSED, &state,
             "LVM_GETITEMSTATE")) {
      return kCannotTell;
    }
    std::printf("%d\t%d\t%s\n", i, (state & LVIS_SELECTED) ? 1 : 0, text.data());
  }
  return kFound;
}

int CmdListViewRect(HWND lv, int index) {
  if (!IsWindow(lv)) return kAbsent;
  auto process = OpenOwner(lv);
  if (!process) return Unread("the list's process cannot be opened"), kCannotTell;
  RemoteMemory remote(process->get(), sizeof(RECT));
  if (remote.get() == nullptr) return Unread("no memory in the list's process"), kCannotTell;
  RECT r{};
  r.left = LVIR_LABEL;
  SIZE_T done = 0;
  if (!WriteProcessMemory(process->get(), remote.get(), &r, sizeof r, &done)) {
    return Unread("cannot write into the list's process"), kCannotTell;
  }
  DWORD_PTR ok = 0;
  if (!Ask(lv, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote.get()),
           &ok, "LVM_GETITEMRECT")) {
    return kCannotTell;
  }
  if (ok == 0) return kAbsent;  // no such item
  if (!ReadProcessMemory(process->get(), remote.get(), &r, sizeof r, &done)) {
    return Unread("cannot read the list's process"), kCannotTell;
  }
  MapWindowPoints(lv, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
  std::printf("%s\n", RectText(r).c_str());
  return kFound;
}

// The tools of a tooltip control, read with TTM_ENUMTOOLSA into memory of the control's own
// process, one a line: a tool for a whole window (TTF_IDISHWND) as that window's handle; a tool
// for a rectangle of a window as "rect HWND LEFT,TOP,RIGHT,BOTTOM", in screen coordinates.
int CmdTooltipTools(HWND tips) {
  if (!IsWindow(tips)) return kAbsent;
  DWORD_PTR count = 0;
  if (!Ask(tips, TTM_GETTOOLCOUNT, 0, 0, &count, "TTM_GETTOOLCOUNT")) return kCannotTell;
  auto process = OpenOwner(tips);
  if (!process) return Unread("the tooltip's process cannot be opened"), kCannotTell;
  RemoteMemory remote(process->get(), sizeof(TTTOOLINFOA));
  if (remote.get() == nullptr) return Unread("no memory in the tooltip's process"), kCannotTell;
  for (DWORD_PTR i = 0; i < count; ++i) {
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    SIZE_T done = 0;
    if (!WriteProcessMemory(process->get(), remote.get(), &tool, sizeof tool, &done)) {
      return Unread("cannot write into the tooltip's process"), kCannotTell;
    }
    DWORD_PTR ok = 0;
    if (!Ask(tips, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(remote.get()), &ok,
             "TTM_ENUMTOOLSA")) {
      return kCannotTell;
    }
    if (ok == 0) return Unread("TTM_ENUMTOOLSA refused tool " + std::to_string(i)), kCannotTell;
    if (!ReadProcessMemory(process->get(), remote.get(), &tool, sizeof tool, &done)) {
      return Unread("cannot read the tooltip's process"), kCannotTell;
    }
    if ((tool.uFlags & TTF_IDISHWND) != 0) {
      std::printf("%s\n", Hex(tool.uId).c_str());
    } else {
      RECT r = tool.rect;
      MapWindowPoints(tool.hwnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
      std::printf("rect %s %s\n", Hex(tool.hwnd).c_str(), RectText(r).c_str());
    }
  }
  return kFound;
}

std::string WithoutAmpersands(std::string s) {
  std::string out;
  for (char ch : s) {
    if (ch != '&') out += ch;
  }
  return out;
}

bool IsIconStatic(HWND c) {
  return ClassOf(c) == "Static" && (GetWindowLongPtrA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

int CmdMsgBox(int argc, char** argv) {
  Filter f;
  if (!ParseFilter(argc, argv, 2, f)) return 2;
  f.cls = "#32770";
  f.visible_only = true;
  HWND box = Poll(f.timeout_ms, [&]() -> HWND {
    for (HWND h : TopLevelWindows()) {
      if (f.Matches(h)) return h;
    }
    return nullptr;
  });
  if (box == nullptr) return 1;
  std::string text;
  std::string buttons;
  int icon = 0;
  for (HWND c : DirectChildren(box)) {
    std::string cls = ClassOf(c);
    if (IsIconStatic(c)) {
      DWORD_PTR hicon = 0;
      if (IsWindowVisible(c) && Ask(c, STM_GETICON, 0, 0, &hicon, "STM_GETICON") && hicon != 0) {
        icon = 1;
      }
    } else if (cls == "Static") {
      std::string t = TextOf(c);
      if (!t.empty()) text += t;
    } else if (cls == "Button" && IsWindowVisible(c)) {
      if (!buttons.empty()) buttons += "|";
      buttons += WithoutAmpersands(TextOf(c));
    }
  }
  std::printf("hwnd=%s\n", Hex(box).c_str());
  RECT r{};
  GetWindowRect(box, &r);
  std::printf("caption=%s\n", TextOf(box).c_str());
  std::printf("rect=%s\n", RectText(r).c_str());
  std::printf("screen=%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  std::printf("text=%s\n", text.c_str());
  std::printf("icon=%d\n", icon);
  std::printf("buttons=%s\n", buttons.c_str());
  std::printf("pid=%lu\n", PidOf(box));
  return 0;
}

int CmdPress(HWND dialog, const std::string& wanted) {
  for (HWND c : DirectChildren(dialog)) {
    if (ClassOf(c) == "Button" && WithoutAmpersands(TextOf(c)) == wanted) {
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), BN_CLICKED),
                   reinterpret_cast<LPARAM>(c));
      return 0;
    }
  }
  return 1;
}

// Owns a window.
class Window {
 public:
  explicit Window(HWND h) : h_(h) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (h_ != nullptr) DestroyWindow(h_);
  }
  HWND get() const { return h_; }

 private:
  HWND h_;
};

int CmdSpi(int argc, char** argv) {
  if (argc < 3) return 2;
  // Under Wine the display driver answers the screensaver's active state (from the X server's
  // own screen saver) once it is loaded, which the first window does; a program with windows
  // sees that answer, so the probe asks the same way.
  Window window(
      CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  std::string op = argv[2];
  if (op == "get-active" || op == "get-timeout") {
    UINT action = op == "get-active" ? SPI_GETSCREENSAVEACTIVE : SPI_GETSCREENSAVETIMEOUT;
    UINT value = 0;
    if (ReadFails("spi") || !SystemParametersInfoA(action, 0, &value, 0)) {
      Unread("SystemParametersInfo " + op + " failed");
      return kCannotTell;
    }
    std::printf("%u\n", value);
    return 0;
  }
  if ((op == "set-active" || op == "set-timeout") && argc >= 4) {
    UINT action = op == "set-active" ? SPI_SETSCREENSAVEACTIVE : SPI_SETSCREENSAVETIMEOUT;
    UINT value = static_cast<UINT>(ParseNumber(argv[3]));
    BOOL ok = SystemParametersInfoA(action, value, nullptr, 0);
    // Let the display driver pass the change on to the X server before the process ends.
    for (int i = 0; i < 4; ++i) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    return ok ? 0 : 1;
  }
  return 2;
}

// "reg get" prints "missing" with status 1 (absent) only when the key or the value does not
// exist; any other failure is "could not tell".
int CmdRegGet(const char* name) {
  Key key;
  LONG rc = ReadFails("reg")
                ? ERROR_ACCESS_DENIED
                : RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, key.out());
  if (rc == ERROR_FILE_NOT_FOUND) {
    std::printf("missing\n");
    return kAbsent;
  }
  if (rc != ERROR_SUCCESS) {
    Unread("the key cannot be opened (error " + std::to_string(rc) + ")");
    return kCannotTell;
  }
  DWORD type = 0;
  DWORD size = 0;
  rc = RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) {
    std::printf("missing\n");
    return kAbsent;
  }
  if (rc != ERROR_SUCCESS) {
    Unread("the value cannot be read (error " + std::to_string(rc) + ")");
    return kCannotTell;
  }
  std::vector<BYTE> data(size + 1, 0);
  rc = RegQueryValueExA(key.get(), name, nullptr, &type, data.data(), &size);
  if (rc != ERROR_SUCCESS) {
    Unread("the value cannot be read (error " + std::to_string(rc) + ")");
    return kCannotTell;
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::printf("REG_SZ\t%s\n", reinterpret_cast<const char*>(data.data()));
  } else if (type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD v = 0;
    std::memcpy(&v, data.data(), sizeof v);
    std::printf("REG_DWORD\t%lu\n", v);
  } else {
    std::printf("type %lu\n", type);
  }
  return kFound;
}

int CmdReg(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string op = argv[2];
  const char* name = argv[3];
  if (op == "get") return CmdRegGet(name);
  Key key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      key.out(), nullptr) != ERROR_SUCCESS) {
    return 1;
  }
  if (op == "get-wide") {
    // The value as Windows keeps it (UTF-16), whatever the ANSI code page can hold.
    const std::wstring wideName(name, name + std::strlen(name));  // value names here are ASCII
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
      std::printf("missing\n");
      return kAbsent;
    }
    if (rc != ERROR_SUCCESS) {
      Unread("the value cannot be read (error " + std::to_string(rc) + ")");
      return kCannotTell;
    }
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
      Unread("the value cannot be read");
      return kCannotTell;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      std::printf("type %lu\n", type);
      return 0;
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, data.data(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, data.data(), -1, utf8.data(), bytes, nullptr, nullptr);
    std::printf("REG_SZ\t%s\n", utf8.c_str());
    return 0;
  }
  if (op == "set-sz" && argc >= 5) {
    const char* data = argv[4];
    return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                          static_cast<DWORD>(std::strlen(data) + 1)) == ERROR_SUCCESS
               ? 0
               : 1;
  }
  if (op == "set-dword" && argc >= 5) {
    DWORD v = static_cast<DWORD>(ParseNumber(argv[4]));
    return RegSetValueExA(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                          sizeof v) == ERROR_SUCCESS
               ? 0
               : 1;
  }
  if (op == "del") {
    LONG rc = RegDeleteValueA(key.get(), name);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : 1;
  }
  return 2;
}

// Owns a device context got with GetDC.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Owns a font and keeps it selected into a DC for its lifetime.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font)
      : dc_(dc), font_(font), old_(font ? SelectObject(dc, font) : nullptr) {}
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  ~SelectedFont() {
    if (old_ != nullptr) SelectObject(dc_, old_);
    if (font_ != nullptr) DeleteObject(font_);
  }
  bool ok() const { return font_ != nullptr; }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

// The text height of a font and the extent of a text in it, as measured in this prefix.
int CmdFont(const char* face, int height, int weight, const char* text) {
  ScreenDc dc;
  if (dc.get() == nullptr) return 1;
  SelectedFont font(dc.get(), CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE,
                                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face));
  if (!font.ok()) return 1;
  TEXTMETRICA tm{};
  GetTextMetricsA(dc.get(), &tm);
  SIZE size{};
  GetTextExtentPoint32A(dc.get(), text, static_cast<int>(std::strlen(text)), &size);
  std::printf("height=%ld\nwidth=%ld\n", tm.tmHeight, size.cx);
  return 0;
}

// What Explorer does to a vanished program's icon: NIM_DELETE in the program's name.
int CmdTrayDelete(HWND owner, UINT id) {
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = owner;
  data.uID = id;
  return Shell_NotifyIconA(NIM_DELETE, &data) ? 0 : 1;
}

// What a restarted Explorer does: the registered message to every top-level window.
int CmdBroadcast(const char* name) {
  UINT message = RegisterWindowMessageA(name);
  if (message == 0) return 1;
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0
                                                                                             : 1;
}

// Holds the clipboard open for its lifetime.
class OpenedClipboard {
 public:
  OpenedClipboard() : open_(OpenClipboard(nullptr) != FALSE) {}
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  bool ok() const { return open_; }

 private:
  bool open_;
};

// Owns global memory until the clipboard takes it.
class GlobalMemory {
 public:
  explicit GlobalMemory(SIZE_T size) : h_(GlobalAlloc(GMEM_MOVEABLE, size)) {}
  GlobalMemory(const GlobalMemory&) = delete;
  GlobalMemory& operator=(const GlobalMemory&) = delete;
  ~GlobalMemory() {
    if (h_ != nullptr) GlobalFree(h_);
  }
  HGLOBAL get() const { return h_; }
  HGLOBAL release() {
    HGLOBAL h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  HGLOBAL h_;
};

bool SetClipboardText(const char* text) {
  const SIZE_T size = std::strlen(text) + 1;
  GlobalMemory memory(size);
  if (memory.get() == nullptr) return false;
  void* p = GlobalLock(memory.get());
  if (p == nullptr) return false;
  std::memcpy(p, text, size);
  GlobalUnlock(memory.get());
  OpenedClipboard clipboard;
  if (!clipboard.ok() || !EmptyClipboard()) return false;
  if (SetClipboardData(CF_TEXT, memory.get()) == nullptr) return false;
  memory.release();  // the clipboard owns it now
  return true;
}

// A paste as the edit's own menu does it: the selection, then WM_PASTE.
int CmdPaste(HWND edit, long start, long end, const char* text) {
  if (!IsWindow(edit) || !SetClipboardText(text)) return 1;
  DWORD_PTR result = 0;
  // A paste of a long text takes the edit a while under Wine.
  if (!SendMessageTimeoutA(edit, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end),
                           SMTO_ABORTIFHUNG, 2000, &result) ||
      !SendMessageTimeoutA(edit, WM_PASTE, 0, 0, SMTO_ABORTIFHUNG, 20000, &result)) {
    return 1;
  }
  return 0;
}

// The reference walk over a pattern, one path per line, in its order.
int CmdWalk(const char* pattern) {
  dormil::Win32FileSystem port;
  dormil::FindScreenSavers(port, pattern, true,
                           [](const std::string& path) { std::printf("%s\n", path.c_str()); });
  return 0;
}

// Whether the window answers a message within the time, and how fast (ms): found, absent (no
// such window) or could not tell (no answer in time: busy or hung).
int CmdPing(HWND h, UINT timeoutMs) {
  if (!IsWindow(h)) return kAbsent;
  const ULONGLONG start = GetTickCount64();
  DWORD_PTR result = 0;
  if (!Ask(h, WM_NULL, 0, 0, &result, "WM_NULL", timeoutMs)) {
    std::printf("no answer\n");
    return kCannotTell;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(GetTickCount64() - start));
  return 0;
}

// Posts EM_SETMODIFY(modified) to an edit control and waits until EM_GETMODIFY (sent) shows it.
bool PostModifyFlag(HWND edit, bool modified, long timeoutMs) {
  if (!PostMessageA(edit, EM_SETMODIFY, modified ? TRUE : FALSE, 0)) {
    Unread("EM_SETMODIFY could not be posted");
    return false;
  }
  const bool handled = Poll(timeoutMs, [&] {
    DWORD_PTR now = 0;
    return Ask(edit, EM_GETMODIFY, 0, 0, &now, "EM_GETMODIFY") && (now != 0) == modified;
  });
  if (!handled && g_unread.empty()) {
    Unread("the posted EM_SETMODIFY was not handled within " + std::to_string(timeoutMs) + " ms");
  }
  return handled;
}

// A posted round trip through the queue of an edit control's thread: EM_SETMODIFY, posted, turns
// the edit's "modified" flag around, and a second one puts it back; each is seen done through
// EM_GETMODIFY (sent). Once the first has been handled, so has everything posted to the thread
// before it. The flag is the edit control's own, which the program under test never reads.
// (Wine 8 keeps no state of another process's WM_SETICON or WM_UPDATEUISTATE to read back.)
// 0: done; 1: no such window; 3: no answer, or a posted message not handled within MS.
int CmdRoundTrip(HWND edit, long timeoutMs) {
  if (!IsWindow(edit)) return kAbsent;
  DWORD_PTR state = 0;
  if (!Ask(edit, EM_GETMODIFY, 0, 0, &state, "EM_GETMODIFY")) return kCannotTell;
  const bool modified = state != 0;
  if (!PostModifyFlag(edit, !modified, timeoutMs) || !PostModifyFlag(edit, modified, timeoutMs)) {
    return kCannotTell;
  }
  return kFound;
}

// COLORREF (0x00BBGGRR) as RRGGBB and back.
std::string ColorText(COLORREF color) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(color), GetGValue(color),
                GetBValue(color));
  return buf;
}

COLORREF ParseColor(const char* text) {
  const auto rgb = static_cast<unsigned long>(std::strtoul(text, nullptr, 16));
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int CmdSysColor(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string op = argv[2];
  const int index = static_cast<int>(ParseNumber(argv[3]));
  if (op == "get") {
    std::printf("%s\n", ColorText(GetSysColor(index)).c_str());
    return 0;
  }
  if (op == "set" && argc >= 5) {
    const COLORREF color = ParseColor(argv[4]);
    return SetSysColors(1, &index, &color) ? 0 : 1;
  }
  return 2;
}

int CmdListViewColors(HWND lv) {
  if (!IsWindow(lv)) return 1;
  DWORD_PTR text = 0;
  DWORD_PTR back = 0;
  if (!Ask(lv, LVM_GETTEXTCOLOR, 0, 0, &text, "LVM_GETTEXTCOLOR") ||
      !Ask(lv, LVM_GETBKCOLOR, 0, 0, &back, "LVM_GETBKCOLOR")) {
    return kCannotTell;
  }
  std::printf("text=%s\nbk=%s\n", ColorText(static_cast<COLORREF>(text)).c_str(),
              ColorText(static_cast<COLORREF>(back)).c_str());
  return 0;
}

// The visible window of a class that belongs to a process, or null.
HWND FindProcessWindow(const char* cls, DWORD pid) {
  for (HWND h : TopLevelWindows()) {
    if (IsWindowVisible(h) && PidOf(h) == pid && ClassOf(h) == cls) return h;
  }
  return nullptr;
}

// "DormilTestReport" with wParam 1: the test build writes its figures only while no walk thread
// exists, so that every report is taken in the same idle state (a walk's threads hold stacks and
// buffers). 0: written; 1: a walk thread still existed when `seconds` had passed; 3: no answer
// (could not tell).
int ReportWhenIdle(HWND form, long seconds) {
  const UINT message = RegisterWindowMessageA("DormilTestReport");
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    DWORD_PTR answer = 0;
    if (!Ask(form, message, 1, 0, &answer, "DormilTestReport", 15000)) return kCannotTell;
    if (answer == 2) return 0;
    if (answer != 1) return Unread("DormilTestReport: not the test build's answer"), kCannotTell;
    if (GetTickCount64() > deadline) return 1;
    Sleep(20);  // poll interval: the walk ends on its own
  }
}

// One cycle of the soak: the window opened, an entry selected and Change, Set, Enable/Disable
// twice, Lock Screen (Wine starts no screensaver and takes no session password flag, so it locks
// the workstation, which Wine refuses with an error box: the box is answered), Run Screensaver,
// the window closed, the tray menu opened and closed. Button
// clicks and the close arrive as the sent messages a real click sends; "&Open" as the icon's
// double click (its callback message), the menu's default item; the tray menu by the icon's
// callback message, closed with WM_CANCELMODE.
class Soak {
 public:
  // The tray icon's callback message, for its icon 1.
  static constexpr UINT kCallback = WM_APP + 1;

  Soak(HWND form, HWND tray) : form_(form), tray_(tray), pid_(PidOf(form)) {}

  bool Start() {
    list_ = Child(112);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid_);
    if (process_ == nullptr || list_ == nullptr) return Fail("no list or process");
    remote_ = VirtualAllocEx(process_, nullptr, sizeof(LVITEMA), MEM_COMMIT | MEM_RESERVE,
                             PAGE_READWRITE);
    return remote_ != nullptr || Fail("no memory in the program");
  }
  ~Soak() {
    if (remote_ != nullptr) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }
  Soak(const Soak&) = delete;
  Soak& operator=(const Soak&) = delete;

  // The figures once the walk started by the last opening has ended: a walk of the prefix's
  // Windows directory takes a second or two.
  bool Report() {
    const DWORD start = GetTickCount();
    switch (ReportWhenIdle(form_, 60)) {
      case 0:
        Time("report", start);
        return true;
      case 1:
        return Fail("report: a walk thread still ran after 60 s");
      default:
        return Fail("report: no answer");
    }
  }

  // Milliseconds per step of the last cycle.
  std::string TakeTimings() { return std::exchange(timings_, std::string()); }

  bool Cycle() {
    return Send(tray_, kCallback, 1, WM_LBUTTONDBLCLK, "open") && Select(0) &&
           Click(116, "change") && Click(113, "set") && Click(114, "toggle") &&
           Click(114, "toggle back") && LockRefused() && Click(117, "run") &&
           Send(form_, WM_CLOSE, 0, 0, "close") && TrayMenu() && NoBox();
  }

  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }

  HWND Child(int id) const {
    for (HWND c : DirectChildren(form_)) {
      if (GetDlgCtrlID(c) == id) return c;
    }
    return nullptr;
  }

  bool Send(HWND to, UINT message, WPARAM wParam, LPARAM lParam, const char* what) {
    DWORD_PTR result = 0;
    const DWORD start = GetTickCount();
    if (SendMessageTimeoutA(to, message, wParam, lParam, SMTO_NORMAL, 15000, &result) == 0) {
      return Fail(std::string(what) + ": no answer");
    }
    Time(what, start);
    return true;
  }

  void Time(const char* what, DWORD start) {
    timings_ += std::string(" ") + what + "=" + std::to_string(GetTickCount() - start);
  }

  bool Click(int id, const char* what) {
    HWND button = Child(id);
    if (button == nullptr) return Fail(std::string(what) + ": no button");
    return Send(form_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                what);
  }

  // Lock Screen, clicked: its handler shows the refused lock's error box, which is answered
  // with OK; done once the box is gone and the window answers again.
  bool LockRefused() {
    constexpr int kButton3 = 115;
    HWND button = Child(kButton3);
    if (button == nullptr) return Fail("lock: no button");
    const DWORD start = GetTickCount();
    if (!PostMessageA(form_, WM_COMMAND, MAKEWPARAM(kButton3, BN_CLICKED),
                      reinterpret_cast<LPARAM>(button))) {
      return Fail("lock: cannot post");
    }
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindProcessWindow("#32770", pid_)) != nullptr; }, 15000)) {
      return Fail("lock: no box for the refused lock");
    }
    if (CmdPress(box, "OK") != 0) return Fail("lock: the box has no OK");
    if (!WaitFor([&] { return FindProcessWindow("#32770", pid_) == nullptr; }, 15000)) {
      return Fail("lock: the box stayed");
    }
    Time("lock", start);
    return Send(form_, WM_NULL, 0, 0, "after the lock");
  }

  bool Select(int index) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SIZE_T done = 0;
    if (!WriteProcessMemory(process_, remote_, &item, sizeof item, &done)) {
      return Fail("select: cannot write");
    }
    return Send(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(remote_), "select");
  }

  template <typename F>
  static bool WaitFor(F done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
      if (done()) return true;
      Sleep(5);
    }
    return done();
  }

  // Whether a popup menu of the program is shown: only the windows of the menu class are asked.
  bool InMenu() const {
    for (HWND h = FindWindowExA(nullptr, nullptr, "#32768", nullptr); h != nullptr;
         h = FindWindowExA(nullptr, h, "#32768", nullptr)) {
      if (IsWindowVisible(h) && PidOf(h) == pid_) return true;
    }
    return false;
  }

  bool TrayMenu() {
    DWORD start = GetTickCount();
    if (!PostMessageA(tray_, kCallback, 1, WM_RBUTTONDOWN)) return Fail("menu: cannot post");
    if (!WaitFor([&] { return InMenu(); }, 10000)) return Fail("menu: did not open");
    Time("menu_open", start);
    start = GetTickCount();
    PostMessageA(form_, WM_CANCELMODE, 0, 0);
    if (!WaitFor([&] { return !InMenu(); }, 10000)) return Fail("menu: did not close");
    Time("menu_close", start);
    return Send(form_, WM_NULL, 0, 0, "after the menu");
  }

  bool NoBox() {
    return FindProcessWindow("#32770", pid_) == nullptr || Fail("a message box is shown");
  }

  HWND form_;
  HWND tray_;
  DWORD pid_;
  HWND list_ = nullptr;
  HANDLE process_ = nullptr;
  void* remote_ = nullptr;
  std::string error_;
  std::string timings_;
};

int CmdSoak(HWND form, HWND tray, long cycles, long every, long seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  if (!IsWindow(form) || !IsWindow(tray) || every <= 0) return 2;
  Soak soak(form, tray);
  if (!soak.Start() || !soak.Report()) {
    std::printf("failed before the first cycle: %s\n", soak.Error().c_str());
    return 1;
  }
  for (long i = 1; i <= cycles; ++i) {
    if (seconds > 0 && GetTickCount64() > deadline) {
      soak.Report();
      std::printf("out of time after %ld cycles\n", i - 1);
      return 1;
    }
    if (!soak.Cycle() || (i % every == 0 && !soak.Report())) {
      std::printf("failed in cycle %ld: %s\n", i, soak.Error().c_str());
      return 1;
    }
    std::printf("cycle %ld%s\n", i, soak.TakeTimings().c_str());
    std::fflush(stdout);
  }
  std::printf("done\n");
  return 0;
}

int CmdWindow(long seconds) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = "DormilProbeWindow";
  if (RegisterClassExA(&windowClass) == 0) return 1;
  Window window(CreateWindowExA(0, windowClass.lpszClassName, "probe", WS_POPUP | WS_VISIBLE, 100,
                                100, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr));
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return 0;
}

// "program SECONDS": a program of its own with a shown, titled window ("Probe program", class
// DormilProbeProgram), as a user's program would be: it ends when its window is closed
// (WM_CLOSE) or after SECONDS. Prints its process id first.
LRESULT CALLBACK ProgramWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

int CmdProgram(long seconds) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ProgramWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = "DormilProbeProgram";
  if (RegisterClassExA(&windowClass) == 0) return 1;
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Probe program",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120, 320, 200, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  std::printf("%lu\n", GetCurrentProcessId());
  std::fflush(stdout);
  SetTimer(window, 1, static_cast<UINT>(seconds * 1000), nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == window) DestroyWindow(window);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

// "await-back-on PID MS": waits for the process PID to end (printing "waiting" once its handle
// is open), then for the screensaver to read on; prints "back_on_ms=<n>", the time from the
// process's end to the first read of "on" (reads every 5 ms). Found (0) when it read on within MS
// of the end, absent (1) when it did not, could not tell (3) when the process could not be waited
// on or did not end within MS.
int CmdAwaitBackOn(unsigned long pid, long timeoutMs) {
  Handle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (process.get() == nullptr) {
    Unread("cannot open process " + std::to_string(pid));
    return kCannotTell;
  }
  // The caller may end the process once this line is out.
  std::printf("waiting\n");
  std::fflush(stdout);
  if (WaitForSingleObject(process.get(), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
    Unread("process " + std::to_string(pid) + " did not end in time");
    return kCannotTell;
  }
  const ULONGLONG ended = GetTickCount64();
  // As CmdSpi: a window of this thread makes the display driver answer.
  Window window(
      CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  for (;;) {
    UINT active = 0;
    if (!SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) {
      Unread("SystemParametersInfo get-active failed");
      return kCannotTell;
    }
    const ULONGLONG now = GetTickCount64();
    if (active != 0) {
      std::printf("back_on_ms=%llu\n", now - ended);
      return kFound;
    }
    if (now - ended > static_cast<ULONGLONG>(timeoutMs)) {
      std::printf("still off after %ld ms\n", timeoutMs);
      return kAbsent;
    }
    Sleep(5);
  }
}

// The processes of this (Wine) session whose executable is `name`: found (their pids), absent
// (none), or could not tell (no snapshot, or its list could not be read).
int CmdProcs(const char* name) {
  Handle snapshot(ReadFails("procs") ? INVALID_HANDLE_VALUE
                                     : CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) {
    Unread("no process snapshot");
    return kCannotTell;
  }
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  if (!Process32First(snapshot.get(), &entry)) {
    Unread("the process snapshot could not be read");
    return kCannotTell;
  }
  int found = 0;
  for (BOOL more = TRUE; more; more = Process32Next(snapshot.get(), &entry)) {
    if (lstrcmpiA(entry.szExeFile, name) == 0) {
      std::printf("%lu\n", entry.th32ProcessID);
      ++found;
    }
  }
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    Unread("the process snapshot ended early");
    return kCannotTell;
  }
  return found > 0 ? kFound : kAbsent;
}

// The probe's own self-test: windows of every kind the verbs read (a window with a static text and
// a list view, a tooltip control with a tool, a dialog with a text and an OK button), shown, then
// a thread that stops pumping for SECONDS: none of them answers a message any more. Prints their
// handles (key=value lines, then "ready") before it stops.
int CmdHung(long seconds) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "DormilProbeHung";
  if (RegisterClassExA(&windowClass) == 0) return 1;
  Window form(CreateWindowExA(0, windowClass.lpszClassName, "hung", WS_POPUP | WS_VISIBLE, 420, 100,
                              300, 200, nullptr, nullptr, windowClass.hInstance, nullptr));
  HWND formHandle = form.get();
  HWND text = CreateWindowExA(0, "Static", "a text", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20,
                              formHandle, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_LIST, 5, 30, 280,
                              100, formHandle, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>("an item");
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  Window tips(CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, formHandle,
                              nullptr, nullptr, nullptr));
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = formHandle;
  tool.uId = reinterpret_cast<UINT_PTR>(text);
  tool.lpszText = const_cast<char*>("a tip");
  SendMessageA(tips.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  Window box(CreateWindowExA(0, "#32770", "a box", WS_POPUP | WS_VISIBLE, 420, 320, 200, 100,
                             nullptr, nullptr, nullptr, nullptr));
  CreateWindowExA(0, "Static", "box text", WS_CHILD | WS_VISIBLE, 5, 5, 150, 20, box.get(),
                  reinterpret_cast<HMENU>(0xFFFF), nullptr, nullptr);
  CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 5, 40, 60, 25, box.get(),
                  reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
  // The windows are shown and drawn before the thread stops answering.
  for (int i = 0; i < 10; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  std::printf("pid=%lu\nform=%s\ntext=%s\nlist=%s\ntips=%s\nbox=%s\nready\n", GetCurrentProcessId(),
              Hex(formHandle).c_str(), Hex(text).c_str(), Hex(list).c_str(),
              Hex(tips.get()).c_str(), Hex(box.get()).c_str());
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(seconds) * 1000);  // hung: the self-test's window does not answer
  return 0;
}

std::optional<std::string> ReadTextFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  std::fclose(file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int CmdSetTextFile(HWND h, const char* path) {
  const auto text = ReadTextFile(path);
  if (!text || !IsWindow(h)) return 1;
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text->c_str()),
                             SMTO_ABORTIFHUNG, 5000, &result) != 0
             ? 0
             : 1;
}

// ---- Per-monitor DPI and accessibility ------------------------------------------------

// Runs as a per-monitor aware thread for its lifetime (where Windows has per-thread awareness):
// the rectangles of a per-monitor aware program are then read unscaled.
class PerMonitorAwareScope {
 public:
  PerMonitorAwareScope() {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr) return;
    set_ = reinterpret_cast<SetFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is (HANDLE)-4; Wine 8 knows -3 at least.
    if (set_ != nullptr) {
      old_ = set_(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
      if (old_ == nullptr) old_ = set_(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3)));
    }
  }
  PerMonitorAwareScope(const PerMonitorAwareScope&) = delete;
  PerMonitorAwareScope& operator=(const PerMonitorAwareScope&) = delete;
  ~PerMonitorAwareScope() {
    if (set_ != nullptr && old_ != nullptr) set_(old_);
  }

 private:
  using SetFn = HANDLE(WINAPI*)(HANDLE);
  SetFn set_ = nullptr;
  HANDLE old_ = nullptr;
};

int WindowDpiOf(HWND h) {
  using DpiForWindowFn = UINT(WINAPI*)(HWND);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  const auto dpiForWindow = user32 == nullptr
                                ? nullptr
                                : reinterpret_cast<DpiForWindowFn>(reinterpret_cast<void (*)()>(
                                      GetProcAddress(user32, "GetDpiForWindow")));
  return dpiForWindow != nullptr ? static_cast<int>(dpiForWindow(h)) : 0;
}

int CmdLayout(HWND parent) {
  if (!IsWindow(parent)) return kAbsent;
  PerMonitorAwareScope aware;
  RECT client{};
  GetClientRect(parent, &client);
  std::printf("dpi=%d\nclient=%ldx%ld\n", WindowDpiOf(parent), client.right, client.bottom);
  for (HWND c : DirectChildren(parent)) {
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    const auto text = TryTextOf(c);
    if (!text) return kCannotTell;
    std::printf("%d\t%s\t%ld,%ld,%ld,%ld\t%s\n", GetDlgCtrlID(c), ClassOf(c).c_str(), r.left, r.top,
                r.right - r.left, r.bottom - r.top, text->c_str());
  }
  return kFound;
}

// WM_DPICHANGED as Windows sends it: the suggested rectangle lives in the receiver's memory.
int CmdDpiChanged(HWND h, int dpi, const RECT& suggested) {
  if (!IsWindow(h)) return kAbsent;
  auto process = OpenOwner(h);
  if (!process) {
    Unread("the process of " + Hex(h) + " could not be opened");
    return kCannotTell;
  }
  RemoteMemory remote(process->get(), sizeof(RECT));
  if (remote.get() == nullptr ||
      !WriteProcessMemory(process->get(), remote.get(), &suggested, sizeof suggested, nullptr)) {
    Unread("no RECT could be written into the process of " + Hex(h));
    return kCannotTell;
  }
  PerMonitorAwareScope aware;
  DWORD_PTR result = 0;
  constexpr UINT kWmDpiChanged = 0x02E0;
  const auto word = static_cast<WPARAM>(dpi & 0xFFFF);
  if (!Ask(h, kWmDpiChanged, (word << 16) | word, reinterpret_cast<LPARAM>(remote.get()), &result,
           "WM_DPICHANGED", 10000)) {
    return kCannotTell;
  }
  return kFound;
}

std::string Utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

// Owns a BSTR.
class Bstr {
 public:
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR* out() { return &b_; }
  std::string Text() const { return Utf8(b_); }

 private:
  BSTR b_ = nullptr;
};

// IAccessible's IID, written out: mingw's oleacc import library also exports a symbol of that
// name (an import thunk, not the GUID), which a link may pick instead of libuuid's.
constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// What a screen reader asks of a control: its client object's name, role and value.
int CmdAccName(HWND h) {
  if (!IsWindow(h)) return kAbsent;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IAccessible* object = nullptr;
  const HRESULT got = AccessibleObjectFromWindow(h, static_cast<DWORD>(OBJID_CLIENT),
                                                 kIidAccessible, reinterpret_cast<void**>(&object));
  int status = kFound;
  if (FAILED(got) || object == nullptr) {
    Unread("no accessible object for " + Hex(h) + " (" + Hex(static_cast<unsigned long>(got)) +
           ")");
    status = kCannotTell;
  } else {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    Bstr name;
    Bstr value;
    VARIANT role{};
    const HRESULT named = object->get_accName(self, name.out());
    object->get_accValue(self, value.out());
    object->get_accRole(self, &role);
    if (FAILED(named)) {
      Unread("get_accName of " + Hex(h) + " failed");
      status = kCannotTell;
    } else {
      std::printf("name=%s\nrole=%ld\nvalue=%s\n", name.Text().c_str(),
                  role.vt == VT_I4 ? role.lVal : -1L, value.Text().c_str());
    }
    VariantClear(&role);
    object->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return status;
}

// Dispatch of the commands above; false when `cmd` is none of them.
bool RunDpiAndAccessibility(const std::string& cmd, int argc, char** argv, int* status) {
  if (cmd == "layout" && argc >= 3) {
    *status = CmdLayout(ParseHwnd(argv[2]));
  } else if (cmd == "accname" && argc >= 3) {
    *status = CmdAccName(ParseHwnd(argv[2]));
  } else if (cmd == "dpichanged" && argc >= 8) {
    const RECT suggested{static_cast<LONG>(std::strtol(argv[4], nullptr, 0)),
                         static_cast<LONG>(std::strtol(argv[5], nullptr, 0)),
                         static_cast<LONG>(std::strtol(argv[6], nullptr, 0)),
                         static_cast<LONG>(std::strtol(argv[7], nullptr, 0))};
    *status = CmdDpiChanged(ParseHwnd(argv[2]), static_cast<int>(ParseNumber(argv[3])), suggested);
  } else {
    return false;
  }
  return true;
}

int CmdCopyData(HWND target, ULONG_PTR tag, const char* hex, const char* sender) {
  std::vector<char> bytes;
  if (std::strcmp(hex, "-") != 0) {
    const std::size_t length = std::strlen(hex);
    if (length % 2 != 0) return 2;
    for (std::size_t i = 0; i < length; i += 2) {
      const char pair[3] = {hex[i], hex[i + 1], '\0'};
      char* end = nullptr;
      const unsigned long value = std::strtoul(pair, &end, 16);
      if (end != pair + 2) return 2;
      bytes.push_back(static_cast<char>(value));
    }
  }
  HWND own = nullptr;
  if (std::strcmp(sender, "self") == 0) {
    own = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
    if (own == nullptr) return kCannotTell;
  } else if (std::strcmp(sender, "none") != 0) {
    return 2;
  }
  COPYDATASTRUCT data{};
  data.dwData = tag;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = bytes.empty() ? nullptr : bytes.data();
  DWORD_PTR answer = 0;
  const LRESULT answered =
      SendMessageTimeoutA(target, WM_COPYDATA, reinterpret_cast<WPARAM>(own),
                          reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000, &answer);
  if (own != nullptr) DestroyWindow(own);
  if (answered == 0) {
    std::printf("no answer\n");
    return kCannotTell;
  }
  std::printf("0x%llx\n", static_cast<unsigned long long>(answer));
  return kFound;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: dormil_probe windows|find|gone|info|children|child|text|gui|lv|lvrect|tooltools|"
      "msgbox|press|show|post|spi|reg|font|tray-delete|broadcast|clip|paste|syscolor|"
      "lvcolors|exists|post-named|copydata|report-idle|soak|clipfile|pastefile|settextfile|window|"
      "walk|ping|procs|layout|dpichanged|accname|program|await-back-on|serve ...\n");
  return 2;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "windows") return CmdWindows(argc, argv);
  if (cmd == "find") return CmdFind(argc, argv);
  if (cmd == "gone") return CmdGone(argc, argv);
  if (cmd == "msgbox") return CmdMsgBox(argc, argv);
  if (cmd == "spi") return CmdSpi(argc, argv);
  if (cmd == "syscolor") return CmdSysColor(argc, argv);
  if (cmd == "reg") return CmdReg(argc, argv);
  if (cmd == "font" && argc >= 6) {
    return CmdFont(argv[2], static_cast<int>(std::strtol(argv[3], nullptr, 0)),
                   static_cast<int>(ParseNumber(argv[4])), argv[5]);
  }
  if (cmd == "broadcast" && argc >= 3) return CmdBroadcast(argv[2]);
  if (cmd == "walk" && argc >= 3) return CmdWalk(argv[2]);
  if (cmd == "procs" && argc >= 3) return CmdProcs(argv[2]);
  if (cmd == "clip" && argc >= 3) return SetClipboardText(argv[2]) ? 0 : 1;
  if (cmd == "window" && argc >= 3) return CmdWindow(std::strtol(argv[2], nullptr, 0));
  if (cmd == "box" && argc >= 3) {
    MessageBoxA(nullptr, argv[2], "probe", MB_OK | MB_ICONERROR);
    return 0;
  }
  if (cmd == "program" && argc >= 3) return CmdProgram(std::strtol(argv[2], nullptr, 0));
  if (cmd == "await-back-on" && argc >= 4) {
    return CmdAwaitBackOn(std::strtoul(argv[2], nullptr, 0), std::strtol(argv[3], nullptr, 0));
  }
  if (cmd == "hung" && argc >= 3) return CmdHung(std::strtol(argv[2], nullptr, 0));
  if (cmd == "clipfile" && argc >= 3) {
    const auto text = ReadTextFile(argv[2]);
    return text && SetClipboardText(text->c_str()) ? 0 : 1;
  }
  if (cmd == "pastefile" && argc >= 6) {
    const auto text = ReadTextFile(argv[5]);
    if (!text) return 1;
    return CmdPaste(ParseHwnd(argv[2]), std::strtol(argv[3], nullptr, 0),
                    std::strtol(argv[4], nullptr, 0), text->c_str());
  }
  if (cmd == "paste" && argc >= 6) {
    return CmdPaste(ParseHwnd(argv[2]), std::strtol(argv[3], nullptr, 0),
                    std::strtol(argv[4], nullptr, 0), argv[5]);
  }
  // Per-monitor DPI and accessibility.
  if (int status = 0; RunDpiAndAccessibility(cmd, argc, argv, &status)) return status;
  if (argc < 3) return Usage();
  HWND h = ParseHwnd(argv[2]);
  if (cmd == "info") return CmdInfo(h);
  if (cmd == "children") return CmdChildren(h);
  if (cmd == "gui") return CmdGui(h);
  if (cmd == "lv") return CmdListView(h);
  if (cmd == "lvcolors") return CmdListViewColors(h);
  if (cmd == "tooltools") return CmdTooltipTools(h);
  if (cmd == "exists") return IsWindow(h) ? 0 : 1;
  if (cmd == "text") {
    if (!IsWindow(h)) return kAbsent;
    const auto text = TryTextOf(h);
    if (!text) return kCannotTell;
    std::printf("%s\n", text->c_str());
    return kFound;
  }
  if (argc < 4) return Usage();
  if (cmd == "child") return CmdChild(h, static_cast<int>(ParseNumber(argv[3])));
  if (cmd == "lvrect") return CmdListViewRect(h, static_cast<int>(ParseNumber(argv[3])));
  if (cmd == "press") return CmdPress(h, argv[3]);
  if (cmd == "ping") return CmdPing(h, static_cast<UINT>(ParseNumber(argv[3])));
  if (cmd == "roundtrip") return CmdRoundTrip(h, std::strtol(argv[3], nullptr, 0));
  if (cmd == "tray-delete") return CmdTrayDelete(h, static_cast<UINT>(ParseNumber(argv[3])));
  if (cmd == "show") {
    if (!IsWindow(h)) return 1;
    ShowWindow(h, static_cast<int>(ParseNumber(argv[3])));
    return 0;
  }
  if (cmd == "settextfile") return CmdSetTextFile(h, argv[3]);
  if (cmd == "soak" && argc >= 6) {
    return CmdSoak(h, ParseHwnd(argv[3]), std::strtol(argv[4], nullptr, 0),
                   std::strtol(argv[5], nullptr, 0),
                   argc >= 7 ? std::strtol(argv[6], nullptr, 0) : 0);
  }
  if (cmd == "report-idle" && argc >= 4) {
    return ReportWhenIdle(h, std::strtol(argv[3], nullptr, 0));
  }
  if (cmd == "post-named" && argc >= 6) {
    const UINT message = RegisterWindowMessageA(argv[3]);
    return message != 0 && PostMessageA(h, message, static_cast<WPARAM>(ParseNumber(argv[4])),
                                        static_cast<LPARAM>(ParseNumber(argv[5])))
               ? 0
               : 1;
  }
  if (cmd == "copydata" && argc >= 6) {
    return CmdCopyData(h, static_cast<ULONG_PTR>(ParseNumber(argv[3])), argv[4], argv[5]);
  }
  if (cmd == "post" && argc >= 6) {
    return PostMessageA(h, static_cast<UINT>(ParseNumber(argv[3])),
                        static_cast<WPARAM>(ParseNumber(argv[4])),
                        static_cast<LPARAM>(ParseNumber(argv[5])))
               ? 0
               : 1;
  }
  // ---- the lock, pause and policy scenarios' commands (probe_lock_checks.cpp)
  if (const int status = RunLockChecks(argc, argv); status >= 0) return status;
  // ----
  return Usage();
}

// A command's status as the scripts see it: an answer that rests on a read that failed is
// "could not tell", whether it came out as found or absent. A window found by its text was read.
int Answer(int argc, char** argv) {
  g_unread.clear();
  const int status = Run(argc, argv);
  if (g_unread.empty() || (status != kFound && status != kAbsent)) return status;
  if (status == kFound && argc >= 2 && std::strcmp(argv[1], "find") == 0) return status;
  return kCannotTell;
}

// Splits a request line at tabs (empty fields kept).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Answers requests until stdin ends: saves a Wine start (a quarter of a second) per look.
int Serve() {
  std::string line;
  for (int ch; (ch = std::getchar()) != EOF;) {
    if (ch != '\n') {
      if (ch != '\r') line += static_cast<char>(ch);
      continue;
    }
    std::vector<std::string> fields = Fields(line);
    line.clear();
    if (fields.size() < 2) continue;
    std::vector<char*> args{const_cast<char*>("dormil_probe")};
    for (std::size_t i = 1; i < fields.size(); ++i) args.push_back(fields[i].data());
    args.push_back(nullptr);
    const int status = Answer(static_cast<int>(args.size()) - 1, args.data());
    std::printf("<<end>> %s %d %s\n", fields[0].c_str(), status,
                status == kCannotTell ? g_unread.c_str() : "");
    std::fflush(stdout);
    std::fflush(stderr);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return Serve();
  const int status = Answer(argc, argv);
  if (status == kCannotTell) std::fprintf(stderr, "could not tell: %s\n", g_unread.c_str());
  return status;
}
