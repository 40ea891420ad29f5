// What the port contract tests need around the ports: each port itself, and
// ways to build directory trees, scratch registry keys and saved settings on
// the Windows behind them. One harness per test; its destructor removes what it
// made and restores what it changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "port.h"

namespace dormil::contract {

class PortHarness {
 public:
  virtual ~PortHarness() = default;

  // The ports of one Windows: the in-memory ones (sharing one clock), or the
  // real ones.
  virtual ScreenSaverSettings& settings() = 0;
  virtual Registry& registry() = 0;
  virtual FileSystem& files() = 0;
  virtual Programs& programs() = 0;
  virtual Session& session() = 0;
  virtual Clock& clock() = 0;
  virtual Power& power() = 0;

  // A new empty directory for this test: an absolute path without a trailing
  // "\", in canonical form (as GetFinalPathNameA reports it).
  virtual std::string NewDirectory() = 0;
  // Creates a directory or a file (its parent exists) and gives it these
  // attributes (hidden, system, read-only; the directory bit is implied for
  // directories). The path may be longer than MAX_PATH.
  virtual void MakeDirectory(const std::string& path, std::uint32_t attributes = 0) = 0;
  virtual void MakeFile(const std::string& path, std::uint32_t attributes = 0) = 0;
  // Creates (or replaces) a file holding exactly these bytes; its directory
  // exists.
  virtual void WriteFileBytes(const std::string& path, const std::string& bytes) = 0;
  // Creates a file or a directory in `directory` (which exists) whose name is
  // given in UTF-8, whatever the ANSI code page can hold (made through the W
  // functions on Windows).
  virtual void MakeEntryNamedInUtf8(const std::string& directory, const std::string& utf8Name,
                                    bool isDirectory) = 0;
  // A symbolic link to a directory; false when this Windows cannot make one.
  virtual bool MakeDirectoryLink(const std::string& path, const std::string& target) = 0;

  // A registry key path under HKEY_CURRENT_USER that does not exist yet and
  // is deleted with everything under it afterwards.
  virtual std::string ScratchKey() = 0;
  // Makes sure "Control Panel\Desktop" exists (it always does on Windows) and
  // that the named value of it is restored afterwards.
  virtual void KeepDesktopValue(const std::string& name) = 0;
  // Deletes "Control Panel\Desktop" with everything under it, as another
  // program may while Dormil runs; it is put back as it was afterwards. False
  // when the harness does not do it: on a user's own Windows, where a test
  // that ended early would leave the desktop settings lost (under Wine the
  // prefix is a throwaway one).
  virtual bool DeleteDesktopKey() = 0;

  // Find handles open now, when the file system can count them.
  virtual std::optional<int> OpenFindCount() = 0;
  // Whether a directory lists its entries in the order they were made (the
  // in-memory port); a real file system has an order of its own.
  virtual bool ListsInCreationOrder() const = 0;
  // Whether the Windows behind the port is Wine, where a few known
  // differences from Windows are checked as Wine behaves.
  virtual bool IsWine() const { return false; }
  // Whether the ports are the in-memory ones.
  virtual bool InMemory() const { return false; }
  // Whether LockWorkStation would really lock the desk of whoever runs the
  // tests (a real Windows that is not Wine).
  virtual bool LocksForReal() const { return false; }

  // --- Programs with a window.
  // Opens a top-level window of the tests' own process with this title
  // (UTF-8; empty for none), shown or hidden; it is closed by CloseOwnWindow
  // or with the harness. Returns its number; nothing where no window can be
  // made (Wine without a display).
  virtual std::optional<int> OpenOwnWindow(const std::string& title, bool visible) = 0;
  virtual void CloseOwnWindow(int number) = 0;
  // The tests' own process as ListProgramWindows names it.
  virtual std::uint32_t OwnProcessId() = 0;
  virtual std::string OwnProgram() = 0;
};

struct HarnessFactory {
  std::string name;
  std::function<std::unique_ptr<PortHarness>()> make;
};

std::unique_ptr<PortHarness> MakeFakeHarness();
#ifdef _WIN32
std::unique_ptr<PortHarness> MakeWin32Harness();
#endif

}  // namespace dormil::contract
