// Programs as files: their version resource, their strings, and starting one.
// Win32Programs (src/port) is the real one, FakePrograms (src/port) the
// in-memory one; the contract tests (tests/contract) check both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port_types.h"

namespace dormil {

// A top-level window and the program it belongs to.
struct ProgramWindow {
  std::uint32_t processId = 0;
  std::string program;  // the file name of the process's image ("notepad.exe"), UTF-8
  std::string title;    // the window's text, UTF-8
  bool operator==(const ProgramWindow&) const = default;
};

class Programs {
 public:
  virtual ~Programs() = default;

  // The FileDescription string of the file's version resource
  // (GetFileVersionInfoSizeA, GetFileVersionInfoA, VerQueryValueA): of the
  // first language listed under \VarFileInfo\Translation, else of US English
  // in code page 1252 or in Unicode. False when there is none.
  virtual bool GetFileDescriptionA(const std::string& path, std::string* description) = 0;
  // String resource `id` of the file, mapped as an image resource without
  // running any of its code (LoadLibraryExA with LOAD_LIBRARY_AS_DATAFILE |
  // LOAD_LIBRARY_AS_IMAGE_RESOURCE, LoadStringA, FreeLibrary). False when the
  // file cannot be mapped or has no such string.
  virtual bool LoadStringFromFileA(const std::string& path, std::uint32_t id,
                                   std::string* text) = 0;
  // CreateProcessA(applicationName, commandLine, no handle inheritance, no
  // creation flags, this process's environment, currentDirectory, default
  // start-up info); the new process's handles are closed at once. Returns the
  // BOOL; on failure *error (may be null) is GetLastError().
  virtual int CreateProcessA(const std::string& applicationName, const std::string& commandLine,
                             const std::string& currentDirectory, long* error) = 0;
  // The ids of the running processes whose executable's file name
  // (Toolhelp32 snapshot, PROCESSENTRY32's szExeFile) is `name`, letters A to
  // Z compared without case, in the snapshot's order; empty when there is
  // none or no snapshot could be taken.
  virtual std::vector<std::uint32_t> FindProcessesByExeName(const std::string& name) = 0;
  // The executable's file name of a running process (the same snapshot's
  // szExeFile); empty when no such process runs.
  virtual std::string ExeNameOfProcess(std::uint32_t processId) = 0;
  // This program's own path (GetModuleFileNameA of the process's module);
  // empty when it cannot be had whole.
  virtual std::string OwnProgramPath() = 0;

  // --- Programs with a window (a pause while a program runs).
  // Every visible top-level window with a title (EnumWindows, IsWindowVisible,
  // GetWindowTextW: up to 1024 UTF-16 units, and no message is sent to
  // another process's window), in EnumWindows' order (top of the z-order first): its
  // process (GetWindowThreadProcessId) and that process's program, the file
  // name part of QueryFullProcessImageNameW (opened with
  // PROCESS_QUERY_LIMITED_INFORMATION); the program is empty when the process
  // cannot be asked. Titles and names in UTF-8, whatever the ANSI code page.
  virtual std::vector<ProgramWindow> ListProgramWindows() = 0;
};

}  // namespace dormil
