// Observation points for the GUI tests, compiled only into the test build
// (dormil_testhooks, compile definition DORMIL_TEST_HOOKS). In the real
// program every macro below expands to nothing. Their bodies are in
// tests/hooks/, linked into the test build only. They observe: none changes
// what the program does, except on a scenario's explicit request (the faults,
// the slow reads and the two registered messages below).
//
// When the environment variable DORMIL_TEST_LOG names a file, the test build
// appends one line per event to it:
//   menu <item>|<item>|...    when the tray menu opens; each item is its
//                             caption, "[sep]" for a separator, and the
//                             default item carries "[default]" after it,
//                             a greyed one "[grey]", one with a submenu
//                             its items in braces: "caption{<item>|...}"
//   pause timer on <ms>|off   the pause timer started (or got a new
//                             interval) or stopped
//   tray picture <name> <px>  the tray picture loaded, at its size
//   tray notice <0|1> <text>  a notification from the icon was asked for; 1
//                             when the shell took it
//   handler <name>            when a handler of TForm1 runs
//   span <name> us=<n>        how long a handler of TForm1 took (after its
//                             handler line), and at an opening each
//                             ShowWindow ("ShowWindow(application)",
//                             "ShowWindow(form)", the latter with FormShow in it)
//   slow message 0x<NNNN> class=<name> us=<n> at_us=<t>
//                             a message of the window thread that took at
//                             least DORMIL_TEST_SLOW_MESSAGE_MS milliseconds
//                             (default 5; 0: every message): as the message
//                             loop took it (its key handling, translation
//                             and dispatch), or as a window procedure of the
//                             program ran it outside the loop's dispatch (a
//                             message sent from another thread, or at
//                             creation); class: its window's class, "-" for
//                             a message to the thread; t: when it began,
//                             microseconds since the process was created. A
//                             message that runs a modal loop (the tray menu,
//                             a dialog, a message box) counts that loop's
//                             whole time, in which the thread does answer
//   start <step> at_us=<t>    at start-up, before the message loop: when each
//                             step of creating the window ended (window,
//                             watches, controls, tips, tray, list,
//                             tray_icon_added; FormCreate has its handler and
//                             span lines), microseconds since the process
//                             was created
//   list complete items=<n> us=<t>
//                             when the list shows a walk's complete result;
//                             t: microseconds since the process was created
//   walk cancel_us=<n>        at the end, how long cancelling the walk (and
//                             waiting for its threads) took
//   infotip <index> <name>    when the list asks for an item's info tip:
//                             the friendly name found (may be empty)
//   layout text_height=<n>    once, at creation: the measured height of the
//                             window's font; positions and sizes of the
//                             layout (made for 13) are scaled by n/13
//   timing formcreate_end_us=<n> loop_start_us=<n> private_bytes=<n>
//          pagefile_bytes=<n> working_set_bytes=<n> private_commit_bytes=<n>
//                             once, at the start of the message loop:
//                             microseconds since the process was created;
//                             then the process's memory, taken right after
//                             the loop-start time: private bytes
//                             (PrivateUsage), commit charge (PagefileUsage;
//                             Windows gives both the same value, Wine 8
//                             leaves PrivateUsage 0 and reports the Unix
//                             process's anonymous memory here) and working
//                             set as GetProcessMemoryInfo reports them (0
//                             when it fails), and the committed private pages
//                             of the address space (VirtualQuery), which
//                             under Wine leaves out the emulator's own
//                             Unix-side memory
//
//   fault message <hex> to a destroyed MainForm
//                             a message reached the main window's procedure
//                             after its object had gone (never expected)
//   tray retry on|off         the tray icon's retry timer started or stopped
//   tray mouse <0xNNNN>       a mouse message of the icon reached the program
//                             (WM_RBUTTONUP is 0x0205): a click the scenario
//                             gave and that is not here was lost on the way
//   resources handles=<n> gdi=<n> user=<n> handles_scan=<n> gdi_table=<n>
//             user_scan=<n> private_commit_bytes=<n> walk_threads=<n>
//                             on the registered message "DormilTestReport":
//                             the process's handle count, its GDI and USER
//                             objects as Windows reports them (Wine 8: 0),
//                             the same counted by trying handle values and
//                             from Wine's GDI handle table, its committed
//                             private pages (VirtualQuery), and the walk
//                             threads that still exist (those that have ended
//                             are joined first, as the walks' owner does).
//                             With wParam 1 the line is written only when no
//                             walk thread exists, so that figures are taken
//                             in the same idle state each time; the message
//                             answers 2 when it wrote the line, 1 when a walk
//                             thread still ran
//
// On the registered message "DormilTestSetSysColor" (wParam a COLOR_ index,
// lParam the colour) the test build calls SetSysColors itself: Wine keeps
// each process's system colours in that process, so a change made by another
// program does not reach GetSysColor here; made here, it reaches this process
// and WM_SYSCOLORCHANGE is broadcast as usual.
//
// Faults on request, for the tests of the failure paths:
//   DORMIL_TEST_FAIL_AT=<point>   throws std::runtime_error("test failure at
//                                 <point>") when the program passes <point>
//                                 (DORMIL_HOOK_FAIL_POINT)
//   DORMIL_TEST_TRAY_ADD_FAILS=<n> the first n adds of the tray icon fail as
//                                 they do while Explorer is busy, without
//                                 reaching the shell
//
// With DORMIL_TEST_READ_DELAY_MS=<n> (n > 0), the test build reads
// directories through a port whose every read first waits n milliseconds, as
// on a cold or slow disk, so that a scenario can act while a walk is under way
// on a small tree; without it the test build has the real port.
//
// With DORMIL_TEST_PAUSE_SECONDS=<n>, every length of the tray menu's pause
// lasts n seconds, so that a scenario sees a pause end.
//
// With DORMIL_BENCH_EXIT=1 as well (the start-up benchmark), the program ends
// the normal way right after the timing line: the loop gets WM_QUIT at once.
#pragma once

#ifdef DORMIL_TEST_HOOKS

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dormil {
class Win32FileSystem;
}

namespace dormil::shell::testhooks {

void AppendLine(const std::string& line);
// Microseconds since this process was created.
std::uint64_t MicrosecondsSinceProcessStart();
// The timing line: shared with the benchmark's minimal window program, so that
// both are measured the same way.
std::string TimingLine(std::uint64_t formCreateEnd, std::uint64_t loopStart);
bool BenchExitRequested();
void RecordFormCreateEnd();
void LoopStart();
void Menu(HMENU menu);
void Handler(const std::string& name);
void FailPoint(const char* point);
// True when this add of the tray icon is to fail (DORMIL_TEST_TRAY_ADD_FAILS).
bool TrayAddFails();
void TrayRetry(bool on);
void TrayMouseMessage(LPARAM notification);
void Layout(int textHeight);
void ListComplete(long long items);
void WalkCancelled(std::uint64_t startUs);
// "span <name> us=<n>": how long a step of the window thread took.
void Span(const char* name, std::uint64_t startUs);
// "start <step> at_us=<t>": a step of the window's creation has ended.
void StartStep(const char* step);
// Times one message of the window thread from its construction to its
// destruction and logs it when it is slow ("slow message"); only the
// outermost of nested ones is timed (a message sent while another is
// handled is part of that one).
class MessageTimer {
 public:
  MessageTimer(HWND window, UINT message);
  ~MessageTimer();
  MessageTimer(const MessageTimer&) = delete;
  MessageTimer& operator=(const MessageTimer&) = delete;

 private:
  HWND window_;
  UINT message_;
  bool timed_;
  std::int64_t start_;
};
void InfoTip(int item, const std::string& name);
// True for the message "DormilTestReport"; then `answer` is what it returns.
// `walkThreads` joins the walk threads that have ended and counts the others.
bool ReportOnRequest(UINT message, WPARAM wParam, const std::function<std::size_t()>& walkThreads,
                     LRESULT& answer);
bool SetSysColorOnRequest(UINT message, WPARAM wParam, LPARAM lParam);
// The file system of the test build (the slow one only on request).
std::unique_ptr<Win32FileSystem> MakeFileSystem();

// Marks an object from the start of its constructor until its members are
// destroyed; CheckAlive logs a message that reaches an object no longer marked.
class Lifetime {
 public:
  explicit Lifetime(const void* object);
  ~Lifetime();
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

 private:
  const void* object_;
};
void CheckAlive(const void* object, unsigned message);
// The length of a pause: the given one, or DORMIL_TEST_PAUSE_SECONDS when set.
std::uint64_t PauseSeconds(std::uint64_t seconds);
void PauseTimer(std::uint32_t ms);
void TrayPicture(const char* name, int size, bool loaded);
void TrayNotice(const std::string& text, bool shown);

}  // namespace dormil::shell::testhooks

#define DORMIL_HOOK_FAIL_POINT(point) ::dormil::shell::testhooks::FailPoint(point)
#define DORMIL_HOOK_TRAY_ADD_FAILS() ::dormil::shell::testhooks::TrayAddFails()
#define DORMIL_HOOK_TRAY_RETRY(on) ::dormil::shell::testhooks::TrayRetry(on)
#define DORMIL_HOOK_TRAY_MOUSE(notification) \
  ::dormil::shell::testhooks::TrayMouseMessage(notification)
#define DORMIL_HOOK_CHECK_ALIVE(object, message) \
  ::dormil::shell::testhooks::CheckAlive(object, message)
#define DORMIL_HOOK_REPORT(message, wParam, walkThreads, answer) \
  ::dormil::shell::testhooks::ReportOnRequest(message, wParam, walkThreads, answer)
#define DORMIL_HOOK_SET_SYS_COLOR(message, wParam, lParam) \
  ::dormil::shell::testhooks::SetSysColorOnRequest(message, wParam, lParam)
#define DORMIL_HOOK_HANDLER(name) ::dormil::shell::testhooks::Handler(name)
#define DORMIL_HOOK_MENU(menu) ::dormil::shell::testhooks::Menu(menu)
#define DORMIL_HOOK_PAUSE_SECONDS(seconds) ::dormil::shell::testhooks::PauseSeconds(seconds)
#define DORMIL_HOOK_PAUSE_TIMER(ms) ::dormil::shell::testhooks::PauseTimer(ms)
#define DORMIL_HOOK_TRAY_PICTURE(name, size, loaded) \
  ::dormil::shell::testhooks::TrayPicture(name, size, loaded)
#define DORMIL_HOOK_TRAY_NOTICE(text, shown) ::dormil::shell::testhooks::TrayNotice(text, shown)
#define DORMIL_HOOK_FORMCREATE_END() ::dormil::shell::testhooks::RecordFormCreateEnd()
#define DORMIL_HOOK_LOOP_START() ::dormil::shell::testhooks::LoopStart()
#define DORMIL_HOOK_LAYOUT(textHeight) ::dormil::shell::testhooks::Layout(textHeight)
#define DORMIL_HOOK_LIST_COMPLETE(items) ::dormil::shell::testhooks::ListComplete(items)
#define DORMIL_HOOK_WALK_CANCEL_BEGIN()   \
  const std::uint64_t dormilCancelStart = \
      ::dormil::shell::testhooks::MicrosecondsSinceProcessStart()
#define DORMIL_HOOK_WALK_CANCEL_END() ::dormil::shell::testhooks::WalkCancelled(dormilCancelStart)
#define DORMIL_HOOK_INFOTIP(item, name) ::dormil::shell::testhooks::InfoTip(item, name)
#define DORMIL_HOOK_SPAN_BEGIN(start) \
  const std::uint64_t start = ::dormil::shell::testhooks::MicrosecondsSinceProcessStart()
#define DORMIL_HOOK_SPAN_END(name, start) ::dormil::shell::testhooks::Span(name, start)
#define DORMIL_HOOK_START_STEP(step) ::dormil::shell::testhooks::StartStep(step)
#define DORMIL_HOOK_MESSAGE_TIMER(window, message) \
  const ::dormil::shell::testhooks::MessageTimer dormilMessageTimer(window, message)

#else

#define DORMIL_HOOK_HANDLER(name) ((void)(name))
#define DORMIL_HOOK_MENU(menu) ((void)(menu))
#define DORMIL_HOOK_PAUSE_SECONDS(seconds) (seconds)
#define DORMIL_HOOK_PAUSE_TIMER(ms) ((void)(ms))
#define DORMIL_HOOK_TRAY_PICTURE(name, size, loaded) ((void)(name), (void)(size), (void)(loaded))
#define DORMIL_HOOK_TRAY_NOTICE(text, shown) ((void)(text), (void)(shown))
#define DORMIL_HOOK_FORMCREATE_END() ((void)0)
#define DORMIL_HOOK_LOOP_START() ((void)0)
#define DORMIL_HOOK_LAYOUT(textHeight) ((void)(textHeight))
#define DORMIL_HOOK_LIST_COMPLETE(items) ((void)0)
#define DORMIL_HOOK_WALK_CANCEL_BEGIN() ((void)0)
#define DORMIL_HOOK_WALK_CANCEL_END() ((void)0)
#define DORMIL_HOOK_INFOTIP(item, name) ((void)(item), (void)(name))
#define DORMIL_HOOK_SPAN_BEGIN(start) ((void)0)
#define DORMIL_HOOK_SPAN_END(name, start) ((void)(name))
#define DORMIL_HOOK_START_STEP(step) ((void)(step))
#define DORMIL_HOOK_MESSAGE_TIMER(window, message) ((void)(window), (void)(message))
#define DORMIL_HOOK_FAIL_POINT(point) ((void)(point))
#define DORMIL_HOOK_TRAY_ADD_FAILS() false
#define DORMIL_HOOK_TRAY_RETRY(on) ((void)(on))
#define DORMIL_HOOK_TRAY_MOUSE(notification) ((void)(notification))
#define DORMIL_HOOK_CHECK_ALIVE(object, message) ((void)(object), (void)(message))
#define DORMIL_HOOK_REPORT(message, wParam, walkThreads, answer) \
  ((void)(message), (void)(wParam), (void)(answer), false)
#define DORMIL_HOOK_SET_SYS_COLOR(message, wParam, lParam) \
  ((void)(message), (void)(wParam), (void)(lParam), false)

namespace dormil::shell::testhooks {
// Marks nothing outside the test build.
class Lifetime {
 public:
  explicit Lifetime(const void*) {}
};
}  // namespace dormil::shell::testhooks

#endif
