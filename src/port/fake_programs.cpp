/*
 * Simulates program lookups, launches and window lists from memory, with file contents taken from
 * the fake file system. Each call that stands in for a system function logs itself, then lets a
 * planned failure end it, and looks at the state after that; the setup calls do neither. One mutex
 * guards the state. Launches and processes are separate: a successful CreateProcessA adds nothing
 * to the list that the process lookups read.
 */
#include "fake_programs.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "fake_names.h"

namespace dormil {
namespace {

// Checks the two signatures and the offset that links them, nothing more of the format. The size
// test comes first: it makes the reads up to 0x3F valid and keeps size() - 4 from wrapping around.
bool LooksLikePe(const std::string& bytes) {
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  std::uint32_t lfanew = 0;
  // The offset is stored low byte first, so the loop starts at the highest byte: 40 00 00 00 gives
  // 0x40.
  for (int i = 3; i >= 0; --i) {
    lfanew = (lfanew << 8) | static_cast<unsigned char>(bytes[0x3C + static_cast<std::size_t>(i)]);
  }
  // The explicit length keeps the two zero bytes, which a plain C string conversion would drop.
  return lfanew <= bytes.size() - 4 && bytes.compare(lfanew, 4, std::string("PE\0\0", 4)) == 0;
}

}  // namespace

// Fills in just what LooksLikePe reads; the offset 0x40 passes because it is below 0x80 - 4 =
// 0x7C.
std::string FakePrograms::MinimalPeImage() {
  std::string image(0x80, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  return image;
}

void FakePrograms::SetFileDescription(const std::string& path, std::string description) {
  const std::string file = files_.FileOrNew(path);
  std::lock_guard lock(mutex_);
  resources_[file].description = std::move(description);
}

void FakePrograms::SetFileString(const std::string& path, std::uint32_t id, std::string text) {
  const std::string file = files_.FileOrNew(path);
  std::lock_guard lock(mutex_);
  resources_[file].strings[id] = std::move(text);
}

// The caller must hold mutex_ for as long as it uses the result, which points into resources_.
const FakePrograms::Resources* FakePrograms::ResourcesOf(const std::string& path) const {
  const std::optional<std::string> file = files_.FinalFilePath(path);
  if (!file) return nullptr;
  const auto found = resources_.find(*file);
  return found == resources_.end() ? nullptr : &found->second;
}

bool FakePrograms::GetFileDescriptionA(const std::string& path, std::string* description) {
  std::lock_guard lock(mutex_);
  Log("GetFileDescriptionA", path);
  if (ShouldFail("GetFileDescriptionA", nullptr)) return false;
  const Resources* resources = ResourcesOf(path);
  // A description set to empty text still counts as found, and the contents need not be a PE image
  // here.
  if (resources == nullptr || !resources->description || description == nullptr) return false;
  *description = *resources->description;
  return true;
}

bool FakePrograms::LoadStringFromFileA(const std::string& path, std::uint32_t id,
                                       std::string* text) {
  std::lock_guard lock(mutex_);
  Log("LoadStringFromFileA", path + ", " + std::to_string(id));
  if (ShouldFail("LoadStringFromFileA", nullptr)) return false;
  const std::optional<std::string> contents = files_.FileContents(path);
  if (!contents || text == nullptr || !LooksLikePe(*contents)) return false;
  const Resources* resources = ResourcesOf(path);
  if (resources == nullptr) return false;
  auto it = resources->strings.find(id);
  // Empty text counts as missing, so a string set to it fails to load.
  if (it == resources->strings.end() || it->second.empty()) return false;
  *text = it->second;
  return true;
}

int FakePrograms::CreateProcessA(const std::string& applicationName, const std::string& commandLine,
                                 const std::string& currentDirectory, long* error) {
  std::lock_guard lock(mutex_);
  Log("CreateProcessA", applicationName + " | " + commandLine + " | " + currentDirectory);
  long failure = kErrorAccessDenied;
  auto fail = [&](long code) {
    if (error != nullptr) *error = code;
    return 0;
  };
  if (ShouldFail("CreateProcessA", &failure)) return fail(failure);
  const std::optional<std::string> contents = files_.FileContents(applicationName);
  // The first check that fails decides the code: a text file started in a bad directory gives
  // kErrorBadExeFormat. A refused call leaves launches_ as it was.
  if (!contents) return fail(kErrorFileNotFound);
  if (!LooksLikePe(*contents)) return fail(kErrorBadExeFormat);
  if (!currentDirectory.empty() && !files_.IsDirectory(currentDirectory)) {
    return fail(kErrorBadPathname);
  }
  launches_.push_back(Launch{applicationName, commandLine, currentDirectory});
  return 1;
}

// --- Programs with a window.

int FakePrograms::OpenWindow(ProgramWindow window, bool visible) {
  std::lock_guard lock(mutex_);
  // Numbers start at 1, and closing a window does not lower the counter, so a closed window's
  // number is not handed out again.
  const int number = ++windowsOpened_;
  windows_.insert(windows_.begin(), OpenedWindow{number, std::move(window), visible});
  return number;
}

void FakePrograms::CloseWindow(int number) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [number](const OpenedWindow& opened) { return opened.number == number; });
}

std::vector<ProgramWindow> FakePrograms::ListProgramWindows() {
  std::lock_guard lock(mutex_);
  Log("ListProgramWindows", "");
  std::vector<ProgramWindow> listed;
  if (ShouldFail("ListProgramWindows", nullptr)) return listed;
  for (const OpenedWindow& opened : windows_) {
    // Hidden or untitled windows are skipped but stay in windows_ until closed.
    if (opened.visible && !opened.window.title.empty()) listed.push_back(opened.window);
  }
  return listed;
}

}  // namespace dormil

namespace dormil {

std::vector<std::uint32_t> FakePrograms::FindProcessesByExeName(const std::string& name) {
  std::lock_guard lock(mutex_);
  Log("FindProcessesByExeName", name);
  std::vector<std::uint32_t> found;
  if (ShouldFail("FindProcessesByExeName", nullptr)) return found;
  for (const auto& [id, exe] : processes_) {
    if (fake_names::EqualsNoCase(exe, name, false)) found.push_back(id);
  }
  return found;
}

std::string FakePrograms::ExeNameOfProcess(std::uint32_t processId) {
  std::lock_guard lock(mutex_);
  Log("ExeNameOfProcess", std::to_string(processId));
  if (ShouldFail("ExeNameOfProcess", nullptr)) return {};
  // AddProcess keeps ids unique, so there is at most one match.
  for (const auto& [id, exe] : processes_) {
    if (id == processId) return exe;
  }
  return {};
}

std::string FakePrograms::OwnProgramPath() {
  std::lock_guard lock(mutex_);
  Log("OwnProgramPath", "");
  if (ShouldFail("OwnProgramPath", nullptr)) return {};
  return ownProgramPath_;
}

void FakePrograms::SetOwnProgramPath(std::string path) {
  std::lock_guard lock(mutex_);
  ownProgramPath_ = std::move(path);
}

void FakePrograms::AddProcess(std::uint32_t processId, std::string exeName) {
  std::lock_guard lock(mutex_);
  // Erasing first keeps one entry per id and moves a repeated id to the end: adding 4, 8, 4 leaves
  // 8, 4.
  std::erase_if(processes_,
                [processId](const auto& process) { return process.first == processId; });
  processes_.emplace_back(processId, std::move(exeName));
}

void FakePrograms::EndProcess(std::uint32_t processId) {
  std::lock_guard lock(mutex_);
  std::erase_if(processes_,
                [processId](const auto& process) { return process.first == processId; });
}

}  // namespace dormil
