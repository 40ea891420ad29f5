// FakePrograms: programs as files of a FakeFileSystem, with the version
// description and string resources a test gives them, and the processes
// started. Like Windows, it maps (LoadStringFromFileA) and starts
// (CreateProcessA) only a file whose contents are a PE image ("MZ",
// e_lfanew, "PE\0\0"); a file without a description or string has none.
//
// Logged calls:
//   GetFileDescriptionA    "path"
//   LoadStringFromFileA    "path, id"
//   CreateProcessA         "application | commandLine | directory"
//   FindProcessesByExeName "name"
//   ExeNameOfProcess       "processId"
//   OwnProgramPath         ""
//   ListProgramWindows     ""
// Thread-safe; what a getter returns is a copy.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fake_call_recorder.h"
#include "fake_file_system.h"
#include "programs.h"

namespace dormil {

// CreateProcessA's error for a file that is no program.
inline constexpr long kErrorBadExeFormat = 193;

class FakePrograms : public Programs, public FakeCallRecorder {
 public:
  explicit FakePrograms(FakeFileSystem& files) : files_(files) {}

  bool GetFileDescriptionA(const std::string& path, std::string* description) override;
  bool LoadStringFromFileA(const std::string& path, std::uint32_t id, std::string* text) override;
  int CreateProcessA(const std::string& applicationName, const std::string& commandLine,
                     const std::string& currentDirectory, long* error) override;
  std::vector<std::uint32_t> FindProcessesByExeName(const std::string& name) override;
  std::string ExeNameOfProcess(std::uint32_t processId) override;
  // kOwnProgramPath unless a test sets another (empty: it cannot be had).
  std::string OwnProgramPath() override;

  static constexpr const char* kOwnProgramPath = "C:\\Program Files\\Dormil\\dormil.exe";
  void SetOwnProgramPath(std::string path);
  // A running process: its id and its executable's file name (added in
  // this order; an id added again replaces the earlier one). EndProcess
  // removes it.
  void AddProcess(std::uint32_t processId, std::string exeName);
  void EndProcess(std::uint32_t processId);
  std::vector<ProgramWindow> ListProgramWindows() override;

  // The description and strings of a file (the file is added to the file
  // system when missing).
  void SetFileDescription(const std::string& path, std::string description);
  void SetFileString(const std::string& path, std::uint32_t id, std::string text);
  // A minimal PE image: the contents a file needs to be a startable program.
  static std::string MinimalPeImage();

  // Processes started with CreateProcessA, in order.
  struct Launch {
    std::string application;
    std::string commandLine;
    std::string directory;
    bool operator==(const Launch&) const = default;
  };
  std::vector<Launch> Launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
  }

  // --- Programs with a window.
  // A top-level window put on top of the z-order (ListProgramWindows lists
  // it first): visible or not, any title (an empty one too). Returns its
  // number for CloseWindow.
  int OpenWindow(ProgramWindow window, bool visible = true);
  void CloseWindow(int number);

 private:
  struct Resources {
    std::optional<std::string> description;
    std::map<std::uint32_t, std::string> strings;
  };
  // The resources of the file a path names; null when it has none.
  const Resources* ResourcesOf(const std::string& path) const;

  FakeFileSystem& files_;
  mutable std::mutex mutex_;
  std::map<std::string, Resources> resources_;  // by the file's final path
  std::vector<Launch> launches_;
  std::vector<std::pair<std::uint32_t, std::string>> processes_;
  std::string ownProgramPath_ = kOwnProgramPath;

  struct OpenedWindow {
    int number;
    ProgramWindow window;
    bool visible;
  };
  std::vector<OpenedWindow> windows_;  // top of the z-order first
  int windowsOpened_ = 0;
};

}  // namespace dormil
