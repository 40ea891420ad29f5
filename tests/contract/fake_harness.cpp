// The contract harness of the in-memory ports.
#include <string>

#include "fake_clock.h"
#include "fake_file_system.h"
#include "fake_power.h"
#include "fake_programs.h"
#include "fake_registry.h"
#include "fake_screen_saver_settings.h"
#include "fake_session.h"
#include "port_harness.h"

namespace dormil::contract {
namespace {

// Backs the port contract tests with in-memory fakes instead of a real Windows. The accessors hand
// out the fakes, while the Make and Write methods put entries straight into the same file system,
// so a test's setup is what its later searches see. The constructor first adds a Windows directory
// and the running program's folder, image and process. Each harness owns its fakes and counters,
// and the counters give every test directory and scratch key a new name.
class FakeHarness : public PortHarness {
 public:
  FakeHarness() {
    files_.AddDirectory("C:\\windows");
    // This program, running.
    files_.AddDirectory("C:\\Program Files\\Dormil");
    files_.SetFileContents(FakePrograms::kOwnProgramPath, FakePrograms::MinimalPeImage());
    programs_.AddProcess(FakeSession::kOwnProcessId, "dormil.exe");
  }

  ScreenSaverSettings& settings() override { return settings_; }
  Registry& registry() override { return registry_; }
  FileSystem& files() override { return files_; }
  Programs& programs() override { return programs_; }
  Session& session() override { return session_; }
  Clock& clock() override { return clock_; }
  Power& power() override { return power_; }

  std::string NewDirectory() override {
    std::string path = "C:\\users\\tester\\Temp\\contract" + std::to_string(++directories_);
    files_.AddDirectory(path);
    return path;
  }
  void MakeDirectory(const std::string& path, std::uint32_t attributes) override {
    // The directory bit is forced on, so a caller may pass just kFileAttributeHidden and still get
    // a directory.
    files_.AddDirectory(path, attributes | kFileAttributeDirectory);
  }
  void MakeFile(const std::string& path, std::uint32_t attributes) override {
    // The archive bit stands in for 0; kComparedAttributes leaves it out, so listings still
    // compare as 0.
    files_.AddFile(path, attributes == 0 ? kFileAttributeArchive : attributes);
  }
  void WriteFileBytes(const std::string& path, const std::string& bytes) override {
    files_.SetFileContents(path, bytes);
  }
  void MakeEntryNamedInUtf8(const std::string& directory, const std::string& utf8Name,
                            bool isDirectory) override {
    const std::string path = directory + "\\" + utf8Name;
    if (isDirectory) {
      files_.AddDirectory(path);
    } else {
      files_.AddFile(path);
    }
    // An 8.3 name of its own, as Windows makes one.
    files_.SetUnicodeName(path, isDirectory ? "_~" + std::to_string(++unicodeNames_)
                                            : "_~" + std::to_string(++unicodeNames_) + ".SCR");
  }
  bool MakeDirectoryLink(const std::string& path, const std::string& target) override {
    files_.AddDirectoryLink(path, target);
    return true;
  }

  std::string ScratchKey() override {
    return "Software\\Dormil contract\\scratch" + std::to_string(++keys_);
  }
  void KeepDesktopValue(const std::string&) override {
    // The value's name is ignored: there is no user setting to restore here, but the key must
    // exist for tests that expect to open it.
    registry_.CreateKey("Control Panel\\Desktop");
  }
  bool DeleteDesktopKey() override {
    registry_.DeleteKey("Control Panel\\Desktop");
    return true;
  }

  std::optional<int> OpenFindCount() override { return files_.OpenFindCount(); }
  // True makes ExpectWalkResult compare exact order, not just sorted contents.
  bool ListsInCreationOrder() const override { return true; }

  std::optional<int> OpenOwnWindow(const std::string& title, bool visible) override {
    return programs_.OpenWindow({OwnProcessId(), OwnProgram(), title}, visible);
  }
  void CloseOwnWindow(int number) override { programs_.CloseWindow(number); }
  std::uint32_t OwnProcessId() override { return 4100; }
  std::string OwnProgram() override { return "dormil_contract_tests.exe"; }

 private:
  FakeScreenSaverSettings settings_;
  FakeRegistry registry_;
  FakeFileSystem files_;
  // Built from files_, so it must stay declared after it: members are initialised in declaration
  // order. The same holds for session_ and clock_.
  FakePrograms programs_{files_};
  FakeClock clock_;
  FakePower power_;
  FakeSession session_{clock_};
  int directories_ = 0;
  int keys_ = 0;
  int unicodeNames_ = 0;
};

}  // namespace

std::unique_ptr<PortHarness> MakeFakeHarness() { return std::make_unique<FakeHarness>(); }

}  // namespace dormil::contract
