// The contract harness of the in-memory port.
#include <string>

#include "fake_port.h"
#include "port_harness.h"

namespace dormil::contract {
namespace {

class FakeHarness : public PortHarness {
 public:
  FakeHarness() { port_.AddDirectory("C:\\windows"); }

  WinPort& port() override { return port_; }

  std::string NewDirectory() override {
    std::string path = "C:\\users\\tester\\Temp\\contract" + std::to_string(++directories_);
    port_.AddDirectory(path);
    return path;
  }
  void MakeDirectory(const std::string& path, std::uint32_t attributes) override {
    port_.AddDirectory(path, attributes | kFileAttributeDirectory);
  }
  void MakeFile(const std::string& path, std::uint32_t attributes) override {
    port_.AddFile(path, attributes == 0 ? kFileAttributeArchive : attributes);
  }
  void WriteFileBytes(const std::string& path, const std::string& bytes) override {
    port_.SetFileContents(path, bytes);
  }
  void MakeEntryNamedInUtf8(const std::string& directory, const std::string& utf8Name,
                            bool isDirectory) override {
    const std::string path = directory + "\\" + utf8Name;
    if (isDirectory) {
      port_.AddDirectory(path);
    } else {
      port_.AddFile(path);
    }
    // An 8.3 name of its own, as Windows makes one.
    port_.SetUnicodeName(path, isDirectory ? "_~" + std::to_string(++unicodeNames_)
                                           : "_~" + std::to_string(++unicodeNames_) + ".SCR");
  }
  bool MakeDirectoryLink(const std::string& path, const std::string& target) override {
    port_.AddDirectoryLink(path, target);
    return true;
  }

  std::string ScratchKey() override {
    return "Software\\Dormil contract\\scratch" + std::to_string(++keys_);
  }
  void KeepDesktopValue(const std::string&) override { port_.CreateKey("Control Panel\\Desktop"); }
  bool DeleteDesktopKey() override {
    port_.DeleteKey("Control Panel\\Desktop");
    return true;
  }

  std::optional<int> OpenFindCount() override { return port_.OpenFindCount(); }
  bool ListsInCreationOrder() const override { return true; }

 private:
  FakePort port_;
  int directories_ = 0;
  int keys_ = 0;
  int unicodeNames_ = 0;
};

}  // namespace

std::unique_ptr<PortHarness> MakeFakeHarness() { return std::make_unique<FakeHarness>(); }

}  // namespace dormil::contract
