// FakeFileSystem: drives, directories, files and directory links in memory,
// and the ANSI code page their names are written in.
//
// Paths are absolute ("C:\WIN\SYS"); drives exist once a path on them is
// added; missing parent directories are created. Entries enumerate in the
// order added, after "." and ".." (which a drive's root lacks). The search
// follows Windows: a pattern may hold up to kMaxFindPatternLength characters
// of the code page; the mask is matched with Windows' DOS wildcard rules
// (ReferenceMaskMatches, src/port/reference_mask.h) against the long name
// or the 8.3 short name Windows would generate, which the entry reports as
// its shortName ("*.scr" finds "x.scrx", short name "X~1.SCR"). Wine 8
// differs for some masks with "?" or ending in "*." (see the contract tests).
// Unlike Wine, names starting with "." are not made hidden. Names compare per
// character of the code page, ASCII letters case-insensitively. Handles are
// never reused.
//
// Logged calls:
//   FindFirstFileA         "pattern"
//   FindNextFileA, FindClose  "pattern of that search" or "invalid"
//   GetWindowsDirectoryA   "size"
//   GetFinalPathNameA      "path"
//   GetFileAttributesA     "path"
//   ReadFileBytes          "path, offset, size"
//   IsDBCSLeadByte         "0xbyte"
//   GetACP                 ""
// Thread-safe: one mutex guards all state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fake_call_recorder.h"
#include "fake_names.h"
#include "file_system.h"

namespace dormil {

class FakeFileSystem : public FileSystem, public FakeCallRecorder {
 public:
  using CodePage = FakeCodePage;

  FakeFileSystem();
  ~FakeFileSystem() override;

  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override;
  int FindNextFileA(FindHandle search, FindData* data) override;
  int FindClose(FindHandle search) override;
  std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) override;
  bool GetFinalPathNameA(const std::string& path, std::string* finalPath) override;
  std::uint32_t GetFileAttributesA(const std::string& path) override;
  bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::uint32_t size,
                     std::string* bytes) override;
  bool IsDBCSLeadByte(std::uint8_t byte) override;
  std::uint32_t GetACP() override;

  // Adds a directory; the directory bit is always set.
  void AddDirectory(const std::string& path, std::uint32_t attributes = kFileAttributeDirectory);
  // Adds a file; the directory bit is always cleared.
  void AddFile(const std::string& path, std::uint32_t attributes = kFileAttributeArchive);
  // Adds a directory link (symlink/junction) at path, with the attributes
  // DIRECTORY|REPARSE_POINT, whose contents are those of targetPath. The
  // target need not exist (a dangling link lists nothing).
  void AddDirectoryLink(const std::string& path, const std::string& targetPath);
  // Removes a file, or a directory with everything below it (a link itself,
  // not its target).
  void RemoveEntry(const std::string& path);
  // The bytes of a file (the file is added when missing). A file without
  // contents reads as empty.
  void SetFileContents(const std::string& path, std::string bytes);
  // Directory against which relative paths resolve; "C:\" by default.
  void SetCurrentDirectory(const std::string& path);
  // What GetWindowsDirectoryA reports; "C:\windows" by default.
  void SetWindowsDirectory(const std::string& path) {
    std::lock_guard lock(mutex_);
    windowsDirectory_ = path;
  }
  std::string WindowsDirectory() const {
    std::lock_guard lock(mutex_);
    return windowsDirectory_;
  }
  void SetCodePage(CodePage codePage);
  // Find handles open now.
  int OpenFindCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(searches_.size());
  }

  // For the fakes that work on files (FakePrograms), unlogged:
  // The final path of the file a path names (links followed), adding the
  // file when nothing is there.
  std::string FileOrNew(const std::string& path);
  // The final path of the file a path names (links followed); nothing when
  // it names a directory or nothing.
  std::optional<std::string> FinalFilePath(const std::string& path) const;
  // The contents of that file; nothing when it names a directory or nothing.
  std::optional<std::string> FileContents(const std::string& path) const;
  // Whether the path names a directory (links followed).
  bool IsDirectory(const std::string& path) const;

 private:
  struct Node;
  struct Search {
    std::string pattern;
    std::vector<FindData> entries;
    std::size_t next = 0;
  };

  std::string Absolute(const std::string& path) const;
  Node* MakeNode(const std::string& path, std::uint32_t attributes);
  // The node a path names (following a link at its end when asked), or null.
  // Answers for a whole path (hops == 0) are remembered until the tree, the
  // current directory or the code page changes: a walk asks for the same
  // directories again and again.
  Node* Resolve(const std::string& path, bool followLastLink, int hops) const;
  Node* ResolveAnew(const std::string& path, bool followLastLink, int hops) const;
  void ForgetResolvedPaths() const {
    resolved_[0].clear();
    resolved_[1].clear();
  }
  Node* Follow(Node* node, int hops) const;
  std::string NodePath(const Node* node) const;
  Node* FileNode(const std::string& path) const;
  bool Dbcs() const { return codePage_ == CodePage::kShiftJis; }

  // Guards everything below; recursive because public methods call each other.
  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Node>> drives_;
  std::map<FindHandle, Search> searches_;
  FindHandle nextSearch_ = 0x2000;
  std::map<const Node*, std::string> contents_;
  std::string currentDirectory_ = "C:\\";
  // Resolve's answers: [followLastLink] path -> node (null: nothing there).
  mutable std::unordered_map<std::string, Node*> resolved_[2];
  std::string windowsDirectory_ = "C:\\windows";
  CodePage codePage_ = CodePage::kSingleByte;
};

}  // namespace dormil
