// The parts of a path as the window shows them: where its directory ends and
// its file name begins, by the ANSI code page's characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "file_system.h"

namespace dormil {

// Index just past the last "\" or ":" of text, not counting a "\" that is the
// trail byte of a double-byte character of the ANSI code page (the port's
// IsDBCSLeadByte); 0 when there is none.
std::size_t DirectoryPartLength(FileSystem& files, std::string_view text);
// The file-name part of a path: the text after its last "\" or ":"; the
// whole text when it holds neither.
std::string FileNamePart(FileSystem& files, std::string_view path);

}  // namespace dormil
