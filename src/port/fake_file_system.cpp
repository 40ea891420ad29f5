#include "fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "lead_bytes.h"
#include "reference_mask.h"

namespace dormil {

using fake_names::EqualsNoCase;
using fake_names::Hex;
using fake_names::IsSeparator;
using fake_names::IsShiftJisLead;
using fake_names::SplitPath;

namespace {

// How many links one path resolution may follow before giving up.
constexpr int kMaxLinkHops = 32;

bool IsShortNameChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    return true;
  }
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Whether the name is already a DOS 8.3 name (case aside), so that it has no
// generated short name of its own.
bool IsDosName(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::size_t baseLength = dot == std::string::npos ? name.size() : dot;
  const std::size_t extLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (baseLength == 0 || baseLength > 8 || extLength > 3) return false;
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c == '.' || IsShortNameChar(c); });
}

// The generated short name, in the usual form: up to six characters of the
// base, "~1", and up to three of the last extension, upper case.
std::string ShortName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  auto pick = [](const std::string& from, std::size_t limit) {
    std::string out;
    for (char c : from) {
      if (out.size() == limit) break;
      if (IsShortNameChar(c)) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
  };
  std::string shortName = pick(name.substr(0, dot == 0 ? name.size() : dot), 6) + "~1";
  if (dot != std::string::npos && dot != 0) {
    shortName += '.';
    shortName += pick(name.substr(dot + 1), 3);
  }
  return shortName;
}

// cAlternateFileName: the generated short name of a name that is no 8.3 name;
// none for one that is.
std::string ShortNameOf(const std::string& name) {
  if (name == "." || name == ".." || IsDosName(name)) return {};
  return ShortName(name);
}

// The lead bytes of the fake's code pages, for the reference mask matcher.
const LeadByteTable& LeadBytesOf(bool dbcs) {
  static const LeadByteTable kSingleByte;
  static const LeadByteTable kShiftJis = [] {
    FakeFileSystem port;
    port.SetCodePage(FakeCodePage::kShiftJis);
    return LeadByteTable::FromPort(port);
  }();
  return dbcs ? kShiftJis : kSingleByte;
}

// The pattern's length in characters of the code page; under UTF-8 in
// UTF-16 units, as Windows converts it.
std::size_t CharacterCount(const std::string& text, bool dbcs, bool utf8 = false) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i, ++count) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (utf8) {
      if (byte >= 0x80 && byte < 0xC0) --count;  // a continuation byte
      if (byte >= 0xF0) ++count;                 // beyond the BMP: a surrogate pair
    } else if (dbcs && IsShiftJisLead(text[i]) && i + 1 < text.size()) {
      ++i;
    }
  }
  return count;
}

}  // namespace

struct FakeFileSystem::Node {
  std::string name;
  std::uint32_t attributes = kFileAttributeDirectory;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  bool isLink = false;
  std::string linkTarget;
  // A name in UTF-8 that code pages other than 65001 may not hold (SetUnicodeName), and its
  // 8.3 name (empty: none).
  bool unicodeName = false;
  std::string shortName;
  // Where the node stands among its parent's children, in the order they were added.
  std::uint64_t order = 0;

  bool IsDirectory() const { return (attributes & kFileAttributeDirectory) != 0; }

  // The children by name and by 8.3 name, each lowered byte by byte: two names that compare
  // equal under any code page lower to the same key, so a lookup only compares the few
  // children under its key. A directory of thousands of entries is then no quadratic build.
  void Index(Node* child, const std::string& childName) {
    if (!childName.empty()) index_.emplace(fake_names::LowerCase(childName), child);
  }
  void Unindex(const Node* child, const std::string& childName) {
    auto [first, last] = index_.equal_range(fake_names::LowerCase(childName));
    for (auto it = first; it != last; ++it) {
      if (it->second == child) {
        index_.erase(it);
        return;
      }
    }
  }
  void AddChild(std::unique_ptr<Node> child) {
    child->order = nextOrder_++;
    Index(child.get(), child->name);
    children.push_back(std::move(child));
  }
  void RemoveChild(const Node* child) {
    Unindex(child, child->name);
    if (!child->shortName.empty()) Unindex(child, child->shortName);
    children.erase(std::find_if(children.begin(), children.end(),
                                [child](const auto& c) { return c.get() == child; }));
  }
  void SetShortName(Node* child, std::string newShortName) {
    if (!child->shortName.empty()) Unindex(child, child->shortName);
    child->shortName = std::move(newShortName);
    Index(child, child->shortName);
  }
  // The first child, in the order added, that the test accepts among those whose name or 8.3
  // name lowers to the key of childName.
  template <typename Accepts>
  Node* FirstChild(std::string_view childName, Accepts accepts) const {
    Node* found = nullptr;
    auto [first, last] = index_.equal_range(fake_names::LowerCase(std::string(childName)));
    for (auto it = first; it != last; ++it) {
      Node* child = it->second;
      if ((found == nullptr || child->order < found->order) && accepts(*child)) found = child;
    }
    return found;
  }
  // By the name as added, or by the 8.3 name given to a name in UTF-8.
  Node* Child(std::string_view childName, bool dbcs) const {
    Node* byName = FirstChild(
        childName, [&](const Node& child) { return EqualsNoCase(child.name, childName, dbcs); });
    if (byName != nullptr) return byName;
    return FirstChild(childName, [&](const Node& child) {
      return !child.shortName.empty() && EqualsNoCase(child.shortName, childName, dbcs);
    });
  }

 private:
  std::unordered_multimap<std::string, Node*> index_;
  std::uint64_t nextOrder_ = 0;
};

FakeFileSystem::FakeFileSystem() = default;
FakeFileSystem::~FakeFileSystem() = default;

void FakeFileSystem::SetCurrentDirectory(const std::string& path) {
  std::lock_guard lock(mutex_);
  currentDirectory_ = path;
  ForgetResolvedPaths();
}

void FakeFileSystem::SetCodePage(CodePage codePage) {
  std::lock_guard lock(mutex_);
  codePage_ = codePage;
  ForgetResolvedPaths();
}

void FakeFileSystem::SetFileContents(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  Node* node = Resolve(path, true, 0);
  if (node == nullptr) node = MakeNode(path, kFileAttributeArchive);
  contents_[node] = std::move(bytes);
}

FakeFileSystem::Node* FakeFileSystem::FileNode(const std::string& path) const {
  Node* node = Resolve(path, true, 0);
  return node == nullptr || node->IsDirectory() ? nullptr : node;
}

std::string FakeFileSystem::FileOrNew(const std::string& path) {
  std::lock_guard lock(mutex_);
  Node* node = Resolve(path, true, 0);
  if (node == nullptr) node = MakeNode(path, kFileAttributeArchive);
  return NodePath(node);
}

std::optional<std::string> FakeFileSystem::FinalFilePath(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = FileNode(path);
  if (node == nullptr) return std::nullopt;
  return NodePath(node);
}

std::optional<std::string> FakeFileSystem::FileContents(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = FileNode(path);
  if (node == nullptr) return std::nullopt;
  const auto found = contents_.find(node);
  return found == contents_.end() ? std::string() : found->second;
}

bool FakeFileSystem::IsDirectory(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path, true, 0);
  return node != nullptr && node->IsDirectory();
}

std::string FakeFileSystem::Absolute(const std::string& path) const {
  auto driveOf = [](const std::string& p) { return p.size() >= 2 ? p.substr(0, 2) : p; };
  if (path.size() >= 2 && path[1] == ':') {
    std::string rest = path.substr(2);
    if (!rest.empty() && IsSeparator(rest.front())) return path;
    // Drive-relative ("A:x"): the current directory when on that drive.
    if (EqualsNoCase(driveOf(currentDirectory_), path.substr(0, 2), Dbcs())) {
      return currentDirectory_ + "\\" + rest;
    }
    return path.substr(0, 2) + "\\" + rest;
  }
  if (!path.empty() && IsSeparator(path.front())) return driveOf(currentDirectory_) + path;
  return currentDirectory_ + "\\" + path;
}

namespace {

// The components of an absolute path with "." and ".." applied lexically, as
// Windows normalises a path before it looks at the disk. The first is the drive.
std::vector<std::string_view> NormalPath(std::string_view absolute, bool dbcs) {
  std::vector<std::string_view> parts = SplitPath(absolute, dbcs);
  std::size_t kept = 0;
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (kept > 1) --kept;
      continue;
    }
    parts[kept++] = part;
  }
  parts.resize(kept);
  return parts;
}

}  // namespace

FakeFileSystem::Node* FakeFileSystem::Follow(Node* node, int hops) const {
  while (node != nullptr && node->isLink) {
    if (++hops > kMaxLinkHops) return nullptr;
    node = Resolve(node->linkTarget, true, hops);
  }
  return node;
}

FakeFileSystem::Node* FakeFileSystem::Resolve(const std::string& path, bool followLastLink,
                                              int hops) const {
  if (hops != 0) return ResolveAnew(path, followLastLink, hops);
  auto& known = resolved_[followLastLink ? 1 : 0];
  const auto it = known.find(path);
  if (it != known.end()) return it->second;
  Node* node = ResolveAnew(path, followLastLink, hops);
  known.emplace(path, node);
  return node;
}

FakeFileSystem::Node* FakeFileSystem::ResolveAnew(const std::string& path, bool followLastLink,
                                                  int hops) const {
  const std::string absolute = Absolute(path);
  const std::vector<std::string_view> parts = NormalPath(absolute, Dbcs());
  if (parts.empty()) return nullptr;
  Node* node = nullptr;
  for (const auto& drive : drives_) {
    if (EqualsNoCase(drive->name, parts[0], Dbcs())) node = drive.get();
  }
  for (std::size_t i = 1; i < parts.size() && node != nullptr; ++i) {
    node = Follow(node, hops);
    if (node == nullptr || !node->IsDirectory()) return nullptr;
    node = AnsiChild(*node, parts[i]);
  }
  return followLastLink ? Follow(node, hops) : node;
}

namespace {

// Each character of a UTF-8 name that is no ASCII character, as "?": what the A functions
// return for a character the ANSI code page cannot hold.
std::string LossyName(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b >= 0xC0) {  // a lead byte; continuation bytes (0x80-0xBF) add nothing
      out += '?';
    }
  }
  return out;
}

}  // namespace

std::string FakeFileSystem::AnsiName(const Node& node) const {
  if (!node.unicodeName || codePage_ == CodePage::kUtf8) return node.name;
  return LossyName(node.name);
}

FakeFileSystem::Node* FakeFileSystem::AnsiChild(const Node& parent,
                                                std::string_view childName) const {
  return parent.FirstChild(childName, [&](const Node& child) {
    // A name the code page cannot hold opens by its 8.3 name only ("?" is no character of a
    // path).
    if (!child.unicodeName || codePage_ == CodePage::kUtf8) {
      if (EqualsNoCase(child.name, childName, Dbcs())) return true;
    }
    return !child.shortName.empty() && EqualsNoCase(child.shortName, childName, Dbcs());
  });
}

std::string FakeFileSystem::NodePath(const Node* node) const {
  std::string path;
  for (; node->parent != nullptr; node = node->parent) path = "\\" + node->name + path;
  return path.empty() ? node->name + "\\" : node->name + path;
}

FakeFileSystem::Node* FakeFileSystem::MakeNode(const std::string& path, std::uint32_t attributes) {
  ForgetResolvedPaths();
  const std::string absolute = Absolute(path);
  const std::vector<std::string_view> parts = NormalPath(absolute, Dbcs());
  if (parts.size() < 2)
    throw std::invalid_argument("FakeFileSystem: not a path below a drive: " + path);
  Node* node = nullptr;
  for (const auto& drive : drives_) {
    if (EqualsNoCase(drive->name, parts[0], Dbcs())) node = drive.get();
  }
  if (node == nullptr) {
    auto drive = std::make_unique<Node>();
    drive->name = std::string(parts[0]);
    node = drive.get();
    drives_.push_back(std::move(drive));
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    node = Follow(node, 0);
    if (node == nullptr || !node->IsDirectory()) {
      throw std::invalid_argument("FakeFileSystem: parent is not a directory: " + path);
    }
    Node* child = node->Child(parts[i], Dbcs());
    if (child == nullptr) {
      auto fresh = std::make_unique<Node>();
      fresh->name = std::string(parts[i]);
      fresh->parent = node;
      child = fresh.get();
      node->AddChild(std::move(fresh));
    }
    if (i + 1 == parts.size()) child->attributes = attributes;
    node = child;
  }
  return node;
}

void FakeFileSystem::AddDirectory(const std::string& path, std::uint32_t attributes) {
  std::lock_guard lock(mutex_);
  MakeNode(path, attributes | kFileAttributeDirectory);
}

void FakeFileSystem::AddFile(const std::string& path, std::uint32_t attributes) {
  std::lock_guard lock(mutex_);
  MakeNode(path, attributes & ~kFileAttributeDirectory);
}

void FakeFileSystem::SetUnicodeName(const std::string& path, std::string shortName) {
  std::lock_guard lock(mutex_);
  ForgetResolvedPaths();
  const std::string absolute = Absolute(path);
  const std::vector<std::string_view> parts = NormalPath(absolute, Dbcs());
  Node* node = nullptr;
  for (const auto& drive : drives_) {
    if (!parts.empty() && EqualsNoCase(drive->name, parts[0], Dbcs())) node = drive.get();
  }
  for (std::size_t i = 1; i < parts.size() && node != nullptr; ++i) {
    node = node->Child(parts[i], Dbcs());  // the names as added
  }
  if (node == nullptr || node->parent == nullptr) {
    throw std::invalid_argument("FakeFileSystem: no entry to name: " + path);
  }
  node->unicodeName = true;
  node->parent->SetShortName(node, std::move(shortName));
}

void FakeFileSystem::AddDirectoryLink(const std::string& path, const std::string& targetPath) {
  std::lock_guard lock(mutex_);
  Node* node = MakeNode(path, kFileAttributeDirectory | kFileAttributeReparsePoint);
  node->isLink = true;
  node->linkTarget = Absolute(targetPath);
  ForgetResolvedPaths();
}

void FakeFileSystem::RemoveEntry(const std::string& path) {
  std::lock_guard lock(mutex_);
  Node* node = Resolve(path, false, 0);
  if (node == nullptr || node->parent == nullptr) return;
  ForgetResolvedPaths();
  node->parent->RemoveChild(node);
}

FindHandle FakeFileSystem::FindFirstFileA(const std::string& pattern, FindData* data) {
  std::lock_guard lock(mutex_);
  Log("FindFirstFileA", pattern);
  if (ShouldFail("FindFirstFileA", nullptr)) return 0;
  if (CharacterCount(pattern, Dbcs(), codePage_ == CodePage::kUtf8) > kMaxFindPatternLength ||
      data == nullptr)
    return 0;
  // The mask starts after the last separator, or after a drive's ":".
  std::size_t maskStart = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (codePage_ == CodePage::kShiftJis && IsShiftJisLead(pattern[i])) {
      ++i;
    } else if (IsSeparator(pattern[i]) || (i == 1 && pattern[i] == ':')) {
      maskStart = i + 1;
    }
  }
  std::string mask = pattern.substr(maskStart);
  if (mask.empty()) return 0;
  Node* dir = Resolve(pattern.substr(0, maskStart), true, 0);
  if (dir == nullptr || !dir->IsDirectory()) return 0;

  Search search;
  search.pattern = pattern;
  search.entries.reserve(dir->children.size() + 2);
  const ReferenceMask reference(mask, LeadBytesOf(Dbcs()));
  auto add = [&](const std::string& name, std::uint32_t attributes, const std::string& shortName) {
    // The mask is matched against the long name, and against the short name
    // when the entry has one ("*.scr" lists "x.scrx", short name "X~1.SCR").
    if (reference.Matches(name) || (!shortName.empty() && reference.Matches(shortName))) {
      search.entries.push_back(FindData{name, attributes, shortName});
    }
  };
  if (dir->parent != nullptr) {  // a drive's root lists neither
    add(".", kFileAttributeDirectory, {});
    add("..", kFileAttributeDirectory, {});
  }
  for (const auto& child : dir->children) {
    if (child->unicodeName) {
      add(AnsiName(*child), child->attributes, child->shortName);
    } else {
      add(child->name, child->attributes, ShortNameOf(child->name));
    }
  }
  if (search.entries.empty()) return 0;

  *data = search.entries[0];
  search.next = 1;
  FindHandle handle = nextSearch_;
  nextSearch_ += 4;
  searches_.emplace(handle, std::move(search));
  return handle;
}

int FakeFileSystem::FindNextFileA(FindHandle search, FindData* data) {
  std::lock_guard lock(mutex_);
  auto it = searches_.find(search);
  Log("FindNextFileA", it == searches_.end() ? "invalid" : it->second.pattern);
  if (ShouldFail("FindNextFileA", nullptr)) return 0;
  if (it == searches_.end() || data == nullptr) return 0;
  Search& s = it->second;
  if (s.next >= s.entries.size()) return 0;
  *data = s.entries[s.next++];
  return 1;
}

int FakeFileSystem::FindClose(FindHandle search) {
  std::lock_guard lock(mutex_);
  auto it = searches_.find(search);
  Log("FindClose", it == searches_.end() ? "invalid" : it->second.pattern);
  if (ShouldFail("FindClose", nullptr)) return 0;
  if (it == searches_.end()) return 0;
  searches_.erase(it);
  return 1;
}

std::uint32_t FakeFileSystem::GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
  std::lock_guard lock(mutex_);
  Log("GetWindowsDirectoryA", std::to_string(size));
  if (ShouldFail("GetWindowsDirectoryA", nullptr)) return 0;
  auto length = static_cast<std::uint32_t>(windowsDirectory_.size());
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, windowsDirectory_.c_str(), length + 1);
  return length;
}

bool FakeFileSystem::GetFinalPathNameA(const std::string& path, std::string* finalPath) {
  std::lock_guard lock(mutex_);
  Log("GetFinalPathNameA", path);
  if (ShouldFail("GetFinalPathNameA", nullptr)) return false;
  Node* node = Resolve(path, true, 0);
  if (node == nullptr || finalPath == nullptr) return false;
  *finalPath = NodePath(node);
  return true;
}

std::uint32_t FakeFileSystem::GetACP() {
  std::lock_guard lock(mutex_);
  if (Logging()) Log("GetACP", "");
  switch (codePage_) {
    case CodePage::kShiftJis:
      return 932;
    case CodePage::kUtf8:
      return kCodePageUtf8;
    case CodePage::kSingleByte:
      break;
  }
  return 1252;
}

bool FakeFileSystem::IsDBCSLeadByte(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (Logging()) Log("IsDBCSLeadByte", Hex(byte));
  return codePage_ == CodePage::kShiftJis && IsShiftJisLead(static_cast<char>(byte));
}

std::uint32_t FakeFileSystem::GetFileAttributesA(const std::string& path) {
  std::lock_guard lock(mutex_);
  Log("GetFileAttributesA", path);
  if (ShouldFail("GetFileAttributesA", nullptr)) return kInvalidFileAttributes;
  if (path.empty() ||
      CharacterCount(path, Dbcs(), codePage_ == CodePage::kUtf8) > kMaxFindPatternLength) {
    return kInvalidFileAttributes;
  }
  Node* node = Resolve(path, true, 0);
  return node == nullptr || node->parent == nullptr ? kInvalidFileAttributes : node->attributes;
}

bool FakeFileSystem::ReadFileBytes(const std::string& path, std::uint64_t offset,
                                   std::uint32_t size, std::string* bytes) {
  std::lock_guard lock(mutex_);
  Log("ReadFileBytes", path + ", " + std::to_string(offset) + ", " + std::to_string(size));
  if (ShouldFail("ReadFileBytes", nullptr)) return false;
  Node* node = Resolve(path, true, 0);
  if (node == nullptr || node->IsDirectory() || bytes == nullptr) return false;
  const auto found = contents_.find(node);
  const std::string empty;
  const std::string& contents = found != contents_.end() ? found->second : empty;
  bytes->clear();
  if (offset < contents.size()) *bytes = contents.substr(static_cast<std::size_t>(offset), size);
  return true;
}

}  // namespace dormil
