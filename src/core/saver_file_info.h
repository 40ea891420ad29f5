// What Dormil learns about a screensaver file without running it: whether it
// is a Windows program (a PE image) and the name Windows' own screensaver
// dialog would show for it.
#pragma once

#include <string>

#include "file_system.h"
#include "programs.h"

namespace dormil {

// True when the file starts with the "MZ" header whose e_lfanew field (at
// offset 0x3C) points at the "PE\0\0" signature. Reads the file only.
bool IsPeProgram(FileSystem& files, const std::string& path);

// The screensaver's friendly name: the FileDescription of its version
// resource when that is present and not blank, else its string resource 1
// when that is not blank, else "". Surrounding blanks are removed. Reads
// resources only; nothing of the file runs.
std::string FriendlyScreenSaverName(Programs& programs, const std::string& path);

}  // namespace dormil
