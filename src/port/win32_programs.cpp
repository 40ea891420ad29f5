// The real programs: version resources, string resources, CreateProcessA.
#include "win32_programs.h"

#include <windows.h>
// After <windows.h>.
#include <tlhelp32.h>

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "win32_scoped_handle.h"
#include "win32_system_library.h"

namespace dormil {
namespace {

// A module mapped as resources only, freed on every path.
class ResourceModule {
 public:
  explicit ResourceModule(const std::string& path)
      : module_(::LoadLibraryExA(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceModule() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// version.dll is no known DLL of Windows: imported statically it would be
// looked for in the program's own folder first. It is loaded when first
// needed, from the system directory only, and kept until the program ends.
class VersionLibrary {
 public:
  using SizeFunction = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFunction = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

  static const VersionLibrary& Get() {
    static const VersionLibrary library;
    return library;
  }
  ~VersionLibrary() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  VersionLibrary(const VersionLibrary&) = delete;
  VersionLibrary& operator=(const VersionLibrary&) = delete;

  bool Loaded() const { return size != nullptr && info != nullptr && query != nullptr; }

  SizeFunction size = nullptr;
  InfoFunction info = nullptr;
  QueryFunction query = nullptr;

 private:
  VersionLibrary() : module_(LoadSystemLibrary("version.dll")) {
    size = FindFunction<SizeFunction>(module_, "GetFileVersionInfoSizeA");
    info = FindFunction<InfoFunction>(module_, "GetFileVersionInfoA");
    query = FindFunction<QueryFunction>(module_, "VerQueryValueA");
  }

  HMODULE module_;
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool QueryString(const VersionLibrary& version, std::vector<char>& block, const std::string& path,
                 std::string* text) {
  void* value = nullptr;
  UINT length = 0;
  if (!version.query(block.data(), path.c_str(), &value, &length) || value == nullptr ||
      length == 0) {
    return false;
  }
  const char* chars = static_cast<const char*>(value);
  std::string found(chars, length);
  found.resize(found.find('\0') == std::string::npos ? found.size() : found.find('\0'));
  if (text != nullptr) *text = found;
  return true;
}

std::string StringPath(WORD language, WORD codePage) {
  char path[64];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileDescription", language,
                codePage);
  return path;
}

}  // namespace

bool Win32Programs::GetFileDescriptionA(const std::string& path, std::string* description) {
  const VersionLibrary& version = VersionLibrary::Get();
  if (!version.Loaded()) return false;
  DWORD ignored = 0;
  const DWORD size = version.size(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!version.info(path.c_str(), 0, size, block.data())) return false;
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* value = nullptr;
  UINT length = 0;
  if (version.query(block.data(), "\\VarFileInfo\\Translation", &value, &length) &&
      value != nullptr && length >= sizeof(Translation)) {
    const auto* first = static_cast<const Translation*>(value);
    if (QueryString(version, block, StringPath(first->language, first->codePage), description)) {
      return true;
    }
  }
  return QueryString(version, block, StringPath(0x0409, 1252), description) ||
         QueryString(version, block, StringPath(0x0409, 1200), description);
}

bool Win32Programs::LoadStringFromFileA(const std::string& path, std::uint32_t id,
                                        std::string* text) {
  ResourceModule module(path);
  if (module.get() == nullptr) return false;
  std::vector<char> buffer(1024);
  const int length =
      ::LoadStringA(module.get(), id, buffer.data(), static_cast<int>(buffer.size()));
  if (length <= 0) return false;
  if (text != nullptr) text->assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

int Win32Programs::CreateProcessA(const std::string& applicationName,
                                  const std::string& commandLine,
                                  const std::string& currentDirectory, long* error) {
  // CreateProcessA may write into the command line: a copy of our own.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessA(
      applicationName.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
      currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup, &process);
  if (!started) {
    if (error != nullptr) *error = static_cast<long>(::GetLastError());
    return 0;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return started;
}

// --- Programs with a window.

namespace {

std::string Utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int wide = static_cast<int>(length);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The file name part of the process's image, UTF-8; empty when the process
// cannot be asked (it ended, or belongs to a more privileged user).
std::string ProgramOf(DWORD processId) {
  const ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process.valid()) return {};
  std::vector<wchar_t> path(32768);
  DWORD length = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length) || length == 0) {
    return {};
  }
  std::size_t start = length;
  while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') --start;
  return Utf8(path.data() + start, length - start);
}

constexpr std::size_t kLongestTitle = 1024;

struct WindowWalk {
  std::vector<ProgramWindow> windows;
  std::map<DWORD, std::string> programs;  // each process asked once
  std::exception_ptr failure;             // raised again once EnumWindows has returned
};

void CollectWindow(WindowWalk& walk, HWND window) {
  if (!::IsWindowVisible(window)) return;
  // GetWindowTextW reads another process's title without sending it a
  // message (GetWindowTextLengthW sends one, and a hung program would hold
  // the list up); a title is shown whole up to this length.
  std::vector<wchar_t> title(kLongestTitle + 1);
  const int got = ::GetWindowTextW(window, title.data(), static_cast<int>(title.size()));
  if (got <= 0) return;
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  if (processId == 0) return;  // the window went meanwhile
  auto program = walk.programs.find(processId);
  if (program == walk.programs.end()) {
    program = walk.programs.emplace(processId, ProgramOf(processId)).first;
  }
  walk.windows.push_back(ProgramWindow{static_cast<std::uint32_t>(processId), program->second,
                                       Utf8(title.data(), static_cast<std::size_t>(got))});
}

// No exception crosses EnumWindows' frames: the first ends the walk and is
// kept.
BOOL CALLBACK CollectWindowProc(HWND window, LPARAM context) {
  auto& walk = *reinterpret_cast<WindowWalk*>(context);
  try {
    CollectWindow(walk, window);
    return TRUE;
  } catch (...) {
    walk.failure = std::current_exception();
    return FALSE;
  }
}

}  // namespace

std::vector<ProgramWindow> Win32Programs::ListProgramWindows() {
  WindowWalk walk;
  ::EnumWindows(&CollectWindowProc, reinterpret_cast<LPARAM>(&walk));
  if (walk.failure) std::rethrow_exception(walk.failure);
  return std::move(walk.windows);
}

}  // namespace dormil

namespace dormil {

namespace {

// Calls `each(id, exe file name)` for every process of a Toolhelp32 snapshot
// until it returns false.
template <typename Each>
void ForEachProcess(Each each) {
  const ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32First(snapshot.get(), &entry); more;
       more = ::Process32Next(snapshot.get(), &entry)) {
    std::size_t length = 0;
    while (length < sizeof entry.szExeFile && entry.szExeFile[length] != '\0') ++length;
    if (!each(static_cast<std::uint32_t>(entry.th32ProcessID),
              std::string(entry.szExeFile, length))) {
      return;
    }
  }
}

}  // namespace

std::vector<std::uint32_t> Win32Programs::FindProcessesByExeName(const std::string& name) {
  std::vector<std::uint32_t> found;
  ForEachProcess([&](std::uint32_t id, const std::string& exe) {
    if (EqualsIgnoringAsciiCase(exe, name)) found.push_back(id);
    return true;
  });
  return found;
}

std::string Win32Programs::ExeNameOfProcess(std::uint32_t processId) {
  std::string name;
  ForEachProcess([&](std::uint32_t id, const std::string& exe) {
    if (id != processId) return true;
    name = exe;
    return false;
  });
  return name;
}

std::string Win32Programs::OwnProgramPath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    // Cut short: try again with room to spare, up to a long path's length.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace dormil
