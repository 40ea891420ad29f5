// The file system and the ANSI code page its names are written in, as the
// kernel32 calls reach them. Win32FileSystem (src/port) is the real one,
// FakeFileSystem (src/port) the in-memory one; the contract tests
// (tests/contract) check both. Paths are ANSI (code page bytes).
#pragma once

#include <cstdint>
#include <string>

#include "port_types.h"

namespace dormil {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // FindFirstFileA: returns 0 when the search cannot start (nothing matches,
  // no such directory, pattern too long, ...); otherwise a handle to close
  // with FindClose, with *data holding the first entry.
  virtual FindHandle FindFirstFileA(const std::string& pattern, FindData* data) = 0;
  virtual int FindNextFileA(FindHandle search, FindData* data) = 0;
  virtual int FindClose(FindHandle search) = 0;
  // GetWindowsDirectoryA: writes a zero-terminated string when it fits and
  // returns its length; returns the size needed when it does not; 0 on failure.
  virtual std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) = 0;
  // The final, normalised path of an existing file or directory, following
  // directory links (CreateFileA with FILE_FLAG_BACKUP_SEMANTICS and
  // GetFinalPathNameByHandleA, "\\?\" prefix removed). False when the path
  // cannot be opened or resolved.
  virtual bool GetFinalPathNameA(const std::string& path, std::string* finalPath) = 0;
  // GetFileAttributesA: the attributes, or kInvalidFileAttributes when the
  // path names no file or directory.
  virtual std::uint32_t GetFileAttributesA(const std::string& path) = 0;
  // Up to `size` bytes of a file from `offset` (CreateFileA for reading,
  // sharing read, write and delete; SetFilePointerEx; ReadFile; CloseHandle).
  // False when the file cannot be opened or read; *bytes is shorter than
  // `size` at the end of the file. Only reads: nothing of the file runs.
  virtual bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::uint32_t size,
                             std::string* bytes) = 0;
  // IsDBCSLeadByte for the ANSI code page.
  virtual bool IsDBCSLeadByte(std::uint8_t byte) = 0;
  // GetACP: the ANSI code page (65001 when Windows runs it as UTF-8).
  virtual std::uint32_t GetACP() = 0;
};

}  // namespace dormil
