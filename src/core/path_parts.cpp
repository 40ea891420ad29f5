#include "path_parts.h"

namespace dormil {

namespace {

// Scans text from `from` (which must lie on a character boundary) and returns
// the index just past the last "\" or ":" at or after it, or `found` when there
// is none. A byte that follows a lead byte is a trail byte and never counts.
std::size_t LastDelimiterEnd(FileSystem& files, std::string_view text, std::size_t from,
                             std::size_t found) {
  for (std::size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' || c == ':') {
      found = i + 1;
    } else if (files.IsDBCSLeadByte(static_cast<std::uint8_t>(c))) {
      ++i;  // skip the trail byte
    }
  }
  return found;
}

}  // namespace

std::size_t DirectoryPartLength(FileSystem& files, std::string_view text) {
  return LastDelimiterEnd(files, text, 0, 0);
}

std::string FileNamePart(FileSystem& files, std::string_view path) {
  return std::string(path.substr(DirectoryPartLength(files, path)));
}

}  // namespace dormil
