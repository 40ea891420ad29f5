// The file system of the test build: the real one, with the directory reads
// of the screensaver walk slowed down only when a scenario asks for it
// (DORMIL_TEST_READ_DELAY_MS=<n>, see src/shell/test_hooks.h).
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "test_hooks.h"
#include "win32_file_system.h"

namespace dormil::shell::testhooks {
namespace {

// Every directory read first waits, as on a cold or slow disk.
class SlowReadingFileSystem final : public Win32FileSystem {
 public:
  explicit SlowReadingFileSystem(DWORD delayMs) : delayMs_(delayMs) {}
  FindHandle FindFirstFileA(const std::string& pattern, FindData* data) override {
    Sleep(delayMs_);
    return Win32FileSystem::FindFirstFileA(pattern, data);
  }

 private:
  DWORD delayMs_;
};

}  // namespace

std::unique_ptr<Win32FileSystem> MakeFileSystem() {
  const char* value = std::getenv("DORMIL_TEST_READ_DELAY_MS");
  const DWORD delayMs = value != nullptr ? static_cast<DWORD>(std::strtoul(value, nullptr, 10)) : 0;
  if (delayMs == 0) return std::make_unique<Win32FileSystem>();
  return std::make_unique<SlowReadingFileSystem>(delayMs);
}

}  // namespace dormil::shell::testhooks
