/*
 * Turns a menu command and a file path into a process launch and starts it. Planning does all the
 * checking: the path is vetted first, then the application, command line and directory are filled
 * in, and any refusal throws SaverFileError before CreateProcessA is reached. Running is just
 * planning followed by that one call, with its failure turned into the same exception type.
 */
#include "saver_file_commands.h"

#include <vector>

#include "path_parts.h"
#include "saver_file_info.h"
#include "screensaver.h"

namespace dormil {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:\..." or "\\server\share\...": never resolved against a current
// directory or a search path.
bool IsFullPath(const std::string& path) {
  // "C:x.scr" fails here: without the backslash it would depend on the drive's current directory.
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
  // Only the start of a UNC path is tested; whether the server and share exist shows up later,
  // when the attributes are read.
  return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

// Nothing is escaped, so the text must hold no quotation mark; CheckNamesFile has to run before a
// caption gets here.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string WindowsDirectory(FileSystem& files) {
  std::vector<char> buffer(261);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The call returns the length without the terminating zero when the path fits, but the size
    // needed when it does not. A result equal to or above the buffer size therefore means "grow
    // and ask again", and 0 means failure; three rounds bound the loop.
    const std::uint32_t length =
        files.GetWindowsDirectoryA(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (length == 0) break;
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
  throw SaverFileError("Cannot find the Windows directory to start Explorer.");
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  // The Windows directory can be a drive's root, where "C:\" already ends in the separator.
  if (!directory.empty() && directory.back() == '\\') return directory + name;
  return directory + "\\" + name;
}

void CheckNamesFile(FileSystem& files, const std::string& caption) {
  if (caption.find('"') != std::string::npos) {
    throw SaverFileError("The path " + caption +
                         " contains a quotation mark. Nothing was started.");
  }
  // Must precede the attribute query, which would resolve a relative name against the current
  // directory and might find some other file.
  if (!IsFullPath(caption)) {
    throw SaverFileError("\"" + caption + "\" is not a full file path. Nothing was started.");
  }
  const std::uint32_t attributes = files.GetFileAttributesA(caption);
  if (attributes == kInvalidFileAttributes) {
    throw SaverFileError("The file \"" + caption + "\" does not exist. Nothing was started.");
  }
  if ((attributes & kFileAttributeDirectory) != 0) {
    throw SaverFileError("\"" + caption + "\" is a folder, not a file. Nothing was started.");
  }
}

}  // namespace

std::string FileDirectory(FileSystem& files, const std::string& path) {
  std::size_t length = DirectoryPartLength(files, path);
  // Keep the root's separator ("C:\", "\\server\share" has none to keep).
  const bool root = length == 3 && path[1] == ':';
  // DirectoryPartLength never stops at a trail byte, so a backslash here is a real separator.
  // "C:\Dir\x.scr" gives length 7, cut to 6 for "C:\Dir".
  if (length > 0 && path[length - 1] == '\\' && !root) --length;
  return path.substr(0, length);
}

ProcessLaunch PlanSaverFileCommand(FileSystem& files, SaverFileCommand command,
                                   const std::string& caption, WindowHandle mainWindow) {
  CheckNamesFile(files, caption);
  ProcessLaunch launch;
  launch.directory = FileDirectory(files, caption);
  switch (command) {
    case SaverFileCommand::kPreview:
    case SaverFileCommand::kSettings:
      // Only the commands that run the file need it to be a program; opening its location merely
      // passes the path to Explorer.
      if (!IsPeProgram(files, caption)) {
        throw SaverFileError("The file \"" + caption +
                             "\" is not a Windows program. Nothing was started.");
      }
      launch.application = caption;
      // With a window handle of 0x50A, Settings on "C:\a.scr" yields "C:\a.scr" in quotes followed
      // by /c:1290.
      launch.commandLine =
          Quoted(caption) + (command == SaverFileCommand::kPreview
                                 ? std::string(" /s")
                                 : " /c:" + std::to_string(static_cast<std::uint64_t>(mainWindow)));
      break;
    case SaverFileCommand::kOpenLocation:
      launch.application = JoinPath(WindowsDirectory(files), "explorer.exe");
      // The quoted path follows the comma directly, so spaces in it do not split the /select
      // argument.
      launch.commandLine = Quoted(launch.application) + " /select," + Quoted(caption);
      break;
  }
  return launch;
}

void RunSaverFileCommand(FileSystem& files, Programs& programs, SaverFileCommand command,
                         const std::string& caption, WindowHandle mainWindow) {
  const ProcessLaunch launch = PlanSaverFileCommand(files, command, caption, mainWindow);
  long error = 0;
  if (programs.CreateProcessA(launch.application, launch.commandLine, launch.directory, &error) ==
      0) {
    throw SaverFileError("Cannot start \"" + launch.application + "\" (error " +
                         std::to_string(error) + ").");
  }
}

}  // namespace dormil
