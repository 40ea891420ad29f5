// Win32FileSystem: the real Windows behind FileSystem; each method is the Windows call
// it names (the ANSI "A" form).
#pragma once

#include "file_system.h"

namespace dormil {

class Win32FileSystem : public FileSystem {
 public:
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
};

}  // namespace dormil
