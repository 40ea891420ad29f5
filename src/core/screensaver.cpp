#include "screensaver.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dormil {

namespace {

[[noreturn]] void RegistryError(const char* text, const std::string& name) {
  throw ERegistryException(std::string(text) + " '" + name + "'");
}

}  // namespace

// Desktop key access -----------------------------------------------------------

DesktopKeyAccess::DesktopKeyAccess(WinPort& port) : port_(port) {
  const char* path = kDesktopKeyPath;
  if (*path == '\\') ++path;  // absolute path: opened from the root key itself
  KeyHandle key = 0;
  std::uint32_t disposition = 0;
  if (port_.RegCreateKeyExA(kHkeyCurrentUser, path, kRegOptionNonVolatile, kKeyAllAccess, &key,
                            &disposition) == kErrorSuccess) {
    key_ = key;
  }
}

DesktopKeyAccess::~DesktopKeyAccess() {
  if (key_ != 0) port_.RegCloseKey(key_);
}

std::string DesktopKeyAccess::ReadString(const std::string& name) {
  if (key_ == 0) return {};
  std::uint32_t type = kRegNone;
  std::uint32_t size = 0;
  if (port_.RegQueryValueExA(key_, name, &type, nullptr, &size) != kErrorSuccess || size == 0) {
    return {};
  }
  std::string data(size, '\0');
  std::uint32_t got = size;
  if (port_.RegQueryValueExA(key_, name, &type, reinterpret_cast<std::uint8_t*>(data.data()),
                             &got) != kErrorSuccess) {
    RegistryError("Failed to get data for", name);
  }
  if (type != kRegSz && type != kRegExpandSz) RegistryError("Invalid data type for", name);
  data.resize(std::min<std::size_t>(got, size));
  std::size_t zero = data.find('\0');
  if (zero != std::string::npos) data.resize(zero);
  return data;
}

void DesktopKeyAccess::WriteString(const std::string& name, const std::string& value) {
  if (key_ == 0) RegistryError("Failed to set data for", name);
  // c_str() carries the one terminating zero byte.
  if (port_.RegSetValueExA(key_, name, kRegSz, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                           static_cast<std::uint32_t>(value.size() + 1)) != kErrorSuccess) {
    RegistryError("Failed to set data for", name);
  }
}

// System parameters ------------------------------------------------------------

bool IsScreenSaverActive(WinPort& port) {
  std::int32_t active = 0;
  return port.SystemParametersInfoA(kSpiGetScreenSaveActive, 0, &active, 0) != 0 && active != 0;
}

bool StartScreenSaver(WinPort& port) {
  if (!IsScreenSaverActive(port)) return false;
  port.PostMessageA(port.GetDesktopWindow(), kWmSysCommand, kScScreenSave, 0);
  return true;
}

void SetScreenSaverActive(WinPort& port, bool enable) {
  port.SystemParametersInfoA(kSpiSetScreenSaveActive, enable ? 1 : 0, nullptr, 0);
}

int GetScreenSaverTimeout(WinPort& port) {
  std::int32_t seconds = 0;
  if (port.SystemParametersInfoA(kSpiGetScreenSaveTimeout, 0, &seconds, 0) == 0) return 0;
  return seconds / 60;  // truncates toward zero
}

bool SetScreenSaverTimeout(WinPort& port, int minutes) {
  if (minutes < 1 || minutes > 60) return false;
  return port.SystemParametersInfoA(kSpiSetScreenSaveTimeout,
                                    static_cast<std::uint32_t>(minutes * 60), nullptr, 0) != 0;
}

void SetSessionScreenSaveSecure(WinPort& port, bool secure) {
  port.SystemParametersInfoA(kSpiSetScreenSaveSecure, secure ? 1 : 0, nullptr, 0);
}

// Registry values --------------------------------------------------------------

std::string ReadScreenSaverPath(WinPort& port) {
  DesktopKeyAccess access(port);
  return access.ReadString(kScreenSaverPathValue);
}

void WriteScreenSaverPath(WinPort& port, const std::string& path) {
  DesktopKeyAccess access(port);
  access.WriteString(kScreenSaverPathValue, path);
}

std::string ReadScreenSaverSecure(DesktopKeyAccess& access) {
  return access.ReadString(kScreenSaverSecureValue);
}

void WriteScreenSaverSecure(DesktopKeyAccess& access, const std::string& value) {
  access.WriteString(kScreenSaverSecureValue, value);
}

// Paths -----------------------------------------------------------------------

namespace {

// Scans text from `from` (which must lie on a character boundary) and returns
// the index just past the last "\" or ":" at or after it, or `found` when there
// is none. A byte that follows a lead byte is a trail byte and never counts.
std::size_t LastDelimiterEnd(WinPort& port, std::string_view text, std::size_t from,
                             std::size_t found) {
  for (std::size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' || c == ':') {
      found = i + 1;
    } else if (port.IsDBCSLeadByte(static_cast<std::uint8_t>(c))) {
      ++i;  // skip the trail byte
    }
  }
  return found;
}

}  // namespace

std::size_t DirectoryPartLength(WinPort& port, std::string_view text) {
  return LastDelimiterEnd(port, text, 0, 0);
}

std::string FileNamePart(WinPort& port, std::string_view path) {
  return std::string(path.substr(DirectoryPartLength(port, path)));
}

// Discovery -----------------------------------------------------------------------

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether path names root itself or lies below it, compared without regard to
// case and only at path-component boundaries.
bool IsWithin(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() < root.size()) return false;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (Fold(path[i]) != Fold(root[i])) return false;
  }
  return path.size() == root.size() || root.back() == '\\' || path[root.size()] == '\\';
}

bool SamePath(const std::string& a, const std::string& b) {
  return a.size() == b.size() && IsWithin(a, b);
}

// Closes a file search when it goes out of scope.
class SearchGuard {
 public:
  SearchGuard(WinPort& port, FindHandle handle) : port_(port), handle_(handle) {}
  ~SearchGuard() {
    if (handle_ != 0) port_.FindClose(handle_);
  }
  SearchGuard(const SearchGuard&) = delete;
  SearchGuard& operator=(const SearchGuard&) = delete;

 private:
  WinPort& port_;
  FindHandle handle_;
};

// One walk. `path_` is one buffer shared by every level: on entry to a level
// it holds that level's whole pattern, and the level keeps its directory part
// as the buffer's prefix while it works, so that an entry costs no string of
// its own.
class Walk {
 public:
  Walk(WinPort& port, bool recurse, const ScreenSaverSink& sink)
      : port_(port), recurse_(recurse), sink_(sink) {}

  void Run(const std::string& pattern) {
    path_ = pattern;
    topDirLength_ = DirectoryPartLength(port_, path_);
    Level(topDirLength_);
  }

 private:
  enum class LinkVerdict { kSkip, kWalkUnresolved, kWalkOutside };

  // Searches the pattern held in path_, whose directory part is
  // path_[0, dirLength).
  void Level(std::size_t dirLength) {
    const std::string mask = path_.substr(dirLength);

    // File pass: the whole pattern; directories are passed over.
    {
      const FindHandle search = port_.FindFirstFileA(path_, &entry_);
      const SearchGuard guard(port_, search);
      if (search != 0) {
        do {
          if ((entry_.attributes & kFileAttributeDirectory) != 0) continue;
          path_.resize(dirLength);
          path_ += entry_.name;
          sink_(path_);
        } while (port_.FindNextFileA(search, &entry_) != 0);
      }
    }
    if (!recurse_) return;

    // Directory pass: every subdirectory whose name does not start with ".".
    path_.resize(dirLength);
    path_ += "*.*";
    const FindHandle search = port_.FindFirstFileA(path_, &entry_);
    const SearchGuard guard(port_, search);
    if (search == 0) return;
    do {
      if (entry_.name.empty() || entry_.name[0] == '.' ||
          (entry_.attributes & kFileAttributeDirectory) == 0) {
        continue;
      }
      path_.resize(dirLength);
      path_ += entry_.name;
      LinkVerdict verdict = LinkVerdict::kWalkUnresolved;
      if ((entry_.attributes & kFileAttributeReparsePoint) != 0) {
        verdict = CheckLink(dirLength);
        if (verdict == LinkVerdict::kSkip) continue;
      }
      path_ += '\\';
      path_ += mask;
      // The child's directory part, as a fresh split of its pattern finds it;
      // the first dirLength bytes end on a separator, so the scan starts there.
      Level(LastDelimiterEnd(port_, path_, dirLength, dirLength));
      if (verdict == LinkVerdict::kWalkOutside) linkRoots_.pop_back();
    } while (port_.FindNextFileA(search, &entry_) != 0);
  }

  // path_ holds the path of a reparse-point directory, whose directory part
  // is path_[0, dirLength). A link whose final path lies inside the tree being
  // walked (the top directory, or the target of a link entered on the way
  // down) is skipped; one that leads elsewhere is walked and its target joins
  // the tree while it is walked. One that cannot be resolved, or that resolves
  // to itself (a reparse point that is no link), is walked as a plain
  // directory.
  LinkVerdict CheckLink(std::size_t dirLength) {
    std::string target;
    if (!port_.GetFinalPathNameA(path_, &target)) return LinkVerdict::kWalkUnresolved;
    std::string self;
    if (port_.GetFinalPathNameA(path_.substr(0, dirLength) + ".", &self)) {
      if (!self.empty() && self.back() != '\\') self += '\\';
      self.append(path_, dirLength);
      if (SamePath(target, self)) return LinkVerdict::kWalkUnresolved;
    }
    if (!topResolved_) {
      topResolved_ = true;
      std::string top = path_.substr(0, topDirLength_) + ".";
      if (!port_.GetFinalPathNameA(top, &topRoot_)) topRoot_.clear();
    }
    if (IsWithin(target, topRoot_)) return LinkVerdict::kSkip;
    for (const std::string& root : linkRoots_) {
      if (IsWithin(target, root)) return LinkVerdict::kSkip;
    }
    linkRoots_.push_back(std::move(target));
    return LinkVerdict::kWalkOutside;
  }

  WinPort& port_;
  const bool recurse_;
  const ScreenSaverSink& sink_;
  std::string path_;
  std::size_t topDirLength_ = 0;
  FindData entry_;
  bool topResolved_ = false;
  std::string topRoot_;
  std::vector<std::string> linkRoots_;
};

}  // namespace

void FindScreenSavers(WinPort& port, const std::string& pattern, bool recurse,
                      const ScreenSaverSink& sink) {
  Walk walk(port, recurse, sink);
  walk.Run(pattern);
}

}  // namespace dormil
