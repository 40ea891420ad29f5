// The watch of a pause "while" a program runs, on the real Windows API (under
// Wine): the process waited for is a second copy of this program that runs
// until its input pipe closes. A request that is refused (no such process, one
// that has ended, another program's image under the id) leaves the running
// watch as it was: its process's end still reaches the window.
#include "program_end_watch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace dormil::shell {
namespace {

// The child's side: reads its input until the parent closes it.
TEST(ProgramEndWatchChild, DISABLED_ReadsUntilItsInputCloses) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(input, &byte, 1, &got, nullptr) && got != 0) {
  }
}

std::wstring OwnPath() {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), length);
}

// This program's file name, as the watch compares it.
std::string OwnFileName() {
  const std::wstring path = OwnPath();
  const std::size_t slash = path.find_last_of(L"\\/");
  std::string name;
  for (const wchar_t c : path.substr(slash == std::wstring::npos ? 0 : slash + 1)) {
    name.push_back(static_cast<char>(c));  // the build's names are ASCII
  }
  return name;
}

// A running copy of this program; it ends when End() closes its input.
class Child {
 public:
  Child() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    if (!CreatePipe(&read, &write_, &inherit, 0)) return;
    SetHandleInformation(write_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = L"\"" + OwnPath() +
                        L"\" --gtest_also_run_disabled_tests "
                        L"--gtest_filter=ProgramEndWatchChild.DISABLED_ReadsUntilItsInputCloses";
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &info)) {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
      id_ = info.dwProcessId;
    }
    CloseHandle(read);
  }
  ~Child() {
    End();
    if (process_ != nullptr) CloseHandle(process_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::uint32_t Id() const { return id_; }
  // Closes its input and waits for it to end.
  bool End() {
    if (write_ != nullptr) CloseHandle(write_);
    write_ = nullptr;
    return process_ != nullptr && WaitForSingleObject(process_, 30000) == WAIT_OBJECT_0;
  }

 private:
  HANDLE write_ = nullptr;
  HANDLE process_ = nullptr;
  std::uint32_t id_ = 0;
};

// A message-only window: where the watch posts the end.
class Target {
 public:
  Target()
      : window_(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr)) {}
  ~Target() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  HWND get() const { return window_; }

  // The next kMsgProgramEnded's wParam, waiting at most `ms`; false when
  // none came.
  bool NextEnd(DWORD ms, WPARAM* number) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
      MSG msg;
      if (PeekMessageA(&msg, window_, kMsgProgramEnded, kMsgProgramEnded, PM_REMOVE)) {
        *number = msg.wParam;
        return true;
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                QS_POSTMESSAGE);
    }
  }

 private:
  HWND window_;
};

TEST(ProgramEndWatch, ARefusedRequestLeavesTheRunningWatch) {
  Target target;
  ASSERT_NE(target.get(), nullptr);
  Child watched;
  Child ended;
  ASSERT_NE(watched.Id(), 0u);
  ASSERT_NE(ended.Id(), 0u);
  ASSERT_TRUE(ended.End());
  const std::string program = OwnFileName();

  ProgramEndWatch watch(target.get());
  ASSERT_TRUE(watch.WatchProcess(watched.Id(), program));
  struct Refused {
    const char* name;
    std::uint32_t processId;
    std::string program;
  };
  const Refused kRefused[] = {
      {"a process id no process has", 4000000, ""},
      {"a process that has ended", ended.Id(), program},
      {"another program's image under the id", watched.Id(), "notepad.exe"},
  };
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(watch.WatchProcess(c.processId, c.program));
  }
  WPARAM number = 0;
  EXPECT_FALSE(target.NextEnd(0, &number)) << "an end before the process ended";
  ASSERT_TRUE(watched.End());
  ASSERT_TRUE(target.NextEnd(20000, &number)) << "the first process's end did not arrive";
  EXPECT_TRUE(watch.EndedNow(number));
}

TEST(ProgramEndWatch, TheImageIsComparedWithoutCaseAndANameWithAQuestionMarkIsNotChecked) {
  Target target;
  ASSERT_NE(target.get(), nullptr);
  Child child;
  ASSERT_NE(child.Id(), 0u);
  std::string upper = OwnFileName();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string kNames[] = {OwnFileName(), upper, "?????.exe", ""};
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    ProgramEndWatch watch(target.get());
    EXPECT_TRUE(watch.WatchProcess(child.Id(), name));
  }
}

}  // namespace
}  // namespace dormil::shell
