// The commands of the screensaver list's context menu: Preview (the file run
// with "/s", as Windows' own dialog does), Settings (with "/c:<decimal handle
// of the main window>") and Open file location (Explorer with the file
// selected). Each takes the item's caption as it reads now, checks it, and
// starts exactly the file it names: the path is always quoted and given to
// CreateProcessA as the program itself, so nothing is searched for or parsed
// by a shell.
#pragma once

#include <stdexcept>
#include <string>

#include "file_system.h"
#include "programs.h"

namespace dormil {

enum class SaverFileCommand { kPreview, kSettings, kOpenLocation };

struct SaverFileMenuItem {
  int commandId;  // the menu item's command identifier
  const char* caption;
  SaverFileCommand command;
  const char* handlerName;  // as the test build logs it
};

// The context menu, top to bottom.
inline constexpr SaverFileMenuItem kSaverFileMenu[] = {
    {1, "&Preview", SaverFileCommand::kPreview, "PreviewClick"},
    {2, "&Settings...", SaverFileCommand::kSettings, "SettingsClick"},
    {3, "Open file &location", SaverFileCommand::kOpenLocation, "OpenLocationClick"},
};

// Why a command started nothing; the message is shown to the user as is.
class SaverFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What CreateProcessA gets.
struct ProcessLaunch {
  std::string application;  // lpApplicationName: the program's full path
  std::string commandLine;  // starts with the quoted program path
  std::string directory;    // lpCurrentDirectory
  bool operator==(const ProcessLaunch&) const = default;
};

// Checks the caption and builds the launch. Throws SaverFileError when the
// caption holds a quotation mark or is not a full path, names nothing or a
// folder, or (Preview, Settings) names a file that is not a Windows program.
ProcessLaunch PlanSaverFileCommand(FileSystem& files, SaverFileCommand command,
                                   const std::string& caption, WindowHandle mainWindow);

// Plans and starts the command. Throws SaverFileError when the plan is
// refused or the process cannot be started; then nothing runs.
void RunSaverFileCommand(FileSystem& files, Programs& programs, SaverFileCommand command,
                         const std::string& caption, WindowHandle mainWindow);

// The directory part of a full file path, as a current directory: without
// the last "\" unless that is the root's ("C:\x.scr" gives "C:\").
std::string FileDirectory(FileSystem& files, const std::string& path);

}  // namespace dormil
